// Per-player loading of the SDL 1.2 library. Every player holds its own copy of the SDL file
// (separate copies are separate SDL instances), and one file can be held by one loader at a time.
#pragma once

#include <SDL.h>

#include <mutex>
#include <string>
#include <vector>

namespace vidorra {

// clang-format off
// X(member, exported name). SDL 1.2 on Linux maps SDL_putenv onto the C library's putenv.
#define VIDORRA_SDL_ENTRIES(X) \
    X(SDL_Init, "SDL_Init") X(SDL_Quit, "SDL_Quit") X(SDL_putenv, "putenv") \
    X(SDL_GetError, "SDL_GetError") X(SDL_OpenAudio, "SDL_OpenAudio") X(SDL_PauseAudio, "SDL_PauseAudio") \
    X(SDL_CloseAudio, "SDL_CloseAudio") X(SDL_MixAudio, "SDL_MixAudio") X(SDL_WaitEvent, "SDL_WaitEvent") \
    X(SDL_PushEvent, "SDL_PushEvent") X(SDL_EventState, "SDL_EventState") \
    X(SDL_GetVideoInfo, "SDL_GetVideoInfo") X(SDL_SetVideoMode, "SDL_SetVideoMode") \
    X(SDL_UpdateRect, "SDL_UpdateRect") X(SDL_WM_SetCaption, "SDL_WM_SetCaption") \
    X(SDL_MapRGB, "SDL_MapRGB") X(SDL_FillRect, "SDL_FillRect") \
    X(SDL_CreateYUVOverlay, "SDL_CreateYUVOverlay") X(SDL_LockYUVOverlay, "SDL_LockYUVOverlay") \
    X(SDL_UnlockYUVOverlay, "SDL_UnlockYUVOverlay") X(SDL_DisplayYUVOverlay, "SDL_DisplayYUVOverlay") \
    X(SDL_FreeYUVOverlay, "SDL_FreeYUVOverlay") X(SDL_CreateMutex, "SDL_CreateMutex") \
    X(SDL_mutexP, "SDL_mutexP") X(SDL_mutexV, "SDL_mutexV") X(SDL_DestroyMutex, "SDL_DestroyMutex") \
    X(SDL_CreateCond, "SDL_CreateCond") X(SDL_DestroyCond, "SDL_DestroyCond") \
    X(SDL_CondSignal, "SDL_CondSignal") X(SDL_CondWait, "SDL_CondWait") \
    X(SDL_CreateThread, "SDL_CreateThread") X(SDL_WaitThread, "SDL_WaitThread") \
    X(SDL_AudioDriverName, "SDL_AudioDriverName") X(SDL_VideoDriverName, "SDL_VideoDriverName")
// clang-format on

// The 34 SDL entry points of one SDL instance.
struct TSDLEntryPoints {
#define VIDORRA_SDL_MEMBER(member, exported) decltype(&::member) member = nullptr;
    VIDORRA_SDL_ENTRIES(VIDORRA_SDL_MEMBER)
#undef VIDORRA_SDL_MEMBER
};
constexpr int SDLEntryPointCount = 34;

class TSDLLoader {
public:
    TSDLLoader() = default;
    ~TSDLLoader();
    TSDLLoader(const TSDLLoader&) = delete;
    TSDLLoader& operator=(const TSDLLoader&) = delete;

    bool Load(const std::string& APath, const std::string& AFile);
    bool Loaded() const { return FHandle && FFixuped; }
    void Unload();
    const std::string& LastErrMsg() const { return FLastErrMsg; }
    const std::string& LibFile() const { return FLibFile; }
    const TSDLEntryPoints& EntryPoints() const { return FEntries; }

private:
    void ReleaseLocked();  // with the LoadedSDLFiles lock held

    std::string FLibFile;
    void* FHandle = nullptr;
    bool FFixuped = false;
    std::string FLastErrMsg;
    TSDLEntryPoints FEntries;
};

// The full paths currently held by any TSDLLoader.
std::vector<std::string> LoadedSDLFiles();

// The process-wide SDL lock: guards LoadedSDLFiles, and the players hold it while they set the
// SDL environment variables and start SDL (all players share the process environment).
std::mutex& SDLFilesLock();

// Makes sure the player copy number ANumber of the SDL library exists in the folder of SDL
// copies and answers its file name "SDL_<n>.so". The copy is taken from
// "LibAV/libSDL-1.2.so.0" beside the executable when that exists, else from the system's
// libSDL-1.2.so.0; a copy whose content differs from that source is replaced. Answers an empty
// name with the reason in AError when no copy can be made or the folder is not safe to load from.
std::string PrepareSDLCopy(int ANumber, std::string& AError);
// The folder of SDL copies: "vidorra-sdl" in the user's runtime folder (XDG_RUNTIME_DIR), else in
// the user's cache folder. PrepareSDLCopy creates it with mode 0700 and refuses it when it is not
// a folder, belongs to another user or may be written by others: nothing another user placed
// there is ever loaded.
std::string SDLCopyFolder();
// Removes the folder of SDL copies at the program's end, unless another process still uses it:
// every process that prepared a copy holds a shared lock on the folder's ".in-use" file until it
// ends, and the folder goes only when this process can take that lock exclusively. Only the
// copies, their partial copies and the lock file are removed, then the empty folder; a folder that
// is not a private folder of this user is left alone. True when the folder is gone (or was never
// there); false when it stays (in use, or something else in it).
bool RemoveSDLCopyFolder();

}  // namespace vidorra
