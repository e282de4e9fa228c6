#include "FFLoadSDL.h"

#include <strings.h>

#include <algorithm>

#include "FFLoad.h"

namespace vidorra {

namespace {
std::mutex& SDLFilesLock() {
    static std::mutex lock;
    return lock;
}
std::vector<std::string>& SDLFiles() {
    static std::vector<std::string> files;
    return files;
}
bool SameFileName(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }
}  // namespace

std::vector<std::string> LoadedSDLFiles() {
    std::lock_guard lock(SDLFilesLock());
    return SDLFiles();
}

TSDLLoader::~TSDLLoader() { Unload(); }

bool TSDLLoader::Load(const std::string& APath, const std::string& AFile) {
    const std::string dir = (APath.empty() || APath.back() == '/') ? APath : APath + "/";
    const std::string full = dir + AFile;
    if (Loaded() && FLibFile == full) return true;

    std::lock_guard lock(SDLFilesLock());
    auto& files = SDLFiles();
    if (std::any_of(files.begin(), files.end(), [&](const std::string& f) { return SameFileName(f, full); })) {
        FLastErrMsg = full + " alreay loaded in another instance.";
        return false;
    }
    ReleaseLocked();
    std::string err;
    FHandle = LoadLibraryFromFolder(APath, AFile, err);
    if (!FHandle) {
        FLastErrMsg = "Load library " + full + " error: " + err;
        return false;
    }
    try {
        void* p = nullptr;
#define VIDORRA_SDL_BIND(member, exported)                    \
    BindFunction(full, FHandle, exported, false, p);          \
    FEntries.member = reinterpret_cast<decltype(FEntries.member)>(p);
        VIDORRA_SDL_ENTRIES(VIDORRA_SDL_BIND)
#undef VIDORRA_SDL_BIND
    } catch (const std::exception& e) {
        FLastErrMsg = e.what();
        FEntries = {};
        FreeLibraryHandle(FHandle);
        FHandle = nullptr;
        return false;
    }
    FFixuped = true;
    FLibFile = full;
    files.push_back(full);
    return true;
}

void TSDLLoader::Unload() {
    std::lock_guard lock(SDLFilesLock());
    ReleaseLocked();
}

void TSDLLoader::ReleaseLocked() {
    FEntries = {};
    FFixuped = false;
    if (FHandle) {
        FreeLibraryHandle(FHandle);
        FHandle = nullptr;
    }
    if (!FLibFile.empty()) {
        auto& files = SDLFiles();
        auto it = std::find(files.begin(), files.end(), FLibFile);
        if (it != files.end()) files.erase(it);
        FLibFile.clear();
    }
}

}  // namespace vidorra
