// Fitting a job's output into a chosen file size: which formats can take a size, the video bit
// rate that a size leaves once the sound and the container have taken their share, how an
// attempt that missed is judged and corrected, and sizes as the user writes and reads them.
// Shared by the main window ("Fit into size...") and vidorra-cli (--target-size).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vidorra {

struct TFormat;
struct TSourceTrack;
struct TVideoFile;

// TVideoFile::TargetSize of a job without a target: the format's bit rates apply.
inline constexpr std::int64_t TargetSizeOff = 0;
// Sizes are shown and typed in megabytes of 1,000,000 bytes, as file managers show them.
inline constexpr std::int64_t BytesPerMegabyte = 1000000;
inline constexpr std::int64_t BytesPerKilobyte = 1000;

// An output must come out at most at its target and at least at this share of it.
inline constexpr double TargetLowerShare = 0.96;
// The share of the target a bit rate is planned for: inside that band, with room for the
// encoders' error both ways.
inline constexpr double TargetAimShare = 0.98;
// The least video bit rate (bit/s) a size may leave: below it no encoder makes a picture of it.
inline constexpr int MinimumVideoBitRate = 32000;
// Attempts of one job: the first and at most two corrections (only one of them upwards).
inline constexpr int MaximumSizeAttempts = 3;

// Why a job with this format cannot be fitted into a size (a hint for the disabled command and
// the refusal): an audio format, a video encoder that keeps no bit rate (lossless or fixed-rate
// ones), or sound without a bit rate. Empty when the format can take a size.
std::string TargetSizeRefusal(const TFormat& AFormat);
// The same for a job: also a source without a picture.
std::string TargetSizeRefusal(const TVideoFile& AJob, const TFormat& AFormat);

// Option lines (name=value, "<CRLF>" between) a sized job's encoder is given beside its bit rate,
// empty for most: libx264 may go below the program's usual quantiser floor of 10, so that a
// generous size is spent on simple pictures; libvpx and libaom keep to the rate within 5 %
// (their own margins of 25 % and more let one clip come out a quarter off).
std::string SizedEncoderOptions(const std::string& AVideoCodec);

// One sound track of the output.
struct TSoundTrack {
    std::string Codec;  // encoder name, "aac"
    int BitRate = 0;    // bit/s
    int SampleRate = 0; // samples per second; 0 when not known
};

// What a size is planned from.
struct TSizeRequest {
    std::int64_t TargetBytes = 0;
    std::int64_t Duration = 0;         // microseconds to be converted (the trim range)
    std::string Container;             // the muxer's name or the file extension (".mp4", "vob")
    double FrameRate = 0;              // pictures per second of the output
    std::vector<TSoundTrack> SoundTracks;
    double AimShare = TargetAimShare;  // the share of the target planned for
};

// A size divided between picture, sound and container.
struct TSizeBudget {
    int VideoBitRate = 0;              // bit/s for the picture; 0 when refused
    std::int64_t VideoBytes = 0;
    std::int64_t SoundBytes = 0;
    std::int64_t OverheadBytes = 0;    // the container's share for that duration
    std::string Refusal;               // why the size cannot be met; empty when it can
    bool Fits() const { return Refusal.empty(); }
};

TSizeBudget PlanTargetSize(const TSizeRequest& ARequest);

// The request for a job converted with a format (its own trim range, its sound when the source
// has any, the format's container, frame rate and sound).
TSizeRequest SizeRequestFor(const TVideoFile& AJob, const TFormat& AFormat);
// The same for a source whose tracks are known: every sound track the output keeps of ATracks
// takes the format's sound bit rate, not only the first.
TSizeRequest SizeRequestFor(const TVideoFile& AJob, const TFormat& AFormat, const std::vector<TSourceTrack>& ATracks);

// Bytes a container adds to APayload bytes of APackets packets.
std::int64_t ContainerOverhead(const std::string& AContainer, std::int64_t APayload, double APackets);
// Packets a sound track gives per second (the encoder's frame length at its sample rate).
double SoundPacketsPerSecond(const TSoundTrack& ATrack);

enum class TSizeVerdict { svFits, svOver, svUnder };
// Over the target, under its lower share, or inside the band.
TSizeVerdict JudgeSize(std::int64_t AResultBytes, std::int64_t ATargetBytes);

// The video bit rate of the next attempt: the measured excess (or shortfall) taken off the
// picture's share, on the plan's sound and container estimate, at most halving or doubling the
// rate. 0 when the picture would fall below MinimumVideoBitRate.
int CorrectedVideoBitRate(const TSizeRequest& ARequest, int AUsedBitRate, std::int64_t AResultBytes);

// One attempt: the picture's bit rate it was given and the bytes it came out at.
struct TSizeAttempt {
    int BitRate = 0;
    std::int64_t Bytes = 0;
};
// The picture's bit rate of the attempt after AAttempts (oldest first): after one the corrected
// rate above; after more, the rate at which the line through the two latest results meets the
// planned share (sizes grow with the rate; where they did not, the correction of the latest), at
// most halving or doubling the latest rate. 0 when none is left to try.
int NextVideoBitRate(const TSizeRequest& ARequest, const std::vector<TSizeAttempt>& AAttempts);
// Whether the latest attempt was given a higher rate than the one before and its file grew by
// less than a tenth of the picture bytes that rate added: the encoder then makes no better
// picture of the source at any rate.
bool SpendsNoMore(const TSizeRequest& ARequest, const std::vector<TSizeAttempt>& AAttempts);

// A size as typed on the command line: bytes, or a number with K, M, G (units of 1000, "MB" too)
// or KiB, MiB, GiB (units of 1024), letter case aside ("25M", "7.5MB", "700KiB"). Raises
// std::invalid_argument with a message that says how to write it.
std::int64_t ParseSizeText(const std::string& AText);

// Megabytes with two decimals and " MB": "25.00 MB" (ADecimalPoint between the parts); a size
// under 0.01 MB in kilobytes of 1000 bytes, "1.00 KB", so that it never reads "0.00 MB".
std::string MegabytesText(std::int64_t ABytes, char ADecimalPoint = '.');
// A bit rate in kbit/s, whole: "1834 kbit/s".
std::string KbitRateText(int ABitRate);

}  // namespace vidorra
