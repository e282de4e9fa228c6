#include "FFLoadSDL.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <link.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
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
    // The runtime folder is the user's own by definition (mode 0700, removed at log-out); without
    // one the user's cache folder holds the copies.
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        struct stat info {};
        if (::stat(runtime, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) base = runtime;
    }
    if (base.empty()) base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation).toStdString();
    if (base.empty()) base = std::filesystem::temp_directory_path().string();
    return base + "/vidorra-sdl";
}

namespace {
// The file the system's dynamic loader takes for ASoName, or empty. Once a player's copy is loaded,
// a lookup by the soname answers that copy (it carries the same soname), so the first answer, taken
// before any copy exists, is kept for the whole run.
std::string LoaderFileOf(const char* ASoName) {
    void* handle = ::dlopen(ASoName, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) return {};
    std::string file;
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name) file = map->l_name;
    ::dlclose(handle);
    return file;
}

std::string SystemSDLFile() {
    static const std::string file = [] {
        std::string found = LoaderFileOf("libSDL-1.2.so.0");
        // Asked only after a copy was loaded: the copy is not the system's file.
        if (!found.empty() && found.rfind(SDLCopyFolder() + "/", 0) == 0) found.clear();
        return found;
    }();
    return file;
}

// Creates AFolder with mode 0700 when missing and accepts it only as a real folder of this user
// that nobody else may write to: a library found there is loaded into the user's session.
bool CheckPrivateFolder(const std::string& AFolder, std::string& AError) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(AFolder).parent_path(), ec);
    if (::mkdir(AFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        AError = "Cannot create the folder for the SDL copies " + AFolder + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::lstat(AFolder.c_str(), &info) != 0) {
        AError = "Cannot read the folder for the SDL copies " + AFolder + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        AError = "The folder for the SDL copies " + AFolder + " is not a folder (a link or a file stands there)";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        AError = "The folder for the SDL copies " + AFolder + " belongs to another user (uid " +
                 std::to_string(info.st_uid) + ")";
        return false;
    }
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        AError = "The folder for the SDL copies " + AFolder + " may be written by other users (mode " +
                 FormatText("%o", static_cast<unsigned>(info.st_mode & 07777)) + ")";
        return false;
    }
    return true;
}

// The lock file whose shared lock marks the folder of copies as used by this process.
constexpr const char* InUseFileName = ".in-use";

struct TInUseLock {
    std::mutex Lock;
    int File = -1;       // the open lock file, locked shared; -1: none
    std::string Folder;  // the folder it marks
};
TInUseLock& InUse() {
    static TInUseLock lock;
    return lock;
}

bool SameInode(const struct stat& AA, const struct stat& AB) { return AA.st_dev == AB.st_dev && AA.st_ino == AB.st_ino; }

// Holds a shared lock on AFolder's lock file from now until the process ends. A process that
// removed the folder between the open and the lock leaves a file no longer in the folder: then
// the lock is taken again on the folder made anew.
void MarkFolderInUse(const std::string& AFolder) {
    TInUseLock& inUse = InUse();
    std::lock_guard guard(inUse.Lock);
    const std::string path = AFolder + "/" + InUseFileName;
    struct stat held {}, named {};
    if (inUse.File >= 0 && inUse.Folder == AFolder && ::fstat(inUse.File, &held) == 0 &&
        ::stat(path.c_str(), &named) == 0 && SameInode(held, named))
        return;
    if (inUse.File >= 0) ::close(inUse.File);  // another folder (the runtime folder changed) or a removed file
    inUse.File = -1;
    for (int attempt = 0; attempt < 3; ++attempt) {
        ::mkdir(AFolder.c_str(), 0700);
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (file < 0) return;  // the copies still load; the folder is then never removed at the end
        if (::flock(file, LOCK_SH) == 0 && ::fstat(file, &held) == 0 && ::stat(path.c_str(), &named) == 0 &&
            SameInode(held, named)) {
            inUse.File = file;
            inUse.Folder = AFolder;
            return;
        }
        ::close(file);
    }
}

// A name the program itself puts into the folder of copies.
bool IsCopyFolderEntry(const std::string& AName) {
    return AName == InUseFileName || (AName.rfind("SDL_", 0) == 0 && AName.find(".so") != std::string::npos);
}

bool SameContent(const std::string& AFileA, const std::string& AFileB) {
    std::error_code ec;
    if (std::filesystem::file_size(AFileA, ec) != std::filesystem::file_size(AFileB, ec) || ec) return false;
    std::ifstream a(AFileA, std::ios::binary), b(AFileB, std::ios::binary);
    if (!a || !b) return false;
    return std::equal(std::istreambuf_iterator<char>(a), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(b));
}
}  // namespace

std::string PrepareSDLCopy(int ANumber, std::string& AError) {
    namespace fs = std::filesystem;
    const std::string folder = SDLCopyFolder();
    if (!CheckPrivateFolder(folder, AError)) return {};
    MarkFolderInUse(folder);
    const std::string name = "SDL_" + std::to_string(ANumber) + ".so";
    const fs::path target = fs::path(folder) / name;
    std::error_code ec;
    std::string source = ApplicationFolder() + "LibAV/libSDL-1.2.so.0";
    if (!fs::exists(source, ec)) source = SystemSDLFile();
    if (source.empty()) {
        AError = "libSDL-1.2.so.0 not found";
        return {};
    }
    // A copy of another SDL build (an older program version, another library folder) is replaced.
    if (fs::exists(target, ec) && SameContent(source, target.string())) return name;
    // Copied under a private name and renamed, so another process never loads a half-written copy.
    const fs::path partial = target.string() + ".part" + std::to_string(::getpid());
    fs::copy_file(source, partial, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(partial, target, ec);
    if (ec) {
        const std::string reason = ec.message();
        fs::remove(partial, ec);
        if (fs::exists(target, ec) && SameContent(source, target.string())) return name;
        AError = "Cannot copy " + source + " to " + target.string() + ": " + reason;
        return {};
    }
    return name;
}

bool RemoveSDLCopyFolder() {
    const std::string folder = SDLCopyFolder();
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return false;
    TInUseLock& inUse = InUse();
    std::lock_guard guard(inUse.Lock);
    int file = inUse.Folder == folder ? inUse.File : -1;
    if (file < 0) file = ::open((folder + "/" + InUseFileName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0) return false;
    // Another process that holds its shared lock still uses the copies.
    const bool alone = ::flock(file, LOCK_EX | LOCK_NB) == 0;
    if (alone) {
        if (DIR* entries = ::opendir(folder.c_str())) {
            while (const dirent* entry = ::readdir(entries)) {
                const std::string name = entry->d_name;
                struct stat item {};
                if (IsCopyFolderEntry(name) && ::lstat((folder + "/" + name).c_str(), &item) == 0 && S_ISREG(item.st_mode))
                    ::unlink((folder + "/" + name).c_str());
            }
            ::closedir(entries);
        }
    }
    // Closing the file lets go of the lock: a process waiting for it finds its file removed.
    ::close(file);
    if (file == inUse.File) inUse.File = -1;
    return alone && ::rmdir(folder.c_str()) == 0;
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
