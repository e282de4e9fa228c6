#include "FFLoadSDL.h"

#include <dlfcn.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "FFLoad.h"
#include "FFUtils.h"

namespace vidorra {

std::mutex& SDLFilesLock() {
    static std::mutex lock;
    return lock;
}

namespace {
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

std::string SDLCopyFolder() {
    std::string dir = QStandardPaths::writableLocation(QStandardPaths::TempLocation).toStdString();
    return dir.empty() ? "/tmp" : dir;
}

namespace {
// The file the system's dynamic loader would take for ASoName, or empty.
std::string SystemLibraryFile(const char* ASoName) {
    void* handle = ::dlopen(ASoName, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return {};
    std::string file;
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = map->l_name;
    ::dlclose(handle);
    return file;
}
}  // namespace

std::string PrepareSDLCopy(int ANumber, std::string& AError) {
    namespace fs = std::filesystem;
    const std::string name = "SDL_" + std::to_string(ANumber) + ".so";
    const fs::path target = fs::path(SDLCopyFolder()) / name;
    std::error_code ec;
    if (fs::exists(target, ec)) return name;
    std::string source = ApplicationFolder() + "LibAV/libSDL-1.2.so.0";
    if (!fs::exists(source, ec)) source = SystemLibraryFile("libSDL-1.2.so.0");
    if (source.empty()) {
        AError = "libSDL-1.2.so.0 not found";
        return {};
    }
    // Copied under a private name and renamed, so another process never loads a half-written copy.
    const fs::path partial = target.string() + ".part" + std::to_string(::getpid());
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, target, ec);
    if (ec) {
        const std::string reason = ec.message();
        fs::remove(partial, ec);
        if (fs::exists(target, ec)) return name;
        AError = "Cannot copy " + source + " to " + target.string() + ": " + reason;
        return {};
    }
    return name;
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
