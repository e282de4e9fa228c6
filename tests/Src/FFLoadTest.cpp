// Library loading: sets from the system path and from a LibAV folder, failures and their texts,
// SDL copies per player, the interrupt registry and the codec lock service.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "FFLoad.h"
#include "FFLoadEntryPoints.h"
#include "FFLoadSDL.h"
#include "FFLog.h"
#include "TestSupport.h"

using namespace vidorra;
using vidorra::test::TTempDir;
namespace fs = std::filesystem;

namespace {

// Multiarch folder where these tests expect the system's FFmpeg and SDL libraries. The folder test
// copies its libraries from here, then checks that none of this folder's copies got mapped.
const char* const SystemLibDir = "/usr/lib/x86_64-linux-gnu";

// Paths of the shared objects mapped into this process.
std::set<std::string> MappedFiles() {
    // Each line of /proc/self/maps that names a file carries its path from the first slash onward.
    // Lines without a slash (anonymous regions, [heap], [stack]) are skipped. The set folds the
    // several mappings of one file into a single entry.
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> files;
    std::string line;
    while (std::getline(maps, line)) {
        auto slash = line.find('/');
        if (slash != std::string::npos) files.insert(line.substr(slash));
    }
    return files;
}

// dladdr reports the object holding AAddress. A failed lookup or a null dli_fname yields an empty
// string, so a null pointer is never turned into a std::string and comparisons against a path
// simply fail.
std::string ModuleOf(const void* AAddress) {
    Dl_info info{};
    return dladdr(AAddress, &info) && info.dli_fname ? info.dli_fname : "";
}

// The system SDL 1.2 file, copied under new names so that each TSDLLoader below opens a file of
// its own.
std::string SystemSDLFile() { return std::string(SystemLibDir) + "/libSDL-1.2.so.0"; }

class LoaderTest : public ::testing::Test {
protected:
    // Every test changes the one process-wide loader, so this puts it back: all libraries
    // unloaded, no library folder, and each library's file name back to its default. Otherwise a
    // later test would inherit a renamed or folder-bound library.
    void TearDown() override {
        TFFLoader& loader = SharedLoader();
        loader.Unload(AllLibraries);
        loader.SetLibraryPath("");
        // LibraryCount bounds the enum, so the index can be cast to every TLibrary in turn.
        for (int i = 0; i < LibraryCount; ++i)
            loader.SetFileName(static_cast<TLibrary>(i), DefaultLibraryFileName(static_cast<TLibrary>(i)));
    }
};

}  // namespace

// Each row pairs a library with its default shared-object name. avCore and avUtil both resolve to
// libavutil, and myUtil names the C run-time library rather than an FFmpeg one.
TEST_F(LoaderTest, FileNamesFollowTheSharedLibraryGeneration) {
    const std::pair<TLibrary, const char*> rows[] = {
        {TLibrary::avCodec, "libavcodec.so.59"},   {TLibrary::avCore, "libavutil.so.57"},
        {TLibrary::avDevice, "libavdevice.so.59"}, {TLibrary::avFilter, "libavfilter.so.8"},
        {TLibrary::avFormat, "libavformat.so.59"}, {TLibrary::avUtil, "libavutil.so.57"},
        {TLibrary::swScale, "libswscale.so.6"},    {TLibrary::swResample, "libswresample.so.4"},
        {TLibrary::myUtil, "libc.so.6"}};
    for (auto [lib, file] : rows) EXPECT_EQ(DefaultLibraryFileName(lib), file) << LibraryName(lib);
    // Set membership spot checks: the player set has swResample but no avDevice, the encoder set
    // also has swResample, and the decoder set has no avFilter.
    EXPECT_FALSE(PlayerLibraries.Contains(TLibrary::avDevice));
    EXPECT_TRUE(PlayerLibraries.Contains(TLibrary::swResample));
    EXPECT_TRUE(EncoderLibraries.Contains(TLibrary::swResample));
    EXPECT_FALSE(DecoderLibraries.Contains(TLibrary::avFilter));
}

TEST_F(LoaderTest, EverySetLoadsFromTheSystemPathAndUnloads) {
    const std::pair<const char*, TLibraries> sets[] = {{"decoder", DecoderLibraries},
                                                       {"player", PlayerLibraries},
                                                       {"encoder", EncoderLibraries},
                                                       {"all", AllLibraries}};
    TFFLoader& loader = SharedLoader();
    // For each set: load from the system path (an empty library path), check that functions and
    // variables got bound, then unload and check that the bound pointers are null again.
    for (auto [name, set] : sets) {
        SCOPED_TRACE(name);
        loader.SetLibraryPath("");
        ASSERT_TRUE(loader.Load(set)) << loader.LastErrMsg();
        EXPECT_TRUE(loader.Loaded(set));
        ASSERT_NE(av::avformat_open_input, nullptr);
        // avcodec_version packs the version as major, minor and micro fields, with the major from
        // bit 16 up. Shifting by 16 leaves the major, which must equal the major of the headers
        // this test was built with.
        EXPECT_EQ(av::avcodec_version() >> 16, unsigned(LIBAVCODEC_VERSION_MAJOR));
        // av_codec_ffversion is a data symbol, not a function, so this shows that variables are
        // bound as well.
        EXPECT_NE(av::av_codec_ffversion, nullptr);
        loader.Unload(set);
        EXPECT_FALSE(loader.Loaded(set));
        // Unloading resets every bound entry point of the set, checked here on one format and one
        // codec function.
        EXPECT_EQ(av::avformat_open_input, nullptr);
        EXPECT_EQ(av::avcodec_find_decoder, nullptr);
    }
}

TEST_F(LoaderTest, SetsLoadFromALibAVFolderWithTheirDependenciesFromThere) {
    TTempDir tmp;
    const std::string folder = tmp.File("LibAV");
    fs::create_directory(folder);
    // Only the FFmpeg libraries go into the folder, under their default names; libc stays out so
    // that the loader must take it from the system.
    for (TLibrary lib : {TLibrary::avCodec, TLibrary::avDevice, TLibrary::avFilter, TLibrary::avFormat,
                         TLibrary::avUtil, TLibrary::swScale, TLibrary::swResample})
        fs::copy_file(std::string(SystemLibDir) + "/" + DefaultLibraryFileName(lib),
                      folder + "/" + DefaultLibraryFileName(lib));
    // libavfilter also needs libpostproc; leave it out so that it comes from the system path.

    TFFLoader& loader = SharedLoader();
    // With a library path set, each library of the set is opened from that folder rather than
    // through the normal search.
    loader.SetLibraryPath(folder);
    ASSERT_TRUE(loader.Load(AllLibraries)) << loader.LastErrMsg();

    // dladdr shows the file each function really came from. All three must resolve into the
    // folder's copies, including libswresample and libavutil, which are also dependencies of other
    // libraries in the set.
    EXPECT_EQ(ModuleOf(reinterpret_cast<void*>(av::avcodec_version)), folder + "/libavcodec.so.59");
    EXPECT_EQ(ModuleOf(reinterpret_cast<void*>(av::swr_alloc)), folder + "/libswresample.so.4");
    EXPECT_EQ(ModuleOf(reinterpret_cast<void*>(av::av_image_copy)), folder + "/libavutil.so.57");
    // The system's copies of the folder's libraries are not mapped: dependencies came from the folder.
    const auto mapped = MappedFiles();
    // libavformat is checked here too, though none of its functions was traced above.
    for (const char* file : {"libavutil.so.57", "libavcodec.so.59", "libswresample.so.4", "libavformat.so.59"})
        EXPECT_EQ(mapped.count(std::string(SystemLibDir) + "/" + file), 0u) << file;
    // The C run-time library never comes from the folder.
    EXPECT_NE(ModuleOf(reinterpret_cast<void*>(av::fopen)).find("libc.so.6"), std::string::npos);
    EXPECT_EQ(ModuleOf(reinterpret_cast<void*>(av::fopen)).find(folder), std::string::npos);
    // The folder was put on PATH once, however many libraries came from it.
    const std::string path = std::getenv("PATH");
    // Position 0 means the folder was prepended to PATH. A second search from position 1 finding
    // nothing means it was not added again for each further library.
    EXPECT_EQ(path.find(folder), 0u);
    EXPECT_EQ(path.find(folder, 1), std::string::npos);

    // A working library from the folder: the codec list is there.
    EXPECT_NE(av::avcodec_find_encoder_by_name("mpeg4"), nullptr);
}

TEST_F(LoaderTest, ASetWithAMissingFileFailsAndUnloadsTheWholeSet) {
    TFFLoader& loader = SharedLoader();
    TTempDir tmp;
    loader.SetLibraryPath("");
    // The decoder set is loaded first, from the system path, as if some other component needed it.
    ASSERT_TRUE(loader.Load(DecoderLibraries)) << loader.LastErrMsg();  // another component's libraries

    // The library path now points at an empty temporary folder, so the renamed avFilter file
    // cannot be found there.
    loader.SetLibraryPath(tmp.Path());
    // avFilter belongs to the player's set, not the decoder's: it is the one still to be opened.
    loader.SetFileName(TLibrary::avFilter, "libavfilter-missing.so.8");
    EXPECT_FALSE(loader.Load(PlayerLibraries));
    // The message begins with the full path that was tried; the rest is the dlerror text, which
    // for a missing file contains glibc's "cannot open shared object file".
    const std::string prefix = "Load library " + tmp.Path() + "/libavfilter-missing.so.8 error: ";
    EXPECT_EQ(loader.LastErrMsg().rfind(prefix, 0), 0u) << loader.LastErrMsg();
    EXPECT_NE(loader.LastErrMsg().find("cannot open shared object file"), std::string::npos);
    // A failed set load leaves none of the set's members loaded, including those the earlier
    // decoder load had opened.
    for (TLibrary lib : {TLibrary::avCodec, TLibrary::avCore, TLibrary::avFormat, TLibrary::avUtil, TLibrary::swScale})
        EXPECT_FALSE(loader.Loaded(lib)) << LibraryName(lib);
    // The codec functions bound by the earlier load are cleared as well.
    EXPECT_EQ(av::avcodec_open2, nullptr);
}

TEST_F(LoaderTest, ALibraryMissingAnEntryPointFailsWithLoadFunctionAndIsReleased) {
    TFFLoader& loader = SharedLoader();
    // A folder supplied by the build whose libswscale.so.6 opens but lacks swscale_version, so the
    // failure comes from binding rather than from opening.
    const std::string folder = VIDORRA_STUB_LIBRARY_DIR;
    const std::string file = folder + "/libswscale.so.6";
    loader.SetLibraryPath(folder);
    EXPECT_FALSE(loader.Load(TLibrary::swScale));
    // The message names the symbol and file, then repeats dlerror's own text, which itself starts
    // with the file path.
    EXPECT_EQ(loader.LastErrMsg(),
              "Load function swscale_version@" + file + " error: " + file + ": undefined symbol: swscale_version");
    EXPECT_FALSE(loader.Loaded(TLibrary::swScale));
#if !defined(__SANITIZE_ADDRESS__)  // those builds keep unloaded libraries mapped
    // RTLD_NOLOAD returns a handle only for an already mapped file, so null shows the loader
    // closed its handle after the failed bind.
    EXPECT_EQ(dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "module still mapped";
#endif
}

TEST_F(LoaderTest, BindVariableNamesTheVariableAndOptionalNamesPassSilently) {
    std::string err;
    // An empty folder lets dlopen use its normal search. err receives the failure text when the
    // handle is null.
    void* h = LoadLibraryFromFolder("", "libavutil.so.57", err);
    ASSERT_NE(h, nullptr) << err;
    // A non-null sentinel, so the optional miss below can be seen resetting p to null.
    void* p = reinterpret_cast<void*>(1);
    // With the optional flag false, a found variable fills p; a missing one throws EFFLoadError
    // whose text begins "Load variable name@file error: ".
    EXPECT_NO_THROW(BindVariable("libavutil.so.57", h, "av_util_ffversion", false, p));
    EXPECT_NE(p, nullptr);
    try {
        BindVariable("libavutil.so.57", h, "no_such_variable", false, p);
        ADD_FAILURE() << "no exception";
    } catch (const EFFLoadError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Load variable no_such_variable@libavutil.so.57 error: ", 0), 0u)
            << e.what();
    }
    // With the flag true, a missing function neither throws nor keeps the old value: p becomes
    // null.
    EXPECT_NO_THROW(BindFunction("libavutil.so.57", h, "no_such_function", true, p));
    EXPECT_EQ(p, nullptr);
    FreeLibraryHandle(h);
}

TEST_F(LoaderTest, LoadingALoadedSetOpensNoFileAgain) {
    TFFLoader& loader = SharedLoader();
    ASSERT_TRUE(loader.Load(DecoderLibraries)) << loader.LastErrMsg();
    const auto before = av::avformat_open_input;
    // Were any file opened again, this name would fail.
    loader.SetFileName(TLibrary::avFormat, "libavformat-unresolvable.so");
    // Success together with an unchanged pointer shows that the second Load skipped every library
    // already loaded.
    EXPECT_TRUE(loader.Load(DecoderLibraries)) << loader.LastErrMsg();
    EXPECT_EQ(av::avformat_open_input, before);
}

TEST_F(LoaderTest, OneSDLFileIsHeldByOneLoaderAtATime) {
    TTempDir tmp;
    fs::copy_file(SystemSDLFile(), tmp.File("SDL_1.so"));
    TSDLLoader first, second;
    // Loaders share a process-wide list of held SDL files. A second instance asking for a file
    // already held is refused with the file's full path in the message, and stays unloaded.
    ASSERT_TRUE(first.Load(tmp.Path(), "SDL_1.so")) << first.LastErrMsg();
    EXPECT_FALSE(second.Load(tmp.Path(), "SDL_1.so"));
    EXPECT_EQ(second.LastErrMsg(), tmp.File("SDL_1.so") + " alreay loaded in another instance.");
    EXPECT_FALSE(second.Loaded());
    // Asking again for the file it holds succeeds without reloading.
    const auto init = first.EntryPoints().SDL_Init;
    EXPECT_TRUE(first.Load(tmp.Path(), "SDL_1.so"));
    EXPECT_EQ(first.EntryPoints().SDL_Init, init);
    // The registry lists files by full path.
    EXPECT_EQ(LoadedSDLFiles(), std::vector<std::string>{tmp.File("SDL_1.so")});

    // Unload takes the file off the list and clears the instance's entry points, after which the
    // other instance can take the same file.
    first.Unload();
    EXPECT_TRUE(LoadedSDLFiles().empty());
    EXPECT_EQ(first.EntryPoints().SDL_Init, nullptr);
    EXPECT_TRUE(second.Load(tmp.Path(), "SDL_1.so")) << second.LastErrMsg();
}

TEST_F(LoaderTest, AMissingSDLFileIsReported) {
    TTempDir tmp;
    TSDLLoader loader;
    // A file absent from the folder fails like any other library, with the "Load library path
    // error: " prefix.
    EXPECT_FALSE(loader.Load(tmp.Path(), "SDL_9.so"));
    EXPECT_EQ(loader.LastErrMsg().rfind("Load library " + tmp.File("SDL_9.so") + " error: ", 0), 0u)
        << loader.LastErrMsg();
}

TEST_F(LoaderTest, ThreePlayersCopiesAreThreeSDLInstances) {
    TTempDir tmp;
    TSDLLoader loaders[3];
    for (int i = 0; i < 3; ++i) {
        const std::string file = "SDL_" + std::to_string(i + 1) + ".so";
        fs::copy_file(SystemSDLFile(), tmp.File(file));
        // Each copy is a separately named file, so dlopen maps it as a module of its own with its
        // own globals.
        ASSERT_TRUE(loaders[i].Load(tmp.Path(), file)) << loaders[i].LastErrMsg();
    }
    EXPECT_EQ(LoadedSDLFiles().size(), 3u);
    // Distinct SDL_Init addresses for every pair show three separate mappings.
    for (int i = 0; i < 3; ++i)
        for (int j = i + 1; j < 3; ++j) EXPECT_NE(loaders[i].EntryPoints().SDL_Init, loaders[j].EntryPoints().SDL_Init);

    for (TSDLLoader& l : loaders) {
        const TSDLEntryPoints& sdl = l.EntryPoints();
        // The dummy driver needs no display, so SDL_Init and SDL_SetVideoMode work headless.
        // SDL_INIT_NOPARACHUTE keeps SDL from installing its signal handlers.
        sdl.SDL_putenv(const_cast<char*>("SDL_VIDEODRIVER=dummy"));
        ASSERT_EQ(sdl.SDL_Init(SDL_INIT_VIDEO | SDL_INIT_NOPARACHUTE), 0) << sdl.SDL_GetError();
        SDL_Surface* surface = sdl.SDL_SetVideoMode(64, 48, 0, SDL_SWSURFACE);
        ASSERT_NE(surface, nullptr) << sdl.SDL_GetError();
        char name[32] = {};
        // SDL_VideoDriverName fills the buffer and returns it, or returns null when that copy's
        // video is not initialised.
        EXPECT_NE(sdl.SDL_VideoDriverName(name, sizeof name), nullptr);
        EXPECT_STREQ(name, "dummy");
    }
    // Each instance has its own state: quitting one leaves the others initialised.
    loaders[0].EntryPoints().SDL_Quit();
    // The second and third copies must still answer video calls after the first copy quit.
    EXPECT_NE(loaders[1].EntryPoints().SDL_GetVideoInfo(), nullptr);
    EXPECT_NE(loaders[2].EntryPoints().SDL_SetVideoMode(32, 32, 0, SDL_SWSURFACE), nullptr);
    loaders[1].EntryPoints().SDL_Quit();
    loaders[2].EntryPoints().SDL_Quit();
}

TEST(InterruptRegistryTest, AnswersForTheRegisteredThreadOnly) {
    TInterruptCB& cb = SharedInterruptCB();
    cb.Clear();
    // Static so that the lambda needs no capture and still converts to the plain function pointer
    // TInterruptProc.
    static std::atomic<bool> stop{false};
    int sender = 0;
    TInterruptProc proc = [](void*) { return stop.load(); };
    const TThreadID me = CurrentThreadID();
    // Entries are keyed by thread, sender and callback; the registry starts empty because of Clear
    // above.
    cb.Add(me, &sender, proc);
    cb.Add(me, &sender, proc);  // an equal entry is not added twice
    EXPECT_EQ(cb.Count(), 1);
    // InterruptCallback asks only the procs registered for the calling thread and returns 1 once
    // one of them reports a stop.
    EXPECT_EQ(InterruptCallback(nullptr), 0);
    stop = true;
    EXPECT_EQ(InterruptCallback(nullptr), 1);
    int other = 0;
    // The other thread has no entry, so the same stop flag gives 0 there.
    std::thread([&] { other = InterruptCallback(nullptr); }).join();
    EXPECT_EQ(other, 0) << "another thread was interrupted";
    // SharedInterruptCallback is the AVIOInterruptCB handed to the libraries. Called on the
    // registered thread, it reaches the same registry.
    const AVIOInterruptCB libraryCB = SharedInterruptCallback();
    EXPECT_EQ(libraryCB.callback(libraryCB.opaque), 1);
    // Removing with the same thread, sender and proc drops the entry; afterwards the stop flag no
    // longer matters.
    cb.Remove(me, &sender, proc);
    EXPECT_EQ(cb.Count(), 0);
    EXPECT_EQ(InterruptCallback(nullptr), 0);
}

TEST(CodecLockManagerTest, FollowsTheCreateObtainReleaseDestroyProtocol) {
    TFFLogger logger;
    // Lines go straight to OnLog on the calling thread, so the vector is complete when each
    // CodecLockManager call returns.
    logger.TriggerEventInMainThread = false;
    // Debug level, so that the create, obtain and release lines are logged as well as the errors.
    logger.SetLogLevel(TLogLevel::llDebug);
    std::vector<std::string> lines;
    logger.OnLog = [&](const void*, TThreadID, TLogLevel, const std::string& m) { lines.push_back(m); };

    void* slot = nullptr;
    // lockCreate on an empty slot stores a new mutex and returns 0. A second create on the filled
    // slot fails with a nonzero result.
    ASSERT_EQ(CodecLockManager(&slot, lockCreate), 0);
    ASSERT_NE(slot, nullptr);
    EXPECT_NE(CodecLockManager(&slot, lockCreate), 0);
    EXPECT_EQ(CodecLockManager(&slot, lockObtain), 0);
    EXPECT_EQ(CodecLockManager(&slot, lockRelease), 0);
    // An operation code outside the lock operations is refused with an error line.
    EXPECT_NE(CodecLockManager(&slot, 7), 0);
    EXPECT_EQ(CodecLockManager(&slot, lockDestroy), 0);
    EXPECT_EQ(slot, nullptr);
    // Destroying an emptied slot returns 0 and logs nothing, as the expected list shows; obtaining
    // through it then fails.
    EXPECT_EQ(CodecLockManager(&slot, lockDestroy), 0);
    EXPECT_NE(CodecLockManager(&slot, lockObtain), 0);
    const std::vector<std::string> expected = {
        "create codec mutex [1].",        "error, codec mutex [1] already exist.",
        "obtain codec mutex [1].",        "release codec mutex [1].",
        "error, invalid codec mutex operation 7.", "destory codec mutex [1].",
        "error, codec mutex not available."};
    EXPECT_EQ(lines, expected);

    // A slot left over from before: a new create warns and replaces the process mutex.
    void* stale = nullptr;
    // The bracketed number counts mutexes created in the process, so this one is [2].
    ASSERT_EQ(CodecLockManager(&stale, lockCreate), 0);
    void* fresh = nullptr;
    lines.clear();
    ASSERT_EQ(CodecLockManager(&fresh, lockCreate), 0);
    // A create while another process mutex is still alive warns, naming that mutex, before
    // replacing it.
    EXPECT_EQ(lines.front(), "warning, local codec mutex [2] not destroyed.");

    // Once the loader is finalizing, every call succeeds without a word.
    lines.clear();
    LoaderFinalizing = true;
    // Even the invalid code 9 returns 0 while LoaderFinalizing is set.
    EXPECT_EQ(CodecLockManager(&fresh, 9), 0);
    EXPECT_TRUE(lines.empty());
    LoaderFinalizing = false;
    // The flag is cleared first, so this destroy goes through the normal path.
    CodecLockManager(&fresh, lockDestroy);
}
