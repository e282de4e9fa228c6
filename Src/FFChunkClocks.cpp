#include "FFChunkClocks.h"

#include <algorithm>
#include <cmath>

#include "FFLoad.h"
#include "FFPtr.h"
#include "FFVariableRate.h"
#include "UnicodeProtocol.h"

namespace vidorra {

namespace {

constexpr AVRational MicroSeconds{1, AV_TIME_BASE};

// The synchronisation's state: the encoder's clock and the frames encoded, with a picture held
// for a constant rate until the next one tells how many frames it covers.
struct TSyncState {
    TPictureClock Clock;
    bool Held = false;

    void Encode(std::int64_t ACount) {
        Clock.Next += ACount;
        Clock.Count += ACount;
    }
    // The held picture covers the frames up to the first of a picture at ATime.
    void Release(double ATime) {
        if (Held) Encode(ConstantRateCopies(ATime, Clock.Next));
        Held = false;
    }
    void Take(const TPictureTiming& ATiming, double ATime) {
        switch (ATiming.Mode) {
            case TPictureSyncMode::ExactRate:
                Release(ATime);
                Held = true;
                return;
            case TPictureSyncMode::KeptTimes: {
                const TPicturePlace place =
                    KeptTimePlace(ATime, Clock.Next, static_cast<int>(Clock.Count), ATiming.TicksPerFrame);
                if (place.Count == 0) return;
                Clock.Next = place.At;
                Encode(1);
                return;
            }
            case TPictureSyncMode::Passthrough:
                Clock.Next = std::llround(ATime);
                Encode(1);
                return;
            case TPictureSyncMode::Constant:
            case TPictureSyncMode::Variable: {
                const double delta = ATime - static_cast<double>(Clock.Next);
                std::int64_t copies = 1;
                if (delta < -1.1) {
                    copies = 0;
                } else if (ATiming.Mode == TPictureSyncMode::Variable) {
                    if (delta <= -0.6) copies = 0;
                    else if (delta > 0.6) Clock.Next = std::llround(ATime);
                } else if (delta > 1.1) {
                    copies = std::llround(delta);
                }
                Encode(copies);
                return;
            }
        }
    }
};

}  // namespace

std::optional<std::vector<TPictureClock>> SeamClocks(const TPictureTiming& ATiming,
                                                     const std::vector<std::int64_t>& APictureTimes,
                                                     const std::vector<std::int64_t>& ASeams) {
    if (ATiming.EncoderTimeBase.num <= 0 || ATiming.EncoderTimeBase.den <= 0) return std::nullopt;
    const double ticks = av_q2d(ATiming.EncoderTimeBase);
    std::vector<TPictureClock> clocks;
    clocks.reserve(ASeams.size());
    TSyncState state;
    for (const std::int64_t at : APictureTimes) {
        if (ATiming.RecordingTime != INT64_MAX && at >= ATiming.RecordingTime) continue;
        const double time = static_cast<double>(at) / AV_TIME_BASE / ticks;
        // The first picture of a chunk: the chunk before it lets its held picture go up to here.
        while (clocks.size() < ASeams.size() && at >= ASeams[clocks.size()]) {
            if (ATiming.Mode == TPictureSyncMode::ExactRate) state.Release(time);
            clocks.push_back(state.Clock);
        }
        if (state.Clock.Count == 0 && ATiming.Sought && at + ATiming.PictureDuration <= 0) continue;
        state.Take(ATiming, time);
    }
    return clocks;
}

std::optional<std::vector<std::int64_t>> ReadPictureTimes(const TPictureTimesSource& ASource,
                                                          const std::function<bool()>& AStopped) {
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, ASource.FileName, nullptr, nullptr) < 0) return std::nullopt;
    TInputContextPtr input(raw);
    if (av::avformat_find_stream_info(raw, nullptr) < 0) return std::nullopt;
    if (ASource.StreamIndex < 0 || ASource.StreamIndex >= static_cast<int>(raw->nb_streams)) return std::nullopt;
    const AVStream* stream = raw->streams[ASource.StreamIndex];
    const AVRational tb = stream->time_base;
    const bool mayJump = (raw->iformat->flags & AVFMT_TS_DISCONT) != 0;
    for (unsigned i = 0; i < raw->nb_streams; ++i)
        if (static_cast<int>(i) != ASource.StreamIndex) raw->streams[i]->discard = AVDISCARD_ALL;
    if (ASource.SeekTo != AV_NOPTS_VALUE && av::av_seek_frame(raw, -1, ASource.SeekTo, AVSEEK_FLAG_BACKWARD) < 0)
        return std::nullopt;

    // The packet's time as the task's decoder hands it on: moved by the input's offset in the
    // stream's time base, then in microseconds.
    const std::int64_t offset = av::av_rescale_q(ASource.OffsetUs, MicroSeconds, tb);
    // Pictures come in decoding order; one is shown at most this far (in packets) before a later
    // one is decoded, so times past the end are read a little further.
    std::vector<std::int64_t> times;
    std::int64_t lastDts = AV_NOPTS_VALUE;
    int after = 0;
    TPacketPtr packet = MakePacket();
    while (av::av_read_frame(raw, packet.get()) >= 0) {
        const bool taken = packet->stream_index == ASource.StreamIndex;
        const std::int64_t pts = packet->pts;
        const std::int64_t dts = packet->dts;
        av::av_packet_unref(packet.get());
        if (!taken) continue;
        if (AStopped && AStopped()) return std::nullopt;
        if (pts == AV_NOPTS_VALUE) return std::nullopt;
        if (mayJump && dts != AV_NOPTS_VALUE && lastDts != AV_NOPTS_VALUE &&
            std::llabs(av::av_rescale_q(dts - lastDts, tb, MicroSeconds)) > 10 * AV_TIME_BASE)
            return std::nullopt;
        if (dts != AV_NOPTS_VALUE) lastDts = dts;
        const std::int64_t at = av::av_rescale_q(pts + offset, tb, MicroSeconds);
        times.push_back(at);
        if (at >= ASource.UntilUs && ++after > 64) break;
    }
    std::sort(times.begin(), times.end());
    if (std::adjacent_find(times.begin(), times.end()) != times.end()) return std::nullopt;
    return times;
}

}  // namespace vidorra
