/*
 * Pads a finished output that fell short of its size band up to the middle of the band without
 * encoding it again. PadIntoBand measures the file, picks a method from the container with
 * PaddingMethodOf, and builds a padded copy under a temporary name. MP4-family files get a free
 * box appended by AppendFreeBox. Matroska and WebM files are remuxed by RemuxWithReserve, with the
 * reserved index space corrected through NextReservedSpace. The copy must reach the aim exactly
 * before it is renamed over the original; on an error or a stop it is removed, and the result
 * keeps After equal to Before.
 */
#include "SizePadding.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "FFmpegOptionText.h"
#include "FFRemux.h"
#include "FFmpegOutputFile.h"
#include "TargetSize.h"

namespace vidorra {

namespace {

// Lower-cases the name and drops one leading dot, so ".MP4" and "mp4" both give "mp4"; a muxer
// name only comes back lower-cased.
std::string ContainerName(const std::string& AContainer) {
    std::string name = LowerCaseText(AContainer);
    if (!name.empty() && name[0] == '.') name.erase(0, 1);
    return name;
}

// Big-endian bytes of AValue, ABytes of them.
void PutBigEndian(std::string& AText, std::uint64_t AValue, int ABytes) {
    // Writes from the highest byte down, so ABytes 4 and AValue 100 append 00 00 00 64; bits above
    // ABytes × 8 are dropped.
    for (int shift = (ABytes - 1) * 8; shift >= 0; shift -= 8) AText.push_back(static_cast<char>((AValue >> shift) & 0xFF));
}

// The remuxing code returns the same text when it is stopped, so PadIntoBand can tell a stop from
// a failure by comparing strings.
constexpr const char* StoppedText = RemuxStoppedText;

// The output copied with a free box of ABoxBytes appended.
std::string AppendFreeBox(const std::string& AFile, const std::string& ATemporary, std::int64_t ABoxBytes,
                          const std::function<bool()>& AStopped) {
    // A box's size counts its own header, so a 1,000-byte box is an 8-byte header followed by 992
    // zero bytes. A size too small for its header is refused before anything is copied.
    const std::string header = FreeBoxHeader(ABoxBytes);
    if (header.empty()) return "a free box cannot be " + std::to_string(ABoxBytes) + " bytes";
    std::error_code error;
    // The original is copied whole, so it stays as it came until the finished copy replaces it.
    std::filesystem::copy_file(AFile, ATemporary, std::filesystem::copy_options::overwrite_existing, error);
    if (error) return error.message();
    std::ofstream out(ATemporary, std::ios::binary | std::ios::app);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    // Zeros, a block at a time.
    const std::vector<char> zeros(1 << 16, 0);
    // The stream state is tested on each block so that a failed write ends the loop; the check
    // after close turns it into an error.
    for (std::int64_t left = ABoxBytes - static_cast<std::int64_t>(header.size()); left > 0 && out;) {
        // A stop leaves the partial copy in place; PadIntoBand removes it.
        if (AStopped && AStopped()) return StoppedText;
        const std::int64_t block = std::min<std::int64_t>(left, static_cast<std::int64_t>(zeros.size()));
        out.write(zeros.data(), static_cast<std::streamsize>(block));
        left -= block;
    }
    out.close();
    return out ? std::string() : "cannot write " + ATemporary;
}

// The output written again with index space reserved so that it comes out at AAim bytes: a first
// writing with a reserve from the shortfall, a second corrected by what the first gave.
std::string RemuxWithReserve(const std::string& AFile, const std::string& ATemporary, const std::string& AMuxer,
                             std::int64_t ABefore, std::int64_t AAim, const std::function<bool()>& AStopped) {
    // The file is taken to grow byte for byte with the reserve, so the first reserve is the whole
    // shortfall.
    std::int64_t reserve = AAim - ABefore;
    // There are at most three writings. The loop also ends when NextReservedSpace gives 0, which
    // happens when a file overshot by more than its reserve.
    for (int writing = 0; writing < 3 && reserve > 0; ++writing) {
        if (reserve > INT32_MAX) return "the padding needed is more than the muxer can reserve";
        if (std::string error = RemuxStreams(AFile, ATemporary, AMuxer, {{"reserve_index_space", std::to_string(reserve)}}, AStopped);
            !error.empty())
            return error;
        const std::int64_t bytes = FileBytes(ATemporary);
        if (bytes == AAim) return {};
        // A reserve of 500,000 that gave 24,499,800 bytes for an aim of 24,500,000 leads to a next
        // reserve of 500,200.
        reserve = NextReservedSpace(reserve, bytes, AAim);
    }
    // Only this path removes the copy itself; the earlier returns leave that to PadIntoBand.
    RemoveFile(ATemporary);
    return "the reserved space did not bring the file to " + std::to_string(AAim) + " bytes";
}

}  // namespace

TPaddingMethod PaddingMethodOf(const std::string& AContainer) {
    static const std::set<std::string> mp4{"mp4", "mov", "3gp", "3g2", "m4v", "ipod", "ismv", "f4v"};
    const std::string name = ContainerName(AContainer);
    // A name not listed here and not in the Matroska branch gets pmNone, and PadIntoBand then
    // returns the file unchanged.
    if (mp4.count(name)) return TPaddingMethod::pmFreeBox;
    if (name == "mkv" || name == "webm" || name == "matroska" || name == "mka") return TPaddingMethod::pmMatroskaVoid;
    return TPaddingMethod::pmNone;
}

std::int64_t PaddedSizeAim(std::int64_t ATargetBytes) {
    // This is halfway between TargetLowerShare of the target and the target itself. With
    // 25,000,000 bytes and a share of 0.96 it is 25,000,000 × 1.96 / 2 = 24,500,000, truncated
    // toward zero.
    return static_cast<std::int64_t>(static_cast<double>(ATargetBytes) * (1 + TargetLowerShare) / 2);
}

std::string FreeBoxHeader(std::int64_t ABoxBytes) {
    std::string header;
    if (ABoxBytes < 8) return header;
    // A size above the largest 32-bit value switches to the 64-bit form: the 32-bit field holds 1,
    // and the header grows to 16 bytes.
    const bool large = ABoxBytes > 0xFFFFFFFFLL;
    PutBigEndian(header, large ? 1 : static_cast<std::uint64_t>(ABoxBytes), 4);
    header += "free";
    if (large) PutBigEndian(header, static_cast<std::uint64_t>(ABoxBytes), 8);
    return header;
}

std::int64_t NextReservedSpace(std::int64_t AReserved, std::int64_t AResultBytes, std::int64_t AAimBytes) {
    const std::int64_t next = AReserved + (AAimBytes - AResultBytes);
    // The result is clamped at zero, because a negative reserve cannot shrink the file; zero ends
    // RemuxWithReserve's loop.
    return next > 0 ? next : 0;
}

std::int64_t FileBytes(const std::string& AFileName) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(AFileName, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

void RemoveFile(const std::string& AFileName) {
    std::error_code error;
    // The error_code overload keeps a missing file from throwing, and its outcome is ignored.
    std::filesystem::remove(AFileName, error);
}

TPaddingResult PadIntoBand(const std::string& AFile, const std::string& AContainer, std::int64_t ATargetBytes,
                           const std::function<bool()>& AStopped) {
    TPaddingResult result;
    // After starts equal to Before, so every early return reports Padded() as false.
    result.Before = result.After = FileBytes(AFile);
    const TPaddingMethod method = PaddingMethodOf(AContainer);
    const std::int64_t aim = PaddedSizeAim(ATargetBytes);
    // A container without padding, an unreadable size, or a file already at or above the aim is
    // returned with no error.
    if (method == TPaddingMethod::pmNone || result.Before < 0 || result.Before >= aim) return result;

    // The process id in the name keeps copies made by different processes apart.
    const std::string temporary = TemporaryOutputName(AFile, std::to_string(::getpid()) + "-padded");
    const std::string container = ContainerName(AContainer);
    std::string error = method == TPaddingMethod::pmFreeBox
                            ? AppendFreeBox(AFile, temporary, aim - result.Before, AStopped)
                            : RemuxWithReserve(AFile, temporary, container == "webm" ? "webm" : "matroska",
                                               result.Before, aim, AStopped);
    const std::int64_t padded = error.empty() ? FileBytes(temporary) : -1;
    // Both methods must land exactly on the aim; any other size counts as a failure.
    if (error.empty() && padded != aim) error = "the padded file came out at " + std::to_string(padded) + " bytes";
    if (error.empty()) {
        std::error_code failure;
        // The copy takes the original's permissions before replacing it, so the rename does not
        // change who may read the output.
        std::filesystem::permissions(temporary, std::filesystem::status(AFile).permissions(), failure);
        std::filesystem::rename(temporary, AFile, failure);
        if (failure) error = failure.message();
    }
    if (!error.empty()) {
        RemoveFile(temporary);
        // Stopped and Error exclude each other: a stop leaves Error empty.
        result.Stopped = error == StoppedText;
        if (!result.Stopped) result.Error = error;
        return result;
    }
    result.After = padded;
    return result;
}

}  // namespace vidorra
