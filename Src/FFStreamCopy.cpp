/*
 * Opens a source file through the media library to answer three questions that a copy without
 * encoding asks: where the key picture at or before a cut lies, what the first video and audio
 * streams are, and how two such summaries differ, in words. OpenSource is the shared first step
 * and returns an owned context with its stream parameters filled in. The key picture search then
 * seeks in that context and reads packets forward with LastKeyPictureUpTo. Times come in and go
 * out as microseconds from the file's start, converted to and from each stream's time base.
 */
#include "FFStreamCopy.h"

#include <algorithm>

#include "FFLoad.h"
#include "FFPtr.h"
#include "FFUtils.h"
#include "UnicodeProtocol.h"

namespace vidorra {

namespace {

// The library's microsecond time base (AV_TIME_BASE ticks per second), used to rescale between
// microseconds and a stream's time base.
constexpr AVRational MicroSeconds{1, AV_TIME_BASE};

TInputContextPtr OpenSource(const std::string& APath, std::string& AError) {
    // Each entry point is reached through a loaded pointer; a null one means the libraries were
    // not loaded, so nothing can be opened.
    if (!av::avformat_open_input) {
        AError = "the media libraries are not loaded";
        return nullptr;
    }
    AVFormatContext* raw = nullptr;
    if (const int code = OpenInputContext(&raw, FileNameForLibrary(APath), nullptr, nullptr); code < 0) {
        AError = ErrorText(APath, code);
        return nullptr;
    }
    TInputContextPtr input(raw);
    // Probes the streams so that codec parameters such as size, pixel format and sample rate are
    // filled in before anything reads them.
    if (const int code = av::avformat_find_stream_info(input.get(), nullptr); code < 0) {
        AError = ErrorText(APath, code);
        return nullptr;
    }
    return input;
}

// Reads the video stream from where the demuxer stands: the last key picture shown at or before
// ATarget (in the stream's time base), or AV_NOPTS_VALUE when none comes before it.
std::int64_t LastKeyPictureUpTo(AVFormatContext* AInput, int AStream, std::int64_t ATarget) {
    TPacketPtr packet(av::av_packet_alloc());
    if (!packet) return AV_NOPTS_VALUE;
    std::int64_t found = AV_NOPTS_VALUE;
    while (av::av_read_frame(AInput, packet.get()) >= 0) {
        const bool ours = packet->stream_index == AStream;
        // A packet missing one time takes the other, so a stream stamped only with decoding times
        // still counts.
        const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const std::int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        // Only the fields copied above are used below, so the packet is released at once and every
        // continue or break leaves nothing held.
        av::av_packet_unref(packet.get());
        if (!ours || pts == AV_NOPTS_VALUE) continue;
        // Key pictures come in decoding order with growing times: the first one shown after the
        // target, or any picture decoded after it, ends the search.
        if (key && pts > ATarget) break;
        if (key) found = pts;
        // Example: key pictures at 0 and 500 and a target of 700: both keys are taken in turn,
        // then a picture decoded at 720 ends the loop and 500 is returned.
        if (dts > ATarget) break;
    }
    return found;
}

std::string LayoutText(const AVChannelLayout& ALayout) {
    char text[128] = {};
    // A layout the library cannot describe is reported as an empty text, which then compares equal
    // only to another such text.
    if (av::av_channel_layout_describe(&ALayout, text, sizeof(text)) < 0) return {};
    return text;
}

}  // namespace

std::optional<std::int64_t> KeyPictureAtOrBefore(const std::string& APath, std::int64_t ATime, std::string& AError) {
    TInputContextPtr input = OpenSource(APath, AError);
    if (!input) return std::nullopt;
    const int video = av::av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return ATime;
    const AVStream* stream = input->streams[video];
    const std::int64_t fileStart = input->start_time != AV_NOPTS_VALUE ? input->start_time : 0;
    // Example: file start 1400000 us, ATime 10000000 us, time base 1/90000: target = 11400000 *
    // 90000 / 1000000 = 1026000 ticks.
    const std::int64_t target = av::av_rescale_q(ATime + fileStart, MicroSeconds, stream->time_base);
    // From the key picture the demuxer seeks to before the target, else from the file's start.
    std::int64_t found = AV_NOPTS_VALUE;
    if (av::av_seek_frame(input.get(), video, target, AVSEEK_FLAG_BACKWARD) >= 0)
        found = LastKeyPictureUpTo(input.get(), video, target);
    // Stream -1 makes the seek time count in microseconds, which is why fileStart is passed
    // unconverted; this retry runs when the first seek failed or found no key picture.
    if (found == AV_NOPTS_VALUE && av::av_seek_frame(input.get(), -1, fileStart, AVSEEK_FLAG_BACKWARD) >= 0)
        found = LastKeyPictureUpTo(input.get(), video, target);
    if (found == AV_NOPTS_VALUE) {
        AError = APath + ": no key picture before " + std::to_string(ATime) + " us";
        return std::nullopt;
    }
    // Rounded down, so that the cut at this time keeps the key picture itself.
    const std::int64_t time =
        av::av_rescale_q_rnd(found, stream->time_base, MicroSeconds, AV_ROUND_DOWN) - fileStart;
    // A key picture that lies before the file's start time would give a negative offset, so the
    // result is held at 0.
    return std::max<std::int64_t>(time, 0);
}

std::optional<TCopiedStreams> CopiedStreamsOf(const std::string& APath, std::string& AError) {
    TInputContextPtr input = OpenSource(APath, AError);
    if (!input) return std::nullopt;
    TCopiedStreams streams;
    const int video = av::av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video >= 0) {
        const AVCodecParameters* par = input->streams[video]->codecpar;
        streams.HasVideo = true;
        streams.VideoCodec = av::avcodec_get_name(par->codec_id);
        streams.Width = par->width;
        streams.Height = par->height;
        const char* format = av::av_get_pix_fmt_name(static_cast<AVPixelFormat>(par->format));
        // An unknown format value gives no name, which is kept as an empty text.
        streams.PixelFormat = format ? format : "";
    }
    const int audio = av::av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (audio >= 0) {
        const AVCodecParameters* par = input->streams[audio]->codecpar;
        streams.HasAudio = true;
        streams.AudioCodec = av::avcodec_get_name(par->codec_id);
        streams.ChannelLayout = LayoutText(par->ch_layout);
        streams.SampleRate = par->sample_rate;
    }
    return streams;
}

// Presence differences are stated first for each kind; fields are compared only when both sources
// have that kind, so a missing stream yields one part such as "no sound" instead of separate
// codec, layout and rate differences.
std::string StreamDifferences(const TCopiedStreams& ABase, const TCopiedStreams& AOther) {
    std::string text;
    auto add = [&text](const std::string& APart) { text += (text.empty() ? "" : "; ") + APart; };
    auto differ = [&add](const std::string& AWhat, const std::string& AValue, const std::string& ABaseValue) {
        if (AValue != ABaseValue) add(AWhat + " " + AValue + ", not " + ABaseValue);
    };
    auto size = [](const TCopiedStreams& A) { return std::to_string(A.Width) + "x" + std::to_string(A.Height); };
    auto rate = [](const TCopiedStreams& A) { return std::to_string(A.SampleRate) + " Hz"; };
    if (AOther.HasVideo != ABase.HasVideo) add(AOther.HasVideo ? "a picture where the first has none" : "no picture");
    if (AOther.HasVideo && ABase.HasVideo) {
        differ("picture codec", AOther.VideoCodec, ABase.VideoCodec);
        differ("picture size", size(AOther), size(ABase));
        differ("pixel format", AOther.PixelFormat, ABase.PixelFormat);
    }
    if (AOther.HasAudio != ABase.HasAudio) add(AOther.HasAudio ? "sound where the first has none" : "no sound");
    if (AOther.HasAudio && ABase.HasAudio) {
        differ("sound codec", AOther.AudioCodec, ABase.AudioCodec);
        differ("sound layout", AOther.ChannelLayout, ABase.ChannelLayout);
        differ("sound rate", rate(AOther), rate(ABase));
    }
    return text;
}

}  // namespace vidorra
