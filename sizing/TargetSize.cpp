/*
 * Plans how a chosen file size is shared between picture, sound and container, and corrects the
 * picture's bit rate when an attempt misses. SizeRequestFor turns a job and a format into a
 * TSizeRequest. PlanTargetSize uses FixedShares and VideoBytesFor to take the sound and the
 * container's measured costs out of the aimed size, and turns what is left into a bit rate. After
 * each encode, JudgeSize places the result against the band, NextVideoBitRate proposes the next
 * rate from one or two attempts, and SpendsNoMore tells when raising the rate no longer grows the
 * file. ParseSizeText, MegabytesText and KbitRateText read and write sizes and rates in the user's
 * terms.
 */
#include "TargetSize.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <set>
#include <stdexcept>

#include "Catalogue.h"
#include "CatalogueText.h"
#include "FFmpegOptionText.h"
#include "KeepAsIs.h"
#include "PictureGeometry.h"
#include "TrackChoice.h"
#include "VideoFile.h"

namespace vidorra {

namespace {

// Video encoders that spend a bit rate they are given and can encode in two passes. The
// lossless and fixed-rate ones (ffv1, huffyuv, prores_ks, dvvideo) and Motion JPEG, which codes
// each picture at a quality of its own, are not among them.
const std::set<std::string>& RateEncoders() {
    static const std::set<std::string> encoders{
        "libx264",   "libx265", "libvpx-vp9", "libvpx", "libaom-av1", "libtheora", "mpeg4",
        "libxvid",   "mpeg1video", "mpeg2video", "h263", "h263p", "flv", "wmv1", "wmv2", "msmpeg4"};
    return encoders;
}

// Sound encoders whose size follows their bit rate (lossless ones have none to plan with).
bool SoundHasBitRate(const std::string& ACodec) { return ACodec != "flac" && ACodec != "alac"; }

// What a container adds: a fixed part (headers, index start), a part per packet (index entries,
// block or chunk headers) and a share of the payload (fixed-size transport packets and packs).
// Measured on files of each kind with known stream sizes; rounded up.
struct TContainerCost {
    // Bytes paid once per file.
    double Fixed;
    // Bytes per picture or per sound packet.
    double PerPacket;
    // A fraction added on top of every payload byte, sound included.
    double PayloadShare;
};

TContainerCost CostOf(const std::string& AContainer) {
    std::string name = LowerCaseText(AContainer);
    if (!name.empty() && name[0] == '.') name.erase(0, 1);
    static const std::set<std::string> mp4{"mp4", "mov", "3gp", "3g2", "m4v", "ipod", "ismv", "f4v"};
    // An MP4 of 4,384 packets adds 1,500 + 14 × 4,384 = 62,876 bytes.
    if (mp4.count(name)) return {1500, 14, 0};
    if (name == "mkv" || name == "webm" || name == "matroska" || name == "mka") return {800, 8, 0};
    if (name == "avi") return {10200, 24.5, 0};
    if (name == "flv") return {500, 18.5, 0};
    if (name == "wmv" || name == "asf" || name == "asf_stream") return {800, 0, 0.027};
    if (name == "ogv" || name == "ogg" || name == "ogm") return {7700, 10.5, 0};
    if (name == "ts" || name == "mpegts") return {1000, 114, 0.0212};
    if (name == "m2ts" || name == "mts") return {1000, 116.5, 0.0430};
    if (name == "mpg" || name == "mpeg" || name == "vcd") return {4300, 18.6, 0};
    if (name == "vob" || name == "svcd" || name == "dvd") return {600, 0, 0.0131};
    return {4000, 30, 0.02};  // a container not measured: a generous guess
}

// The muxer a format's extra parameters name ("f=vob"), else its extension.
std::string ContainerOf(const TFormat& AFormat) {
    // An "f" line with a value wins over the extension, so the muxer it names is the one that is
    // costed.
    for (const TOptionLine& line : ParseOptionText(AFormat.ExtraParam))
        if (line.Name == "f" && !line.Value.empty()) return line.Value;
    return AFormat.FormatExt;
}

double Seconds(std::int64_t AMicroseconds) { return static_cast<double>(AMicroseconds) / 1e6; }

// The parts of a size that do not depend on the picture's bit rate.
struct TFixedShares {
    double Seconds = 0;
    double SoundBytes = 0;
    double Packets = 0;
    TContainerCost Cost{};
};

TFixedShares FixedShares(const TSizeRequest& ARequest) {
    TFixedShares shares;
    shares.Seconds = Seconds(ARequest.Duration);
    shares.Cost = CostOf(ARequest.Container);
    // One packet per picture; each sound track's packets are added in the loop.
    shares.Packets = ARequest.FrameRate * shares.Seconds;
    for (const TSoundTrack& track : ARequest.SoundTracks) {
        // Bit/s divided by 8 gives bytes per second, so 128,000 bit/s over 60 s is 960,000 bytes.
        shares.SoundBytes += track.BitRate / 8.0 * shares.Seconds;
        shares.Packets += SoundPacketsPerSecond(track) * shares.Seconds;
    }
    return shares;
}

// The picture bytes that fill ABytes with the sound and the container's share.
double VideoBytesFor(double ABytes, const TFixedShares& AShares) {
    const TContainerCost& cost = AShares.Cost;
    // Solves size = Fixed + PerPacket × packets + (1 + PayloadShare) × (video + sound) for video.
    // The result is negative when the fixed parts alone exceed ABytes.
    return (ABytes - cost.Fixed - cost.PerPacket * AShares.Packets) / (1 + cost.PayloadShare) - AShares.SoundBytes;
}

}  // namespace

std::string TargetSizeRefusal(const TFormat& AFormat) {
    // The first refusal found is returned, in this order: keep-as-is, sound format, encoder
    // without a bit rate, lossless sound.
    if (KeepsAsIs(AFormat))
        return "\"" + AFormat.Title + "\" keeps the picture and the sound as they are, and a size needs encoding";
    if (TextToInt(AFormat.IsAudioFormat) == 1)
        return "\"" + AFormat.Title + "\" is a sound format: its size follows its bit rate";
    if (!RateEncoders().count(AFormat.VideoCodecName))
        return "the video encoder of \"" + AFormat.Title + "\" (" + AFormat.VideoCodecName +
               ") keeps no bit rate that a size could set";
    if (!SoundHasBitRate(AFormat.AudioCodecName))
        return "the sound of \"" + AFormat.Title + "\" (" + AFormat.AudioCodecName +
               ") is lossless and has no bit rate to plan a size with";
    return {};
}

std::string TargetSizeRefusal(const TVideoFile& AJob, const TFormat& AFormat) {
    if (std::string refusal = TargetSizeRefusal(AFormat); !refusal.empty()) return refusal;
    if (AJob.isSourceAudioFormat) return "\"" + AJob.SourceTitleExt + "\" has no picture whose bit rate a size could set";
    return {};
}

std::string SizedEncoderOptions(const std::string& AVideoCodec) {
    if (AVideoCodec == "libx264") return "qmin=1";  // 0 would be lossless coding
    if (AVideoCodec == "libvpx" || AVideoCodec == "libvpx-vp9" || AVideoCodec == "libaom-av1")
        return "undershoot-pct=5<CRLF>overshoot-pct=5";
    return {};
}

double SoundPacketsPerSecond(const TSoundTrack& ATrack) {
    // An unknown sample rate is taken as 44,100.
    const double rate = ATrack.SampleRate > 0 ? ATrack.SampleRate : 44100;
    const std::string& codec = ATrack.Codec;
    if (codec == "libopus" || codec == "opus") return 50;  // 20 ms frames whatever the input rate
    double samples = 1024;                                 // AAC, Vorbis (on average), PCM blocks
    if (codec == "libmp3lame" || codec == "mp3" || codec == "mp2" || codec == "libtwolame") samples = 1152;
    else if (codec == "ac3" || codec == "eac3") samples = 1536;
    else if (codec == "wmav1" || codec == "wmav2") samples = 2048;
    // AAC at 48,000 Hz gives 48,000 / 1,024 = 46.875 packets a second.
    return rate / samples;
}

std::int64_t ContainerOverhead(const std::string& AContainer, std::int64_t APayload, double APackets) {
    const TContainerCost cost = CostOf(AContainer);
    return static_cast<std::int64_t>(
        std::ceil(cost.Fixed + cost.PerPacket * APackets + cost.PayloadShare * static_cast<double>(APayload)));
}

TSizeBudget PlanTargetSize(const TSizeRequest& ARequest) {
    TSizeBudget budget;
    // A zero target or length would leave no aim, or a division by zero seconds below, so both are
    // refused first.
    if (ARequest.TargetBytes <= 0) {
        budget.Refusal = "no size is set";
        return budget;
    }
    if (ARequest.Duration <= 0) {
        budget.Refusal = "its length is not known, so no bit rate can be planned for it";
        return budget;
    }
    const TFixedShares shares = FixedShares(ARequest);
    // The plan aims at AimShare of the target rather than the target itself, leaving room for the
    // encoder's error either way.
    const double aim = static_cast<double>(ARequest.TargetBytes) * ARequest.AimShare;
    // Take 25,000,000 bytes of MP4, 60 s, 30 fps and one 128,000 bit/s AAC track at 44,100 Hz. The
    // aim is 24,500,000 bytes and the sound takes 960,000. The container takes about 62,876 bytes
    // for 4,384 packets. That leaves about 23,477,124 bytes, about 3,130 kbit/s.
    const double video = VideoBytesFor(aim, shares);
    // Sound bytes are reported even when the size is refused, so the refusal can quote them.
    budget.SoundBytes = static_cast<std::int64_t>(std::llround(shares.SoundBytes));
    if (video <= 0) {
        const std::string sound = MegabytesText(budget.SoundBytes) + " over " + LengthText(ARequest.Duration);
        // The refusal names the cause: sound alone beyond the aim, sound together with the
        // container, or the container alone when there is no sound.
        budget.Refusal = shares.SoundBytes >= aim ? "its sound alone takes " + sound
                         : shares.SoundBytes > 0  ? "its sound (" + sound + ") and the container leave no room for the picture"
                                                  : "the container alone takes more than that";
        return budget;
    }
    const double bitRate = video * 8 / shares.Seconds;
    if (bitRate < MinimumVideoBitRate) {
        budget.Refusal = "it would leave " + KbitRateText(std::max(0, static_cast<int>(bitRate))) +
                         " for the picture over " + LengthText(ARequest.Duration) + ", and a picture needs at least " +
                         KbitRateText(MinimumVideoBitRate);
        return budget;
    }
    // The rate is capped at 2e9 so a huge size over a short length still converts to int.
    budget.VideoBitRate = static_cast<int>(std::min(bitRate, 2.0e9));
    // VideoBytes is truncated while OverheadBytes is rounded up, so the parts need not add up
    // exactly to the aim.
    budget.VideoBytes = static_cast<std::int64_t>(video);
    budget.OverheadBytes = ContainerOverhead(ARequest.Container, budget.VideoBytes + budget.SoundBytes, shares.Packets);
    return budget;
}

TSizeRequest SizeRequestFor(const TVideoFile& AJob, const TFormat& AFormat) {
    TSizeRequest request;
    request.TargetBytes = AJob.TargetSize;
    request.Duration = AJob.TimeEnd - AJob.TimeStart;
    request.Container = ContainerOf(AFormat);
    // The format keeps its frame rate in thousandths, so the text is divided by 1000 before
    // NearestInt.
    request.FrameRate = NearestInt(TextToInt(AFormat.FrameRate) / 1000.0);
    // Sound is planned only when the source has sound and the format names a bit rate. An empty
    // sample rate becomes 0, which SoundPacketsPerSecond treats as 44,100.
    if (AJob.SourceHasAudio && !AFormat.AudioBitRate.empty())
        request.SoundTracks.push_back(
            {AFormat.AudioCodecName, TextToInt(AFormat.AudioBitRate),
             AFormat.SampleRate.empty() ? 0 : TextToInt(AFormat.SampleRate)});
    return request;
}

TSizeRequest SizeRequestFor(const TVideoFile& AJob, const TFormat& AFormat, const std::vector<TSourceTrack>& ATracks) {
    TSizeRequest request = SizeRequestFor(AJob, AFormat);
    if (request.SoundTracks.empty()) return request;
    // Each kept audio track copies the first track's codec and rates. If the plan keeps none, the
    // list empties and no sound is planned.
    request.SoundTracks.resize(JobTrackPlan(AJob, AFormat, ATracks).Audio.size(), request.SoundTracks.front());
    return request;
}

TSizeVerdict JudgeSize(std::int64_t AResultBytes, std::int64_t ATargetBytes) {
    if (AResultBytes > ATargetBytes) return TSizeVerdict::svOver;
    // The comparison is done in double. At a target of 25,000,000, 24,000,000 bytes fits and
    // 23,999,999 is under.
    if (static_cast<double>(AResultBytes) < static_cast<double>(ATargetBytes) * TargetLowerShare)
        return TSizeVerdict::svUnder;
    return TSizeVerdict::svFits;
}

int CorrectedVideoBitRate(const TSizeRequest& ARequest, int AUsedBitRate, std::int64_t AResultBytes) {
    const TFixedShares shares = FixedShares(ARequest);
    // A zero length or rate gives 0, the same answer as when no rate is left to try.
    if (shares.Seconds <= 0 || AUsedBitRate <= 0) return 0;
    // What came out beside the picture, as planned: the sound and the container's share.
    const double plannedVideo = AUsedBitRate / 8.0 * shares.Seconds;
    const TContainerCost& cost = shares.Cost;
    // The payload share is charged on the planned video rather than the measured one, so this
    // estimate matches what the plan assumed.
    const double besides = shares.SoundBytes + cost.Fixed + cost.PerPacket * shares.Packets +
                           cost.PayloadShare * (plannedVideo + shares.SoundBytes);
    // Every byte beyond that estimate is credited to the picture.
    const double measuredVideo = static_cast<double>(AResultBytes) - besides;
    const double wantedVideo = VideoBytesFor(static_cast<double>(ARequest.TargetBytes) * ARequest.AimShare, shares);
    // The rate is scaled by wanted over measured video. Suppose 2,000,000 bit/s gave 26,000,000
    // picture bytes where 23,477,124 were wanted; the rate becomes about 1,805,933. When either
    // amount is not positive, the rate is simply halved.
    double bitRate = measuredVideo > 0 && wantedVideo > 0 ? AUsedBitRate * (wantedVideo / measuredVideo)
                                                          : AUsedBitRate / 2.0;
    // However far off the result was, one step never more than doubles or halves the rate.
    bitRate = std::clamp(bitRate, AUsedBitRate / 2.0, AUsedBitRate * 2.0);
    return bitRate < MinimumVideoBitRate ? 0 : static_cast<int>(bitRate);
}

int NextVideoBitRate(const TSizeRequest& ARequest, const std::vector<TSizeAttempt>& AAttempts) {
    if (AAttempts.empty()) return 0;
    const TSizeAttempt& latest = AAttempts.back();
    if (AAttempts.size() == 1) return CorrectedVideoBitRate(ARequest, latest.BitRate, latest.Bytes);
    const TSizeAttempt& before = AAttempts[AAttempts.size() - 2];
    const double rateStep = static_cast<double>(latest.BitRate) - before.BitRate;
    const double sizeStep = static_cast<double>(latest.Bytes) - static_cast<double>(before.Bytes);
    // A flat or falling line gives no usable slope, so the single-attempt correction is used
    // instead.
    if (rateStep == 0 || sizeStep / rateStep <= 0)
        return CorrectedVideoBitRate(ARequest, latest.BitRate, latest.Bytes);
    const double aim = static_cast<double>(ARequest.TargetBytes) * ARequest.AimShare;
    // The line through the two latest attempts is followed to the aim. Take 2,000,000 bit/s giving
    // 20,000,000 bytes, then 3,000,000 giving 26,000,000, with an aim of 24,500,000. The next rate
    // is 3,000,000 − 1,500,000 × 1,000,000 / 6,000,000 = 2,750,000.
    double bitRate = latest.BitRate + (aim - static_cast<double>(latest.Bytes)) * rateStep / sizeStep;
    bitRate = std::clamp(bitRate, latest.BitRate / 2.0, latest.BitRate * 2.0);
    return bitRate < MinimumVideoBitRate ? 0 : static_cast<int>(bitRate);
}

bool SpendsNoMore(const TSizeRequest& ARequest, const std::vector<TSizeAttempt>& AAttempts) {
    if (AAttempts.size() < 2) return false;
    const TSizeAttempt& latest = AAttempts.back();
    const TSizeAttempt& before = AAttempts[AAttempts.size() - 2];
    // Only a raise can show that the encoder is not spending more, so an equal or lower rate
    // answers false.
    if (latest.BitRate <= before.BitRate) return false;
    // These are the picture bytes the raise should have added. For example, 1,000,000 bit/s more
    // over 60 s is 7,500,000 bytes, so growth under 750,000 bytes answers true.
    const double given = (static_cast<double>(latest.BitRate) - before.BitRate) / 8 * Seconds(ARequest.Duration);
    // Below a tenth the encoder is at its best picture; above it a further attempt still buys
    // quality (a talking head at a large size spends a fifth of a higher rate).
    return static_cast<double>(latest.Bytes - before.Bytes) < given * 0.10;
}

std::int64_t ParseSizeText(const std::string& AText) {
    const std::invalid_argument invalid("invalid size \"" + AText +
                                        "\": use bytes or a number with K, M, G (1000s) or KiB, MiB, GiB (1024s), "
                                        "for example 25M");
    std::size_t at = 0;
    while (at < AText.size() && (std::isdigit(static_cast<unsigned char>(AText[at])) || AText[at] == '.')) ++at;
    const std::string number = AText.substr(0, at);
    // A missing number, a leading or trailing dot, a second dot, or more than 15 characters is
    // refused before stod sees it.
    if (number.empty() || number.front() == '.' || number.back() == '.' ||
        std::count(number.begin(), number.end(), '.') > 1 || number.size() > 15)
        throw invalid;
    std::string unit = LowerCaseText(AText.substr(at));
    // One space may stand between the number and the unit, as in "25 MB".
    if (!unit.empty() && unit.front() == ' ') unit.erase(0, 1);
    double factor = 0;
    if (unit.empty() || unit == "b") factor = 1;
    else if (unit == "k" || unit == "kb") factor = 1e3;
    else if (unit == "m" || unit == "mb") factor = 1e6;
    else if (unit == "g" || unit == "gb") factor = 1e9;
    else if (unit == "kib") factor = 1024.0;
    else if (unit == "mib") factor = 1024.0 * 1024;
    else if (unit == "gib") factor = 1024.0 * 1024 * 1024;
    else throw invalid;
    // The result is floored to whole bytes: "7.5MB" is 7,500,000 and "700KiB" is 716,800.
    const double bytes = std::floor(std::stod(number) * factor);
    // Less than one byte ("0", "0.5") or more than 10^15 is refused with the same message.
    if (bytes < 1 || bytes > 1e15) throw invalid;
    return static_cast<std::int64_t>(bytes);
}

std::string MegabytesText(std::int64_t ABytes, char ADecimalPoint) {
    // Hundredths counted whole, so that neither rounding nor the locale decides the text; a size
    // under 0.01 MB would read "0.00 MB", so it is told in kilobytes.
    const bool small = ABytes > -BytesPerMegabyte / 100 && ABytes < BytesPerMegabyte / 100;
    const std::int64_t unit = small ? BytesPerKilobyte : BytesPerMegabyte;
    const std::int64_t magnitude = ABytes < 0 ? -ABytes : ABytes;
    // Rounds half up in integers. 25,000,000 bytes gives (2,500,000,000 + 500,000) / 1,000,000 =
    // 2,500 hundredths, "25.00 MB". 9,999 bytes is under 10,000, so it gives 1,000 hundredths of a
    // kilobyte, "10.00 KB".
    const std::int64_t hundredths = (magnitude * 100 + unit / 2) / unit;
    // A remainder under 10 gets a leading zero, so 5 hundredths reads ".05".
    return std::string(ABytes < 0 ? "-" : "") + std::to_string(hundredths / 100) + ADecimalPoint +
           (hundredths % 100 < 10 ? "0" : "") + std::to_string(hundredths % 100) + (small ? " KB" : " MB");
}

// Rounds to the nearest kilobit, halves up, so 1,834,500 bit/s reads "1835 kbit/s".
std::string KbitRateText(int ABitRate) { return std::to_string((ABitRate + 500) / 1000) + " kbit/s"; }

}  // namespace vidorra
