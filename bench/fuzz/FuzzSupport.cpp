/*
 * Shared helpers for the fuzz targets. LoadLibrariesOnce loads the encoder library set a single
 * time and mutes both its log and the engine's logger. ScratchFolder creates a private temporary
 * folder on first use and removes it at exit. WriteScratchFile writes each input into that folder
 * under a fixed name, so parsers that read by path can be fed.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "FFLoad.h"
#include "FFLoadEntryPoints.h"
#include "FFLog.h"

namespace vidorra::fuzz {

void LoadLibrariesOnce() {
    // A local static initialiser runs once per process, even when called on every input; any
    // failure aborts, so no input is fuzzed without the libraries.
    static const bool loaded = [] {
        TFFLoader& loader = SharedLoader();
        loader.SetLibraryPath("");
        if (!loader.Load(EncoderLibraries)) {
            std::fprintf(stderr, "cannot load the media libraries: %s\n", loader.LastErrMsg().c_str());
            std::abort();
        }
        av::av_log_set_level(AV_LOG_QUIET);
        // Log events are neither posted to a main thread nor handed to a handler.
        FFLogger().TriggerEventInMainThread = false;
        FFLogger().OnLog = nullptr;  // the engine's log lines go nowhere
        return true;
    }();
    (void)loaded;
}

namespace {

// Uses TMPDIR when it is set and non-empty, otherwise /tmp; mkdtemp rewrites the pattern in place,
// and the destructor removes the folder tree, ignoring errors.
struct TScratch {
    std::string Path;
    TScratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vidorra-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        Path = pattern;
    }
    ~TScratch() {
        std::error_code error;
        std::filesystem::remove_all(Path, error);
    }
};

}  // namespace

const std::string& ScratchFolder() {
    // Created on the first call and destroyed when the process exits.
    static TScratch scratch;
    return scratch.Path;
}

std::string WriteScratchFile(const std::string& AName, const std::uint8_t* AData, std::size_t ASize) {
    const std::string path = ScratchFolder() + "/" + AName;
    // Truncated, so each input fully replaces the previous file of the same name; zero bytes give
    // an empty file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
    // Aborts on a failed write, so a target never parses a stale or partial file.
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::abort();
    }
    return path;
}

std::string WriteScratchFile(const std::string& AName, const std::string& AText) {
    return WriteScratchFile(AName, reinterpret_cast<const std::uint8_t*>(AText.data()), AText.size());
}

std::string SourceFolder() { return VIDORRA_SOURCE_DIR; }

}  // namespace vidorra::fuzz
