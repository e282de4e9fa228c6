/*
 * Decodes the best video or audio stream of a file through the engine's library wrappers and
 * reports each frame with its time in seconds. FlashTimes and ClickTimes turn those frames into
 * the moments the picture turns bright or the sound turns loud. ClickOffsets pairs the two lists
 * by rank.
 */
#include "SyncProbe.h"

#include <cmath>
#include <cstdint>
#include <functional>

#include "../Src/FFmpegEngineTestSupport.h"

namespace vidorra::test {

namespace {

// Decodes the best stream of AType and hands every frame with its time in seconds.
void DecodeStream(const std::string& AFileName, AVMediaType AType, const std::function<void(const AVFrame*, double)>& AOnFrame) {
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFileName), nullptr, nullptr) < 0) return;
    // The raw context is handed to the owning pointer only after opening succeeds.
    TInputContextPtr input(raw);
    if (av::avformat_find_stream_info(input.get(), nullptr) < 0) return;
    const int stream = av::av_find_best_stream(input.get(), AType, -1, -1, nullptr, 0);
    if (stream < 0) return;
    const AVStream* st = input->streams[stream];
    const AVCodec* codec = av::avcodec_find_decoder(st->codecpar->codec_id);
    TCodecContextPtr decoder(av::avcodec_alloc_context3(codec));
    if (av::avcodec_parameters_to_context(decoder.get(), st->codecpar) < 0) return;
    // Sets the packet time base so the decoder's timestamps stay in the stream's time base, which
    // the frame-time conversion below assumes.
    decoder->pkt_timebase = st->time_base;
    if (av::avcodec_open2(decoder.get(), codec, nullptr) < 0) return;
    TPacketPtr packet = MakePacket();
    TFramePtr frame = MakeFrame();
    // Drains every frame the decoder has ready, releasing each before the frame object is reused.
    auto receive = [&] {
        while (av::avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                AOnFrame(frame.get(), static_cast<double>(frame->best_effort_timestamp) * av_q2d(st->time_base));
            av::av_frame_unref(frame.get());
        }
    };
    while (av::av_read_frame(input.get(), packet.get()) >= 0) {
        // Packets of other streams are dropped, and a packet the decoder refuses yields no
        // receive.
        if (packet->stream_index == stream && av::avcodec_send_packet(decoder.get(), packet.get()) >= 0) receive();
        av::av_packet_unref(packet.get());
    }
    // A null packet puts the decoder into draining mode, so the frames it still holds come out in
    // the last receive.
    av::avcodec_send_packet(decoder.get(), nullptr);
    receive();
}

// The sample's value from -1 to 1 (channel 0).
double SampleAt(const AVFrame* AFrame, int AIndex) {
    // The channel count is the stride between channel 0's samples in interleaved formats.
    const int channels = AFrame->ch_layout.nb_channels;
    switch (AFrame->format) {
        // In planar formats plane 0 holds channel 0's samples one after another; in interleaved
        // ones channel 0 is every channels-th value.
        case AV_SAMPLE_FMT_FLTP: return reinterpret_cast<const float*>(AFrame->extended_data[0])[AIndex];
        case AV_SAMPLE_FMT_FLT: return reinterpret_cast<const float*>(AFrame->extended_data[0])[AIndex * channels];
        // Integers are divided by full scale: a 16-bit 16384 gives 0.5.
        case AV_SAMPLE_FMT_S16P: return reinterpret_cast<const std::int16_t*>(AFrame->extended_data[0])[AIndex] / 32768.0;
        case AV_SAMPLE_FMT_S16:
            return reinterpret_cast<const std::int16_t*>(AFrame->extended_data[0])[AIndex * channels] / 32768.0;
        case AV_SAMPLE_FMT_S32P: return reinterpret_cast<const std::int32_t*>(AFrame->extended_data[0])[AIndex] / 2147483648.0;
        case AV_SAMPLE_FMT_S32:
            return reinterpret_cast<const std::int32_t*>(AFrame->extended_data[0])[AIndex * channels] / 2147483648.0;
        // Other sample formats read as silence, so they yield no clicks.
        default: return 0;
    }
}

}  // namespace

std::vector<double> FlashTimes(const std::string& AFileName) {
    std::vector<double> times;
    bool bright = false;
    DecodeStream(AFileName, AVMEDIA_TYPE_VIDEO, [&](const AVFrame* AFrame, double ATime) {
        std::int64_t sum = 0;
        for (int y = 0; y < AFrame->height; ++y)
            for (int x = 0; x < AFrame->width; ++x) sum += AFrame->data[0][y * AFrame->linesize[0] + x];
        // The picture counts as bright when the mean exceeds 128. For a 2×2 frame the sum must
        // pass 512.
        const bool now = sum > static_cast<std::int64_t>(AFrame->width) * AFrame->height * 128;
        // Only a dark-to-bright change records a time; a run of bright frames gives one flash.
        if (now && !bright) times.push_back(ATime);
        bright = now;
    });
    return times;
}

std::vector<double> ClickTimes(const std::string& AFileName) {
    std::vector<double> times;
    // Starts far in the past so the first loud sample always starts a click.
    double lastLoud = -1e9;
    DecodeStream(AFileName, AVMEDIA_TYPE_AUDIO, [&](const AVFrame* AFrame, double ATime) {
        for (int i = 0; i < AFrame->nb_samples; ++i) {
            if (std::fabs(SampleAt(AFrame, i)) <= 0.3) continue;
            // A sample's time is its frame's time plus index over rate: index 480 at 48000 Hz adds
            // 0.01 s.
            const double at = ATime + static_cast<double>(i) / AFrame->sample_rate;
            // lastLoud moves with every loud sample, so a new click needs more than 0.5 s since
            // the last loud sample, not since the click began.
            if (at - lastLoud > 0.5) times.push_back(at);
            lastLoud = at;
        }
    });
    return times;
}

std::vector<double> ClickOffsets(const std::vector<double>& AFlashes, const std::vector<double>& AClicks) {
    std::vector<double> offsets;
    // Counts that differ give an empty result, since ranks could not be paired.
    if (AFlashes.size() != AClicks.size()) return offsets;
    for (std::size_t i = 0; i < AClicks.size(); ++i) offsets.push_back(AClicks[i] - AFlashes[i]);
    return offsets;
}

}  // namespace vidorra::test
