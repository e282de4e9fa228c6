/*
 * Loads the media libraries at run time with dlopen and binds each one's table of entry points
 * into the av:: slots. Libraries are taken from a configured folder when one is set, with the
 * libraries they need in that folder preloaded first; otherwise the system search finds them by
 * name. TFFLoader keeps a handle and a bound flag per library. Load opens, then binds, then
 * installs hooks, and a failure undoes the library's partial state; Unload clears the slots before
 * closing the handle. The file also holds a per-thread registry of interrupt callbacks consulted
 * by the I/O interrupt callback, and a codec lock service that manages one process-wide pthread
 * mutex.
 */
#include "FFLoad.h"

#include <dlfcn.h>
#include <elf.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>

#include "FFLoadEntryPoints.h"
#include "FFLog.h"

namespace vidorra {

// Set by ~TFFLoader; once true, CodecLockManager returns 0 at once without touching any mutex.
std::atomic<bool> LoaderFinalizing{false};

namespace {

// ---- binding of one library's table -------------------------------------------------------------

template <class F>
void BindEntry(const std::string& AFile, void* AHandle, const char* AName, bool AOptional, F& ASlot) {
    // Resolves into an untyped pointer, then casts it to the slot's own function-pointer type; an
    // optional symbol that is missing leaves the slot null.
    void* p = nullptr;
    BindFunction(AFile, AHandle, AName, AOptional, p);
    ASlot = reinterpret_cast<F>(p);
}

// Variables are never optional here, so a missing one throws EFFLoadError from BindSymbol.
void BindData(const std::string& AFile, void* AHandle, const char* AName, const char*& ASlot) {
    void* p = nullptr;
    BindVariable(AFile, AHandle, AName, false, p);
    ASlot = static_cast<const char*>(p);
}

// Each macro becomes one statement per list entry: #name gives the symbol string looked up with
// dlsym, and av::name is the slot it fills.
#define VIDORRA_BIND(name) BindEntry(AFile, AHandle, #name, false, av::name);
#define VIDORRA_BIND_OPTIONAL(name) BindEntry(AFile, AHandle, #name, true, av::name);
#define VIDORRA_BIND_DATA(name) BindData(AFile, AHandle, #name, av::name);
#define VIDORRA_CLEAR(name) av::name = nullptr;

// For each library, generates FixupTag, which binds the required, optional and variable lists in
// that order, and UnfixTag, which sets every slot of the same lists back to nullptr. An empty
// group is passed as VIDORRA_NO_ENTRIES. The surrounding warning suppression covers Fixup
// functions whose lists expand to nothing and so leave both parameters unused.
#define VIDORRA_LIBRARY_BINDERS(Tag, ENTRIES, OPTIONAL, VARIABLES)         \
    void Fixup##Tag(const std::string& AFile, void* AHandle) {            \
        ENTRIES(VIDORRA_BIND) OPTIONAL(VIDORRA_BIND_OPTIONAL)              \
        VARIABLES(VIDORRA_BIND_DATA)                                       \
    }                                                                      \
    void Unfix##Tag() { ENTRIES(VIDORRA_CLEAR) OPTIONAL(VIDORRA_CLEAR) VARIABLES(VIDORRA_CLEAR) }

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
VIDORRA_LIBRARY_BINDERS(AvCodec, VIDORRA_AVCODEC_ENTRIES, VIDORRA_NO_ENTRIES, VIDORRA_AVCODEC_VARIABLES)
VIDORRA_LIBRARY_BINDERS(AvCore, VIDORRA_AVCORE_ENTRIES, VIDORRA_AVCORE_OPTIONAL_ENTRIES, VIDORRA_NO_ENTRIES)
VIDORRA_LIBRARY_BINDERS(AvDevice, VIDORRA_AVDEVICE_ENTRIES, VIDORRA_NO_ENTRIES, VIDORRA_NO_ENTRIES)
VIDORRA_LIBRARY_BINDERS(AvFilter, VIDORRA_AVFILTER_ENTRIES, VIDORRA_NO_ENTRIES, VIDORRA_NO_ENTRIES)
VIDORRA_LIBRARY_BINDERS(AvFormat, VIDORRA_AVFORMAT_ENTRIES, VIDORRA_NO_ENTRIES, VIDORRA_AVFORMAT_VARIABLES)
VIDORRA_LIBRARY_BINDERS(AvUtil, VIDORRA_AVUTIL_ENTRIES, VIDORRA_NO_ENTRIES, VIDORRA_AVUTIL_VARIABLES)
VIDORRA_LIBRARY_BINDERS(SwScale, VIDORRA_SWSCALE_ENTRIES, VIDORRA_NO_ENTRIES, VIDORRA_NO_ENTRIES)
VIDORRA_LIBRARY_BINDERS(SwResample, VIDORRA_SWRESAMPLE_ENTRIES, VIDORRA_NO_ENTRIES, VIDORRA_SWRESAMPLE_VARIABLES)
VIDORRA_LIBRARY_BINDERS(MyUtil, VIDORRA_MYUTIL_ENTRIES, VIDORRA_NO_ENTRIES, VIDORRA_NO_ENTRIES)
#pragma GCC diagnostic pop

// The library table. avCore binds from libavutil, where this generation keeps those functions.
const TLibraryItem LibraryTable[LibraryCount] = {
    {TLibrary::avCodec, "avcodec", false, LIBAVCODEC_VERSION_MAJOR, FixupAvCodec, UnfixAvCodec},
    {TLibrary::avCore, "avutil", false, LIBAVUTIL_VERSION_MAJOR, FixupAvCore, UnfixAvCore},
    {TLibrary::avDevice, "avdevice", false, LIBAVDEVICE_VERSION_MAJOR, FixupAvDevice, UnfixAvDevice},
    {TLibrary::avFilter, "avfilter", false, LIBAVFILTER_VERSION_MAJOR, FixupAvFilter, UnfixAvFilter},
    {TLibrary::avFormat, "avformat", false, LIBAVFORMAT_VERSION_MAJOR, FixupAvFormat, UnfixAvFormat},
    {TLibrary::avUtil, "avutil", false, LIBAVUTIL_VERSION_MAJOR, FixupAvUtil, UnfixAvUtil},
    {TLibrary::swScale, "swscale", false, LIBSWSCALE_VERSION_MAJOR, FixupSwScale, UnfixSwScale},
    {TLibrary::swResample, "swresample", false, LIBSWRESAMPLE_VERSION_MAJOR, FixupSwResample, UnfixSwResample},
    {TLibrary::myUtil, "c", true, 6, FixupMyUtil, UnfixMyUtil},
};

// TLibrary values are used directly as array indexes, so the enumerators must run from 0 to
// LibraryCount-1 in the order of LibraryTable and the names array.
int Index(TLibrary ALibrary) { return static_cast<int>(ALibrary); }

// Address-sanitizer builds keep unloaded libraries mapped, so that the leak report at exit can
// name the library a one-time allocation came from (and the suppression list can match it).
#if defined(__SANITIZE_ADDRESS__)
constexpr int KeepMappedFlag = RTLD_NODELETE;
#else
// Without RTLD_NODELETE, dlclose may unmap a library once its last handle is closed.
constexpr int KeepMappedFlag = 0;
#endif
// RTLD_NOW resolves every undefined symbol during dlopen, so a missing dependency fails the open
// and not a later call. RTLD_LOCAL keeps the symbols out of the global namespace, so they are
// reached only through dlsym on the handle.
constexpr int OpenFlags = RTLD_NOW | RTLD_LOCAL | KeepMappedFlag;

std::string WithTrailingDelimiter(const std::string& ADir) {
    // An empty folder stays empty so callers can test for "no folder"; "/opt/x" becomes "/opt/x/",
    // and "/opt/x/" is unchanged.
    if (ADir.empty() || ADir.back() == '/') return ADir;
    return ADir + "/";
}

bool FileExists(const std::string& APath) {
    struct stat st{};
    // stat follows symlinks; a directory, a broken link or any stat failure counts as absent.
    return ::stat(APath.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string Lower(std::string s) {
    // The char goes through unsigned char because std::tolower is undefined for negative values
    // other than EOF.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// Prepends ADir to PATH unless PATH already mentions it (ignoring case), as the Windows-era loader
// did so that helper programs beside the libraries are found.
void PrependToPath(const std::string& ADir) {
    // An unset PATH is treated as empty, and then ADir alone becomes the new PATH.
    const char* old = std::getenv("PATH");
    std::string path = old ? old : "";
    // Case-folded substring search over the whole PATH string, not a comparison per entry.
    if (Lower(path).find(Lower(ADir)) != std::string::npos) return;
    std::string updated = path.empty() ? ADir : ADir + ":" + path;
    ::setenv("PATH", updated.c_str(), 1);
}

// The DT_NEEDED names of an ELF shared library (empty when the file is not a 64-bit ELF object).
std::vector<std::string> NeededLibraries(const std::string& APath) {
    // The whole file is read into memory and all parsing works on this copy.
    std::ifstream in(APath, std::ios::binary);
    if (!in) return {};
    std::vector<char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Checks that [off, off+len) lies inside the data without computing off+len, so huge offsets
    // cannot wrap. Example: 100 bytes, off 90, len 20 gives 20 <= 10, which is false.
    auto inside = [&](std::uint64_t off, std::uint64_t len) { return off <= data.size() && len <= data.size() - off; };
    if (!inside(0, sizeof(Elf64_Ehdr))) return {};
    Elf64_Ehdr eh;
    std::memcpy(&eh, data.data(), sizeof eh);
    // Only 64-bit ELF is parsed; a 32-bit or non-ELF file gives an empty list.
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64) return {};
    // The section header table must use the expected entry size and fit entirely inside the file.
    if (eh.e_shentsize != sizeof(Elf64_Shdr) || !inside(eh.e_shoff, std::uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr)))
        return {};
    std::vector<Elf64_Shdr> sections(eh.e_shnum);
    std::memcpy(sections.data(), data.data() + eh.e_shoff, sections.size() * sizeof(Elf64_Shdr));
    std::vector<std::string> names;
    for (const Elf64_Shdr& sh : sections) {
        // A dynamic section's sh_link names its string table; a link outside the table skips that
        // section.
        if (sh.sh_type != SHT_DYNAMIC || sh.sh_link >= sections.size()) continue;
        const Elf64_Shdr& strtab = sections[sh.sh_link];
        // A dynamic section or string table that runs past the file discards every name found so
        // far.
        if (!inside(sh.sh_offset, sh.sh_size) || !inside(strtab.sh_offset, strtab.sh_size)) return {};
        for (std::uint64_t off = 0; off + sizeof(Elf64_Dyn) <= sh.sh_size; off += sizeof(Elf64_Dyn)) {
            Elf64_Dyn dyn;
            std::memcpy(&dyn, data.data() + sh.sh_offset + off, sizeof dyn);
            if (dyn.d_tag == DT_NULL) break;
            // d_val is an offset into the string table; an offset past its end is skipped.
            if (dyn.d_tag != DT_NEEDED || dyn.d_un.d_val >= strtab.sh_size) continue;
            const char* s = data.data() + strtab.sh_offset + dyn.d_un.d_val;
            // The length is capped at the bytes left in the string table, so an unterminated name
            // is cut at the table's end.
            names.emplace_back(s, strnlen(s, strtab.sh_size - dyn.d_un.d_val));
        }
    }
    return names;
}

// Loads, from ADir, the libraries AFile needs that ADir holds (depth first), so that the dynamic
// linker resolves AFile's dependencies to the folder's copies rather than the system's.
void PreloadDependencies(const std::string& ADir, const std::string& AFile, std::set<std::string>& AVisited,
                         std::vector<void*>& AHandles) {
    // Depth first: for A needing B, and B needing C, this opens C, then B, and the caller then
    // opens A, so each dlopen finds its needs already loaded from the folder.
    for (const std::string& needed : NeededLibraries(ADir + AFile)) {
        // A name is marked visited even when the folder lacks it, so it is neither checked nor
        // followed again. A dependency whose dlopen fails is passed over, and any resulting error
        // surfaces when the main library is opened.
        if (!AVisited.insert(needed).second || !FileExists(ADir + needed)) continue;
        PreloadDependencies(ADir, needed, AVisited, AHandles);
        if (void* h = ::dlopen((ADir + needed).c_str(), OpenFlags)) AHandles.push_back(h);
    }
}

std::string LastDlError() {
    // dlerror returns null when no error has been recorded since the last call.
    const char* e = ::dlerror();
    return e ? e : "unknown error";
}

void BindSymbol(const char* AKind, const std::string& ALibFile, void* AHandle, const char* AName,
                bool AOptional, void*& APointer) {
    ::dlerror();
    APointer = ::dlsym(AHandle, AName);
    // A symbol whose address is null is treated the same as a missing one.
    if (APointer) return;
    std::string err = LastDlError();
    // The error text is read before this return even for optional symbols, which also clears
    // dlerror's state.
    if (AOptional) return;
    char buf[4096];
    std::snprintf(buf, sizeof buf, "Load %s %s@%s error: %s", AKind, AName, ALibFile.c_str(), err.c_str());
    // Load catches the error and turns it into FLastErrMsg.
    throw EFFLoadError(buf);
}

}  // namespace

const char* LibraryName(TLibrary ALibrary) {
    // Must follow the TLibrary order, like LibraryTable.
    static const char* const names[LibraryCount] = {"avCodec", "avCore",  "avDevice",   "avFilter", "avFormat",
                                                    "avUtil",  "swScale", "swResample", "myUtil"};
    return names[Index(ALibrary)];
}

const TLibraryItem& LibraryItem(TLibrary ALibrary) { return LibraryTable[Index(ALibrary)]; }

std::string DefaultLibraryFileName(TLibrary ALibrary) {
    const TLibraryItem& row = LibraryItem(ALibrary);
    std::string name = std::string("lib") + row.Name + ".so";
    // For the myUtil row ("c", version 6) this gives "libc.so.6"; a negative version leaves the
    // name unversioned, as "libX.so".
    if (row.Version >= 0) name += "." + std::to_string(row.Version);
    return name;
}

void* LoadLibraryFromFolder(const std::string& ADir, const std::string& AFile, std::string& AError) {
    AError.clear();
    const std::string dir = WithTrailingDelimiter(ADir);
    void* handle = nullptr;
    // When a folder is given but lacks the file, the else branch falls back to the dynamic
    // linker's own search by bare name.
    if (!dir.empty() && FileExists(dir + AFile)) {
        // substr drops the trailing '/' added by WithTrailingDelimiter.
        PrependToPath(dir.substr(0, dir.size() - 1));
        // Seeding with AFile keeps a dependency cycle from preloading the library being opened.
        std::set<std::string> visited{AFile};
        std::vector<void*> preloaded;
        PreloadDependencies(dir, AFile, visited, preloaded);
        handle = ::dlopen((dir + AFile).c_str(), OpenFlags);
        // The preloaded handles are closed below on failure as well.
        if (!handle) AError = LastDlError();
        // The loaded library holds its own references to what it needs.
        for (void* h : preloaded) ::dlclose(h);
    } else {
        handle = ::dlopen(AFile.c_str(), OpenFlags);
        if (!handle) AError = LastDlError();
    }
    return handle;
}

void FreeLibraryHandle(void* AHandle) {
    // A null handle is ignored.
    if (AHandle) ::dlclose(AHandle);
}

void BindFunction(const std::string& ALibFile, void* AHandle, const char* AName, bool AOptional,
                  void*& APointer) {
    // The kind string only changes the wording of the error message.
    BindSymbol("function", ALibFile, AHandle, AName, AOptional, APointer);
}

void BindVariable(const std::string& ALibFile, void* AHandle, const char* AName, bool AOptional,
                  void*& APointer) {
    BindSymbol("variable", ALibFile, AHandle, AName, AOptional, APointer);
}

// ---- TFFLoader ----------------------------------------------------------------------------------

TFFLoader::TFFLoader() {
    // These defaults apply unless SetFileName changes them before Load.
    for (int i = 0; i < LibraryCount; ++i) FFileNames[i] = DefaultLibraryFileName(static_cast<TLibrary>(i));
}

// The process is ending: libraries stay mapped (other static destructors and detached threads may
// still run library code); the codec lock service answers silently from now on.
TFFLoader::~TFFLoader() { LoaderFinalizing = true; }

const std::string& TFFLoader::FileName(TLibrary ALibrary) const { return FFileNames[Index(ALibrary)]; }

void TFFLoader::SetFileName(TLibrary ALibrary, const std::string& AFileName) {
    FFileNames[Index(ALibrary)] = AFileName;
}

// Can be called again: the library is opened only if it has no handle and bound only if it is not
// yet bound. A failed open leaves the status untouched and returns false with the reason in
// FLastErrMsg.
bool TFFLoader::Load(TLibrary ALibrary) {
    TLibraryStatus& st = FStatus[Index(ALibrary)];
    const TLibraryItem& row = LibraryItem(ALibrary);
    // Rows marked SysLib, and every row when no library path is set, get an empty folder and are
    // opened by name.
    const std::string folder = (!FLibraryPath.empty() && !row.SysLib) ? WithTrailingDelimiter(FLibraryPath) : "";
    const std::string& file = FileName(ALibrary);
    if (!st.Handle) {
        std::string err;
        void* h = LoadLibraryFromFolder(folder, file, err);
        if (!h) {
            FLastErrMsg = "Load library " + folder + file + " error: " + err;
            return false;
        }
        st.Handle = h;
    }
    if (!st.Fixuped) {
        try {
            // The folder-and-file string is used only in error messages.
            row.Fixup(folder + file, st.Handle);
            st.Fixuped = true;
        } catch (const std::exception& e) {
            // An exception from binding may leave some slots filled; Unload below clears them all
            // through Unfix.
            FLastErrMsg = e.what();
        }
    }
    if (!st.Fixuped) {
        Unload(ALibrary);
        return false;
    }
    // Runs on every successful Load, including repeated ones.
    InstallHooks(ALibrary);
    return true;
}

// Hooks installed once a library is bound. The codec library of this generation has no lock
// manager to register (our service stays available on its own), and opened contexts point their
// AVIOInterruptCB at InterruptCallback themselves.
void TFFLoader::InstallHooks(TLibrary ALibrary) {
    // Only loading avUtil installs the log callback, and only when FInstallLogger is set.
    if (ALibrary == TLibrary::avUtil && FInstallLogger) FFLogger().InstallAVLogCallback();
}

bool TFFLoader::Load(TLibraries ALibraries) {
    assert(!ALibraries.Empty() && "empty library set");
    // Libraries are loaded in enumerator order, not in any order of the set.
    for (int i = 0; i < LibraryCount; ++i) {
        const auto lib = static_cast<TLibrary>(i);
        if (!ALibraries.Contains(lib)) continue;
        if (!Load(lib)) {
            // On the first failure the whole set is unloaded, including members loaded before this
            // call. FLastErrMsg keeps the failing library's message because Unload does not touch
            // it.
            Unload(ALibraries);
            return false;
        }
    }
    return true;
}

bool TFFLoader::Loaded(TLibrary ALibrary) const {
    const TLibraryStatus& st = FStatus[Index(ALibrary)];
    return st.Handle && st.Fixuped;
}

bool TFFLoader::Loaded(TLibraries ALibraries) const {
    assert(!ALibraries.Empty() && "empty library set");
    for (int i = 0; i < LibraryCount; ++i)
        if (ALibraries.Contains(static_cast<TLibrary>(i)) && !Loaded(static_cast<TLibrary>(i))) return false;
    return true;
}

void TFFLoader::Unload(TLibrary ALibrary) {
    TLibraryStatus& st = FStatus[Index(ALibrary)];
    // Slots are cleared before the handle is closed, so no slot still points into the library once
    // the handle is released.
    if (st.Fixuped) {
        LibraryItem(ALibrary).Unfix();
        st.Fixuped = false;
    }
    if (st.Handle) {
        FreeLibraryHandle(st.Handle);
        st.Handle = nullptr;
    }
}

void TFFLoader::Unload(TLibraries ALibraries) {
    assert(!ALibraries.Empty() && "empty library set");
    for (int i = 0; i < LibraryCount; ++i)
        if (ALibraries.Contains(static_cast<TLibrary>(i))) Unload(static_cast<TLibrary>(i));
}

TFFLoader& SharedLoader() {
    // Function-local static, built on first use; its destructor at exit sets LoaderFinalizing.
    static TFFLoader loader;
    return loader;
}

// ---- interrupt registry -------------------------------------------------------------------------

void TInterruptCB::Add(TThreadID AThreadID, void* ASender, TInterruptProc AInterrupt) {
    std::lock_guard lock(FLock);
    const TEntry e{AThreadID, ASender, AInterrupt};
    // An entry with the same thread, sender and procedure is already present is ignored, so Add
    // can repeat without piling up duplicates.
    if (std::find(FEntries.begin(), FEntries.end(), e) == FEntries.end()) FEntries.push_back(e);
}

void TInterruptCB::Remove(TThreadID AThreadID, void* ASender, TInterruptProc AInterrupt) {
    std::lock_guard lock(FLock);
    // Removes the first match only; an absent entry is a no-op.
    auto it = std::find(FEntries.begin(), FEntries.end(), TEntry{AThreadID, ASender, AInterrupt});
    if (it != FEntries.end()) FEntries.erase(it);
}

void TInterruptCB::Clear() {
    std::lock_guard lock(FLock);
    FEntries.clear();
}

bool TInterruptCB::Interrupt(TThreadID AThreadID) {
    std::lock_guard lock(FLock);
    for (const TEntry& e : FEntries)
        if (e.ThreadID == AThreadID) return e.Interrupt(e.Sender);
    return false;
}

int TInterruptCB::Count() {
    std::lock_guard lock(FLock);
    return static_cast<int>(FEntries.size());
}

TInterruptCB& SharedInterruptCB() {
    static TInterruptCB registry;
    return registry;
}

// The opaque pointer is ignored; the answer depends only on the calling thread's registered entry,
// and 1 asks the library to abort its blocking operation.
int InterruptCallback(void*) { return SharedInterruptCB().Interrupt(CurrentThreadID()) ? 1 : 0; }

// The opaque field is null because InterruptCallback never reads it.
AVIOInterruptCB SharedInterruptCallback() { return AVIOInterruptCB{InterruptCallback, nullptr}; }

// ---- codec lock service -------------------------------------------------------------------------

namespace {
struct TCodecMutex {
    pthread_mutex_t Mutex = PTHREAD_MUTEX_INITIALIZER;
    // Id appears only in log messages.
    int Id;
};
// Obtain and release do not take this guard, so waiting on a codec mutex never blocks create or
// destroy.
std::mutex CodecMutexGuard;       // guards ProcessCodecMutex itself
TCodecMutex* ProcessCodecMutex;   // the one process mutex, when created
int NextCodecMutexId = 1;

// A null mutex is reported as id 0.
int MutexId(void* AMutex) { return AMutex ? static_cast<TCodecMutex*>(AMutex)->Id : 0; }
}  // namespace

// Returns 0 on success and -1 on failure. Only one mutex at a time is recorded as
// ProcessCodecMutex, and the slot passed in decides which mutex obtain, release and destroy act
// on.
int CodecLockManager(void** AMutexSlot, int AOperation) {
    if (LoaderFinalizing) return 0;
    TFFLogger& log = FFLogger();
    switch (AOperation) {
        case lockCreate: {
            std::lock_guard guard(CodecMutexGuard);
            // Creating again into a slot that already holds the current process mutex fails.
            if (*AMutexSlot && *AMutexSlot == ProcessCodecMutex) {
                log.Log(nullptr, TLogLevel::llError, "error, codec mutex [%d] already exist.", MutexId(*AMutexSlot));
                return -1;
            }
            // A process mutex that was never destroyed is logged, deleted and replaced by the new
            // one.
            if (ProcessCodecMutex) {
                log.Log(nullptr, TLogLevel::llWarning, "warning, local codec mutex [%d] not destroyed.",
                        ProcessCodecMutex->Id);
                delete ProcessCodecMutex;
                ProcessCodecMutex = nullptr;
            }
            // nothrow turns an allocation failure into a logged -1 instead of an exception.
            auto* m = new (std::nothrow) TCodecMutex{PTHREAD_MUTEX_INITIALIZER, NextCodecMutexId++};
            if (!m) {
                log.Log(nullptr, TLogLevel::llError, "error, failed to create codec mutex: %s.", std::strerror(ENOMEM));
                return -1;
            }
            ProcessCodecMutex = m;
            *AMutexSlot = m;
            log.Log(nullptr, TLogLevel::llDebug, "create codec mutex [%d].", m->Id);
            return 0;
        }
        case lockObtain:
        case lockRelease: {
            auto* m = static_cast<TCodecMutex*>(*AMutexSlot);
            if (!m) {
                log.Log(nullptr, TLogLevel::llError, "error, codec mutex not available.");
                return -1;
            }
            const bool obtain = AOperation == lockObtain;
            // pthread functions return the error code instead of setting errno, hence
            // strerror(rc).
            const int rc = obtain ? pthread_mutex_lock(&m->Mutex) : pthread_mutex_unlock(&m->Mutex);
            if (rc != 0) {
                log.Log(nullptr, TLogLevel::llError,
                        obtain ? "error, could not wait on codec mutex [%d]: %s." : "error, could not release codec mutex [%d]: %s.",
                        m->Id, std::strerror(rc));
                return -1;
            }
            log.Log(nullptr, TLogLevel::llDebug, obtain ? "obtain codec mutex [%d]." : "release codec mutex [%d].", m->Id);
            return 0;
        }
        case lockDestroy: {
            std::lock_guard guard(CodecMutexGuard);
            auto* m = static_cast<TCodecMutex*>(*AMutexSlot);
            // Destroying through a null slot does nothing and still returns 0; ProcessCodecMutex
            // is reset only when it is the mutex being deleted.
            if (m) {
                log.Log(nullptr, TLogLevel::llDebug, "destory codec mutex [%d].", m->Id);
                if (m == ProcessCodecMutex) ProcessCodecMutex = nullptr;
                delete m;
                *AMutexSlot = nullptr;
            }
            return 0;
        }
        default:
            // Any other operation code fails with -1.
            log.Log(nullptr, TLogLevel::llError, "error, invalid codec mutex operation %d.", AOperation);
            return -1;
    }
}

}  // namespace vidorra
