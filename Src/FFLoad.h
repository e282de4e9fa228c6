// Run-time loading of the media libraries and SDL, the interrupt registry and the codec lock service.
#pragma once

#include <array>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "FFBaseComponent.h"

struct AVIOInterruptCB;

namespace vidorra {

// The media libraries, in load order. swResample is new in this library generation.
enum class TLibrary { avCodec, avCore, avDevice, avFilter, avFormat, avUtil, swScale, swResample, myUtil };
constexpr int LibraryCount = 9;
using TLibraries = TSet<TLibrary>;

const TLibraries DecoderLibraries{TLibrary::avCodec, TLibrary::avCore, TLibrary::avFormat,
                                  TLibrary::avUtil, TLibrary::swScale, TLibrary::swResample,
                                  TLibrary::myUtil};
const TLibraries AllLibraries = TLibraries::FromBits((1u << LibraryCount) - 1);
const TLibraries PlayerLibraries = AllLibraries - TLibraries{TLibrary::avDevice};
const TLibraries EncoderLibraries = AllLibraries - TLibraries{TLibrary::avDevice};

const char* LibraryName(TLibrary ALibrary);  // "avCodec", ...

// A load or bind failure; the message is the user-visible text.
class EFFLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One row of the fixed library table.
struct TLibraryItem {
    TLibrary Lib;
    const char* Name;  // base name: "avcodec" gives "libavcodec.so.59"
    bool SysLib;       // never looked for in LibraryPath
    int Version;       // major version in the file name, -1 for none
    void (*Fixup)(const std::string& AFileName, void* AHandle);  // binds; throws on the first missing
    void (*Unfix)();                                             // clears the binding table
};
const TLibraryItem& LibraryItem(TLibrary ALibrary);
std::string DefaultLibraryFileName(TLibrary ALibrary);

// Loads AFile from ADir when it exists there (its dependencies found in ADir first), else by name
// through the system search path. Returns the handle, or nullptr with the system's text in AError.
void* LoadLibraryFromFolder(const std::string& ADir, const std::string& AFile, std::string& AError);
void FreeLibraryHandle(void* AHandle);

// Resolve one exported name; a missing required name raises
// "Load function %s@%s error: %s" / "Load variable %s@%s error: %s".
void BindFunction(const std::string& ALibFile, void* AHandle, const char* AName, bool AOptional,
                  void*& APointer);
void BindVariable(const std::string& ALibFile, void* AHandle, const char* AName, bool AOptional,
                  void*& APointer);

// The process-wide loader state of the media libraries. Loading runs on the user-interface thread.
class TFFLoader {
public:
    TFFLoader();
    ~TFFLoader();

    bool Load(TLibrary ALibrary);
    bool Load(TLibraries ALibraries);
    bool Loaded(TLibrary ALibrary) const;
    bool Loaded(TLibraries ALibraries) const;
    void Unload(TLibrary ALibrary);
    void Unload(TLibraries ALibraries);

    const std::string& LibraryPath() const { return FLibraryPath; }
    void SetLibraryPath(const std::string& APath) { FLibraryPath = APath; }
    const std::string& LastErrMsg() const { return FLastErrMsg; }
    bool InstallLogger() const { return FInstallLogger; }
    void SetInstallLogger(bool AValue) { FInstallLogger = AValue; }

    // The file a row is loaded from; a build that ships other file names (or a test) may change it.
    const std::string& FileName(TLibrary ALibrary) const;
    void SetFileName(TLibrary ALibrary, const std::string& AFileName);

private:
    struct TLibraryStatus {
        void* Handle = nullptr;
        bool Fixuped = false;
    };
    void InstallHooks(TLibrary ALibrary);

    std::array<TLibraryStatus, LibraryCount> FStatus{};
    std::array<std::string, LibraryCount> FFileNames;
    std::string FLibraryPath;
    std::string FLastErrMsg;
    bool FInstallLogger = true;
};

TFFLoader& SharedLoader();

// Set once the process is ending: the codec lock service then answers success silently.
extern std::atomic<bool> LoaderFinalizing;

// Interrupt registry: a worker registers itself while it opens or reads an input; the format
// library's interrupt callback asks it whether the calling thread's operation should give up.
using TInterruptProc = bool (*)(void* ASender);

class TInterruptCB {
public:
    void Add(TThreadID AThreadID, void* ASender, TInterruptProc AInterrupt);
    void Remove(TThreadID AThreadID, void* ASender, TInterruptProc AInterrupt);
    void Clear();
    bool Interrupt(TThreadID AThreadID);
    void LockList() { FLock.lock(); }
    void UnlockList() { FLock.unlock(); }
    int Count();

private:
    struct TEntry {
        TThreadID ThreadID;
        void* Sender;
        TInterruptProc Interrupt;
        bool operator==(const TEntry&) const = default;
    };
    std::recursive_mutex FLock;
    std::vector<TEntry> FEntries;
};

TInterruptCB& SharedInterruptCB();

// Registers AProc for the calling thread while the object exists (an open or read in progress).
class TInterruptRegistration {
public:
    TInterruptRegistration(void* ASender, TInterruptProc AProc)
        : FThread(CurrentThreadID()), FSender(ASender), FProc(AProc) {
        SharedInterruptCB().Add(FThread, FSender, FProc);
    }
    ~TInterruptRegistration() { SharedInterruptCB().Remove(FThread, FSender, FProc); }
    TInterruptRegistration(const TInterruptRegistration&) = delete;
    TInterruptRegistration& operator=(const TInterruptRegistration&) = delete;

private:
    TThreadID FThread;
    void* FSender;
    TInterruptProc FProc;
};

// The callback every opened format context points its AVIOInterruptCB at: 1 interrupts.
int InterruptCallback(void* AOpaque);
AVIOInterruptCB SharedInterruptCallback();

// Codec lock service: one process-wide mutex with the classic create/obtain/release/destroy protocol.
enum TCodecLockOp { lockCreate = 0, lockObtain = 1, lockRelease = 2, lockDestroy = 3 };
int CodecLockManager(void** AMutexSlot, int AOperation);

}  // namespace vidorra
