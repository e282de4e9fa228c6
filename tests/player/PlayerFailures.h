// The two failures a user with missing or broken libraries meets first, made in the test's own
// process: the media libraries that cannot be loaded (one of the player's set is missing) and no
// SDL copy that may be loaded (the folder of copies may be written by others). Each undoes
// itself when it goes.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "FFLoad.h"
#include "FFLoadSDL.h"
#include "TestSupport.h"

namespace vidorra::test {

class TMissingMediaLibrary {
public:
    TMissingMediaLibrary() : FFileName(SharedLoader().FileName(TLibrary::avFilter)) {
        SharedLoader().Unload(PlayerLibraries);
        SharedLoader().SetFileName(TLibrary::avFilter, MissingFile);
    }
    ~TMissingMediaLibrary() { SharedLoader().SetFileName(TLibrary::avFilter, FFileName); }
    TMissingMediaLibrary(const TMissingMediaLibrary&) = delete;
    TMissingMediaLibrary& operator=(const TMissingMediaLibrary&) = delete;

    static constexpr const char* MissingFile = "libavfilter-missing.so.8";

private:
    std::string FFileName;
};

class TUnsafeSDLFolder {
public:
    TUnsafeSDLFolder() {
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) FRuntime = runtime;
        ::setenv("XDG_RUNTIME_DIR", FFolder.Path().c_str(), 1);
        const std::string copies = SDLCopyFolder();
        EXPECT_EQ(::mkdir(copies.c_str(), 0700), 0) << copies;
        EXPECT_EQ(::chmod(copies.c_str(), 0777), 0) << copies;
    }
    ~TUnsafeSDLFolder() {
        if (FRuntime)
            ::setenv("XDG_RUNTIME_DIR", FRuntime->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
    }
    TUnsafeSDLFolder(const TUnsafeSDLFolder&) = delete;
    TUnsafeSDLFolder& operator=(const TUnsafeSDLFolder&) = delete;

    // What PrepareSDLCopy says of the folder.
    static constexpr const char* Reason = "may be written by other users";

private:
    TTempDir FFolder;
    std::optional<std::string> FRuntime;
};

}  // namespace vidorra::test
