// The program's own video filters: their interface, the registry the filter chain looks them up
// in, and the registry of live values a window shares with the filters of its players.
//
// The filter library of this generation cannot take filters defined outside it, so a native filter
// is a definition registered here (RegisterFilterOnce) and run in-process by TFilterChain
// (FFFilterChain.h) between the runs of library filters.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

namespace vidorra {

// One instance of a native filter inside one filter chain. The chain calls Init once, then
// ConfigInput once, then FilterFrame for every frame, all on the thread that runs the chain.
class TNativeFilter {
public:
    virtual ~TNativeFilter() = default;
    // Parses the argument text (the part after "name="; nullptr when there is none).
    // Answers 0, or a negative library error with the reason in AError.
    virtual int Init(const char* AArgs, std::string& AError) = 0;
    // The frames' size and pixel format (one of the definition's accepted formats).
    virtual int ConfigInput(int AWidth, int AHeight, AVPixelFormat APixFmt) = 0;
    // Filters the frame: in place when it is writable, otherwise by replacing its pictures with
    // new ones (never writing into pictures someone else still holds). Answers 0 or a negative
    // library error.
    virtual int FilterFrame(AVFrame* AFrame) = 0;
};

// A native filter's definition. Registered definitions must live as long as the process
// (they are static objects of the filter's unit).
struct TNativeFilterDef {
    const char* Name;
    const char* Description;
    const AVPixelFormat* PixFmts;  // accepted formats in order of preference, AV_PIX_FMT_NONE ends
    std::unique_ptr<TNativeFilter> (*Create)();
};

// Registers AFilter unless a registered definition carries the very same name text object
// (identity of the pointer, not equal text): registering one definition again is harmless.
void RegisterFilterOnce(const TNativeFilterDef* AFilter);
// The first registered definition with this name, or nullptr.
const TNativeFilterDef* FindNativeFilter(const std::string& AName);
// All registered definitions, in registration order.
std::vector<const TNativeFilterDef*> RegisteredNativeFilters();

// A 32-bit value that a window shares with the native filters of its players' graphs; the
// filters name it by Key() in fields 3 and 4 of their argument text. The window writes it on the
// user-interface thread, a filter reads it once per frame on the chain's thread (and writes a
// clamped value back). Creating one registers it under a new key (never 0, never reused);
// destroying it removes the key. A filter that found the value keeps it alive, so removing the
// key while a graph still runs is safe (the filter keeps the last value).
class TLiveValue {
public:
    explicit TLiveValue(std::int32_t AInitial = 0);
    ~TLiveValue();
    TLiveValue(const TLiveValue&) = delete;
    TLiveValue& operator=(const TLiveValue&) = delete;

    int Key() const { return FKey; }
    std::int32_t Value() const { return FCell->load(std::memory_order_relaxed); }
    void SetValue(std::int32_t AValue) { FCell->store(AValue, std::memory_order_relaxed); }

private:
    int FKey;
    std::shared_ptr<std::atomic<std::int32_t>> FCell;
};

using TLiveCell = std::shared_ptr<std::atomic<std::int32_t>>;
// The value registered under AKey, or nullptr when no value has that key.
TLiveCell FindLiveValue(int AKey);

}  // namespace vidorra
