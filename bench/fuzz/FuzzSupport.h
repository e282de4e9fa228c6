// Shared parts of the fuzz targets: the engine's libraries loaded once with their log silenced,
// and a private scratch folder for targets whose parser reads a file by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "FFmpegException.h"

namespace vidorra::fuzz {

// Loads the encoder's library set from the system (aborts when it cannot) and silences both the
// libraries' log and the engine's logger. Safe to call on every input.
void LoadLibrariesOnce();

// A folder of this process under the temporary folder, created on first use and removed at exit.
const std::string& ScratchFolder();

// Writes the bytes to AName inside the scratch folder (replacing it) and returns the full path.
std::string WriteScratchFile(const std::string& AName, const std::uint8_t* AData, std::size_t ASize);
std::string WriteScratchFile(const std::string& AName, const std::string& AText);

// Runs an option step whose rejection of a bad value is part of its contract: the engine's own
// errors and the conversion errors are swallowed, anything else escapes (a finding).
template <class F>
void ExpectingRejections(F&& AStep) {
    try {
        AStep();
    } catch (const FFmpegException&) {
    } catch (const EConvertError&) {
    } catch (const EAssertionFailed&) {
    } catch (const std::invalid_argument&) {  // the logger's level conversion ("loglevel")
    }
}

// The source tree (for the shipped catalogue the catalogue targets pair their input with).
std::string SourceFolder();

}  // namespace vidorra::fuzz
