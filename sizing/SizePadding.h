// Bringing a sized job's output that came out under the band into it without encoding again,
// when the encoder would spend no more on its picture (a still, a simple scene at a large size):
// the container's own padding is added. An MP4/MOV file gets a top-level free box at its end; a
// Matroska/WebM file is written again with its packets copied and the muxer's reserved index
// space (the part the index does not take stays a Void element). Players skip both. The padded
// file is written under a temporary name and replaces the output by a rename.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vidorra {

enum class TPaddingMethod { pmNone, pmFreeBox, pmMatroskaVoid };

// How a container (a muxer's name or a file extension, ".mp4", "webm") is padded.
TPaddingMethod PaddingMethodOf(const std::string& AContainer);

// The size a padded file is brought to: the middle of the band.
std::int64_t PaddedSizeAim(std::int64_t ATargetBytes);

// The header of a free box of ABoxBytes bytes in all: its 32-bit size and type (8 bytes), or for a
// box of 4 GiB and more the size 1, the type and a 64-bit size (16 bytes). Empty when ABoxBytes
// cannot hold the header that size needs.
std::string FreeBoxHeader(std::int64_t ABoxBytes);

// The index space to reserve in the next writing of a Matroska file: the last reserve corrected
// by how far the file it gave (AResultBytes) came out from AAimBytes (the file grows byte for byte
// with the reserve). 0 when no reserve would reach the aim.
std::int64_t NextReservedSpace(std::int64_t AReserved, std::int64_t AResultBytes, std::int64_t AAimBytes);

struct TPaddingResult {
    std::int64_t Before = 0;  // bytes of the output as it came
    std::int64_t After = 0;   // bytes once padded; Before when it was not
    std::string Error;        // why it was not padded (empty when it was, or when none exists)
    bool Stopped = false;     // abandoned on request: the file stays as it came
    bool Padded() const { return After > Before; }
};

// Pads AFile, written in AContainer, to PaddedSizeAim(ATargetBytes). A container without padding
// leaves the file as it is (After == Before, no error); so does a file already at the aim.
// AStopped, when given, is asked as the padded copy is written; once it answers true the copy is
// abandoned and the file stays as it came (Stopped).
TPaddingResult PadIntoBand(const std::string& AFile, const std::string& AContainer, std::int64_t ATargetBytes,
                           const std::function<bool()>& AStopped = {});

// A file's size in bytes; -1 when it cannot be read.
std::int64_t FileBytes(const std::string& AFileName);
// Removes a file, quietly when it is not there.
void RemoveFile(const std::string& AFileName);

}  // namespace vidorra
