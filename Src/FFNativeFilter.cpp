/*
 * Holds two process-wide registries, each a function-local static guarded by its own mutex: filter
 * definitions kept in registration order, and live value cells keyed by integer. TLiveValue adds
 * its cell on construction and erases it on destruction, while FindLiveValue hands out shared
 * ownership of a cell.
 */
#include "FFNativeFilter.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace vidorra {

namespace {

struct TFilterRegistry {
    std::mutex Lock;
    std::vector<const TNativeFilterDef*> Filters;
};
// Built on first call, so definitions registering from other units' static initializers find it
// ready.
TFilterRegistry& FilterRegistry() {
    static TFilterRegistry registry;
    return registry;
}

struct TLiveRegistry {
    std::mutex Lock;
    std::map<int, TLiveCell> Cells;
    int LastKey = 0;
};
TLiveRegistry& LiveRegistry() {
    static TLiveRegistry registry;
    return registry;
}

}  // namespace

void RegisterFilterOnce(const TNativeFilterDef* AFilter) {
    TFilterRegistry& r = FilterRegistry();
    std::lock_guard lock(r.Lock);
    const bool known = std::any_of(r.Filters.begin(), r.Filters.end(),
                                   [&](const TNativeFilterDef* f) { return f->Name == AFilter->Name; });
    if (!known) r.Filters.push_back(AFilter);
}

const TNativeFilterDef* FindNativeFilter(const std::string& AName) {
    TFilterRegistry& r = FilterRegistry();
    std::lock_guard lock(r.Lock);
    // Compares text, unlike the pointer check on registration, so of two definitions with equal
    // name text the one registered earlier wins.
    for (const TNativeFilterDef* f : r.Filters)
        if (AName == f->Name) return f;
    return nullptr;
}

std::vector<const TNativeFilterDef*> RegisteredNativeFilters() {
    TFilterRegistry& r = FilterRegistry();
    std::lock_guard lock(r.Lock);
    return r.Filters;
}

TLiveValue::TLiveValue(std::int32_t AInitial) : FCell(std::make_shared<std::atomic<std::int32_t>>(AInitial)) {
    TLiveRegistry& r = LiveRegistry();
    std::lock_guard lock(r.Lock);
    // Pre-increment makes the first key 1.
    FKey = ++r.LastKey;
    r.Cells.emplace(FKey, FCell);
}

TLiveValue::~TLiveValue() {
    TLiveRegistry& r = LiveRegistry();
    std::lock_guard lock(r.Lock);
    r.Cells.erase(FKey);
}

TLiveCell FindLiveValue(int AKey) {
    TLiveRegistry& r = LiveRegistry();
    std::lock_guard lock(r.Lock);
    auto it = r.Cells.find(AKey);
    return it == r.Cells.end() ? nullptr : it->second;
}

}  // namespace vidorra
