/*
 * Loads frame-hook modules at run time and runs them on pictures. ModuleHandle loads each module
 * name once per process into a locked cache that is never emptied. AddFrameHook looks up the
 * module's Configure, Process and Release entry points, configures it with the given arguments and
 * appends it to a list. ProcessFrameHooks passes a picture through the list in order, and
 * ReleaseFrameHooks or the list's destructor calls each Release and empties the list.
 */
#include "FFUtilsFrameHook.h"

#include <dlfcn.h>

#include <cstdarg>
#include <map>
#include <mutex>
#include <new>

#include "FFLoad.h"
#include "FFLoadEntryPoints.h"

namespace vidorra {

namespace {

// The modules loaded so far, by the name they were given with. They stay loaded until the process
// ends: a hook's code must outlive every conversion that may still call it.
struct TLoadedModules {
    std::mutex Lock;
    std::map<std::string, void*> Handles;
};
TLoadedModules& LoadedModules() {
    static TLoadedModules modules;
    return modules;
}

// Written to the library log, which the process logger captures.
__attribute__((format(printf, 1, 2))) void LogError(const char* AFormat, ...) {
    // The logging entry point is resolved at run time; while it is unresolved, error messages are
    // dropped.
    if (!av::av_vlog) return;
    va_list args;
    va_start(args, AFormat);
    av::av_vlog(nullptr, AV_LOG_ERROR, AFormat, args);
    va_end(args);
}

// The module's handle, loading it on first use; nullptr with the system's text in AError.
void* ModuleHandle(const std::string& AName, std::string& AError) {
    TLoadedModules& modules = LoadedModules();
    // The lock is held through the load, so two threads asking for the same name load it only
    // once.
    std::lock_guard lock(modules.Lock);
    if (auto it = modules.Handles.find(AName); it != modules.Handles.end()) return it->second;
    // A name such as "hooks/blur.so" splits into the folder "hooks/" and "blur.so", and a bare
    // name gets an empty folder; the cache is keyed by the exact text given.
    const size_t slash = AName.rfind('/');
    void* handle = slash == std::string::npos ? LoadLibraryFromFolder("", AName, AError)
                                              : LoadLibraryFromFolder(AName.substr(0, slash + 1), AName.substr(slash + 1), AError);
    if (handle) modules.Handles.emplace(AName, handle);
    return handle;
}

template <class T>
T Symbol(void* AHandle, const char* AName) {
    return reinterpret_cast<T>(::dlsym(AHandle, AName));
}

}  // namespace

TFrameHookList::~TFrameHookList() { ReleaseFrameHooks(*this); }

int AddFrameHook(TFrameHookList& AList, const std::vector<std::string>& AArgs) {
    if (AArgs.empty()) return -2;
    const std::string& name = AArgs[0];
    std::string error;
    void* handle = ModuleHandle(name, error);
    if (!handle) {
        LogError("%s\n", error.c_str());
        return -1;
    }
    TFrameHookEntry entry;
    entry.Configure = Symbol<VidorraHookConfigure>(handle, "Configure");
    entry.Process = Symbol<VidorraHookProcess>(handle, "Process");
    entry.Release = Symbol<VidorraHookRelease>(handle, "Release");
    // Process is required, while Release may be missing.
    if (!entry.Process) {
        LogError("Failed to find Process entrypoint in %s\n", name.c_str());
        return -2;
    }
    // Configure may be missing only when there are no arguments beyond the module's name.
    if (!entry.Configure && AArgs.size() > 1) {
        LogError("Failed to find Configure entrypoint in %s\n", name.c_str());
        return -2;
    }
    try {
        if (entry.Configure) {
            std::vector<std::string> copies = AArgs;  // the module may keep or change its arguments
            std::vector<char*> argv;
            // argv follows main's convention: the module name first, argc counting it, and a
            // closing null pointer.
            for (std::string& arg : copies) argv.push_back(arg.data());
            argv.push_back(nullptr);
            // A nonzero answer refuses the hook, and it is not added to the list.
            if (entry.Configure(&entry.ctx, static_cast<int>(AArgs.size()), argv.data()) != 0) {
                LogError("Failed to Configure %s\n", name.c_str());
                return -22;
            }
        }
        AList.Entries.push_back(entry);
    } catch (const std::bad_alloc&) {
        return -12;
    }
    return 0;
}

void ProcessFrameHooks(TFrameHookList& AList, TPicture& APicture, AVPixelFormat APixFmt, int AWidth, int AHeight,
                       std::int64_t APTS) {
    VidorraPicture picture;
    for (int i = 0; i < 4; ++i) {
        picture.data[i] = APicture.data[i];
        picture.linesize[i] = APicture.linesize[i];
    }
    // Every hook gets the same four plane pointers and line sizes and changes pixels in place; if
    // it changes the pointers or line sizes in picture, APicture does not see it.
    for (TFrameHookEntry& entry : AList.Entries) entry.Process(entry.ctx, &picture, APixFmt, AWidth, AHeight, APTS);
}

void ReleaseFrameHooks(TFrameHookList& AList) {
    for (TFrameHookEntry& entry : AList.Entries)
        if (entry.Release) entry.Release(entry.ctx);
    // The modules stay loaded and only the entries are dropped, so a second call does nothing.
    AList.Entries.clear();
}

}  // namespace vidorra
