// Frame hooks: modules loaded at run time that change every decoded picture of a conversion
// (the module interface is VidorraFrameHook.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "FFPicture.h"
#include "VidorraFrameHook.h"

extern "C" {
#include <libavutil/pixfmt.h>
}

namespace vidorra {

struct TFrameHookEntry {
    VidorraHookConfigure Configure = nullptr;
    VidorraHookProcess Process = nullptr;
    VidorraHookRelease Release = nullptr;
    void* ctx = nullptr;
};

// A conversion's hooks in the order they were added; releases them when it goes.
class TFrameHookList {
public:
    TFrameHookList() = default;
    ~TFrameHookList();
    TFrameHookList(const TFrameHookList&) = delete;
    TFrameHookList& operator=(const TFrameHookList&) = delete;
    bool Empty() const { return Entries.empty(); }
    std::vector<TFrameHookEntry> Entries;
};

// Loads the module AArgs[0] (once per process; a name with a folder is loaded from that folder,
// its dependencies found there first) and adds a hook configured with AArgs. Answers 0, -2 (no
// arguments, or a missing entry point), -1 (the module cannot be loaded), -12 (out of memory) or
// -22 (Configure refused); failures are written to the library log at error level.
int AddFrameHook(TFrameHookList& AList, const std::vector<std::string>& AArgs);
// Calls every hook's Process in order.
void ProcessFrameHooks(TFrameHookList& AList, TPicture& APicture, AVPixelFormat APixFmt, int AWidth, int AHeight,
                       std::int64_t APTS);
// Calls every hook's Release and empties the list; the modules stay loaded.
void ReleaseFrameHooks(TFrameHookList& AList);

}  // namespace vidorra
