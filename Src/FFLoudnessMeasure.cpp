/*
 * Measures loudness by opening the file on its own format context with every stream but the
 * requested audio tracks discarded. It decodes each requested track with its own decoder and
 * pushes frames that fall within the span through a filter graph ending in ebur128. The measure is
 * read from the metadata of the frames the graph emits. Reading stops once every track has passed
 * the span's end or the file ends. Each decoder and graph is then flushed, and the last measure
 * per track is returned, with progress reported about every quarter second of sound.
 */
#include "FFLoudnessMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "FFAudioFilter.h"
#include "FFLoad.h"
#include "FFPtr.h"
#include "FFUtils.h"
#include "FFmpegException.h"
#include "UnicodeProtocol.h"

namespace vidorra {

namespace {

constexpr AVRational MicroSeconds{1, AV_TIME_BASE};
// metadata=1 makes ebur128 attach its measure to the frames it outputs, which is where
// ReadLoudnessMetadata finds it.
constexpr const char* MeterText = "ebur128=peak=true:metadata=1";
constexpr std::int64_t ReportEvery = 250000;  // microseconds of sound between progress reports

// AValue is left untouched when the key is missing or its value does not start with a number; a
// number followed by other text is accepted.
bool ReadNumber(const AVDictionary* AMetadata, const char* AKey, double& AValue) {
    const AVDictionaryEntry* entry = av::av_dict_get(AMetadata, AKey, nullptr, 0);
    if (!entry || !entry->value) return false;
    char* end = nullptr;
    const double value = std::strtod(entry->value, &end);
    if (end == entry->value) return false;
    AValue = value;
    return true;
}

// One track in measure: its decoder and its meter.
struct TTrackMeter {
    int StreamIndex = -1;
    std::string Filter;
    TCodecContextPtr Decoder;
    TAudioFilter Meter;
    TLoudnessMeasure Measure;
    // Set by the first frame at or past the span's end; after that, the track's packets are no
    // longer decoded.
    bool Ended = false;
};

}  // namespace

// Only the integrated value is required; when range or true peak are absent, AMeasure keeps its
// earlier values for them.
bool ReadLoudnessMetadata(const AVDictionary* AMetadata, TLoudnessMeasure& AMeasure) {
    double integrated = 0;
    if (!ReadNumber(AMetadata, "lavfi.r128.I", integrated)) return false;
    AMeasure.Integrated = integrated;
    ReadNumber(AMetadata, "lavfi.r128.LRA", AMeasure.Range);
    double peak = 0;
    if (ReadNumber(AMetadata, "lavfi.r128.true_peak", peak)) {
        // The value is linear with three decimals: the true peak lies below the next step.
        constexpr double Step = 0.0005;
        // The clamp keeps a zero peak at -140 dB instead of minus infinity. A peak of 0.5 gives
        // about -6.02 dB with an uncertainty of about 0.0087 dB.
        AMeasure.TruePeak = 20.0 * std::log10(std::max(peak, 1e-7));
        AMeasure.PeakUncertainty = 20.0 * std::log10(std::max(peak, 1e-7) + Step) - AMeasure.TruePeak;
    }
    return true;
}

std::vector<TLoudnessMeasure> MeasureLoudness(const std::string& AUrl, const AVInputFormat* AFormat,
                                              const std::vector<TLoudnessTrackRequest>& ATracks,
                                              const TLoudnessSpan& ASpan, const TLoudnessProgress& AProgress) {
    // Allocated before opening, so the interrupt callback is already in force during the open and
    // the probe.
    AVFormatContext* opened = av::avformat_alloc_context();
    if (!opened) throw FFmpegException("Loudness measure: out of memory");
    // A stop ends a blocking read at once, for a caller that registered its interrupt.
    opened->interrupt_callback = SharedInterruptCallback();
    if (const int rc = OpenInputContext(&opened, FileNameForLibrary(AUrl), AFormat, nullptr); rc < 0)
        throw FFmpegException(ErrorText("Loudness measure: " + AUrl, rc));
    TInputContextPtr input(opened);
    if (const int rc = av::avformat_find_stream_info(opened, nullptr); rc < 0)
        throw FFmpegException(ErrorText("Loudness measure: " + AUrl, rc));

    std::vector<std::unique_ptr<TTrackMeter>> meters;
    // All streams are discarded first so the demuxer drops packets nobody asked for; each
    // requested track is re-enabled below.
    for (unsigned i = 0; i < opened->nb_streams; ++i) opened->streams[i]->discard = AVDISCARD_ALL;
    for (const TLoudnessTrackRequest& request : ATracks) {
        auto meter = std::make_unique<TTrackMeter>();
        meter->StreamIndex = request.StreamIndex;
        meter->Filter = request.Filter;
        // A bad index or a non-audio stream throws; meters already built are freed by their
        // unique_ptrs.
        if (request.StreamIndex < 0 || request.StreamIndex >= static_cast<int>(opened->nb_streams) ||
            opened->streams[request.StreamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            throw FFmpegException(FormatText("Loudness measure: stream %d of \"%s\" is no sound track", request.StreamIndex,
                                             AUrl.c_str()));
        AVStream* st = opened->streams[request.StreamIndex];
        st->discard = AVDISCARD_DEFAULT;
        const AVCodec* codec = av::avcodec_find_decoder(st->codecpar->codec_id);
        meter->Decoder.reset(codec ? av::avcodec_alloc_context3(codec) : nullptr);
        if (!meter->Decoder || av::avcodec_parameters_to_context(meter->Decoder.get(), st->codecpar) < 0 ||
            av::avcodec_open2(meter->Decoder.get(), codec, nullptr) < 0)
            throw FFmpegException(FormatText("Loudness measure: the sound of stream %d of \"%s\" cannot be decoded",
                                             request.StreamIndex, AUrl.c_str()));
        meter->Decoder->pkt_timebase = st->time_base;
        meters.push_back(std::move(meter));
    }

    // Positions are measured from the file's start_time, so the span is relative to the file's own
    // start.
    const std::int64_t origin = opened->start_time != AV_NOPTS_VALUE ? opened->start_time : 0;
    const std::int64_t start = ASpan.Start != AV_NOPTS_VALUE ? ASpan.Start : 0;
    // The end is exclusive, and INT64_MAX when no length is given.
    const std::int64_t end = ASpan.Length != AV_NOPTS_VALUE ? start + ASpan.Length : INT64_MAX;
    std::int64_t total = ASpan.Length;
    // A 60 s duration with a 10 s start gives 50 s; an unknown duration gives -1.
    if (total == AV_NOPTS_VALUE) total = opened->duration > 0 ? std::max<std::int64_t>(opened->duration - start, 0) : -1;
    // The seek result is not checked, and min_ts INT64_MIN lets it land early; frames before the
    // start are dropped in receive either way.
    if (start > 0) av::avformat_seek_file(opened, -1, INT64_MIN, origin + start, origin + start, 0);

    TFramePtr decoded = MakeFrame();
    TFramePtr measured = MakeFrame();
    TPacketPtr packet = MakePacket();
    if (!decoded || !measured || !packet) throw FFmpegException("Loudness measure: out of memory");
    std::int64_t position = 0;
    // Starting one period below zero allows a first report at position 0.
    std::int64_t reported = -ReportEvery;

    // Each frame pulled overwrites the track's Measure, so the one on the last frame pulled is
    // what remains.
    auto drain = [&](TTrackMeter& AMeter) {
        int rc = 0;
        while ((rc = AMeter.Meter.Pull(measured.get())) == 0) {
            ReadLoudnessMetadata(measured->metadata, AMeter.Measure);
            av::av_frame_unref(measured.get());
        }
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) throw FFmpegException("Loudness measure: " + AMeter.Meter.LastErrMsg());
    };
    // The decoder's blocks within the stretch go to the meter.
    auto receive = [&](TTrackMeter& AMeter) {
        const AVRational tb = opened->streams[AMeter.StreamIndex]->time_base;
        while (av::avcodec_receive_frame(AMeter.Decoder.get(), decoded.get()) == 0) {
            AVFrame* frame = decoded.get();
            const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                         ? av::av_rescale_q(frame->best_effort_timestamp, tb, MicroSeconds) - origin
                                         : AV_NOPTS_VALUE;
            // Frames without a timestamp are treated as inside the span.
            const bool inside = pts == AV_NOPTS_VALUE || (pts >= start && pts < end);
            if (inside && !AMeter.Ended) {
                // Progress is the furthest point any track has reached, relative to the span's
                // start.
                if (pts != AV_NOPTS_VALUE) position = std::max(position, pts - start);
                frame->pts = pts;
                if (!AMeter.Meter.Configured() || !AMeter.Meter.Accepts(frame)) {
                    // A first block, or one whose format changed: a meter for it (a change starts
                    // the measure over, as it rarely happens in the middle of a track).
                    const std::string text = AMeter.Filter.empty() ? MeterText : AMeter.Filter + "," + MeterText;
                    if (AMeter.Meter.Configure(text, frame) < 0)
                        throw FFmpegException("Loudness measure: " + AMeter.Meter.LastErrMsg());
                }
                if (AMeter.Meter.Push(frame) < 0) throw FFmpegException("Loudness measure: " + AMeter.Meter.LastErrMsg());
                drain(AMeter);
            }
            // Checked after the frame is handled, so the frame at the end is not measured,
            // matching the exclusive end.
            if (pts != AV_NOPTS_VALUE && pts >= end) AMeter.Ended = true;
            av::av_frame_unref(frame);
        }
    };

    for (;;) {
        // With no tracks requested, all_of is true at once, so nothing is read and the result is
        // empty.
        if (std::all_of(meters.begin(), meters.end(), [](const auto& AMeter) { return AMeter->Ended; })) break;
        const int rc = av::av_read_frame(opened, packet.get());
        // End of file and read errors both simply end reading.
        if (rc < 0) break;
        for (auto& meter : meters) {
            if (meter->StreamIndex != packet->stream_index || meter->Ended) continue;
            // A packet that does not decode is passed over, as the conversion passes it over.
            if (av::avcodec_send_packet(meter->Decoder.get(), packet.get()) >= 0) receive(*meter);
        }
        av::av_packet_unref(packet.get());
        // A report is made when the position has advanced at least ReportEvery since the last one.
        if (AProgress && position - reported >= ReportEvery) {
            reported = position;
            if (!AProgress(position, total)) throw FFmpegException("Loudness measure stopped");
        }
    }
    std::vector<TLoudnessMeasure> result;
    for (auto& meter : meters) {
        // Cleared so that frames still buffered in the decoder within the span are measured during
        // the flush.
        meter->Ended = false;
        // The null packet puts the decoder into draining, and receive then takes its remaining
        // frames.
        av::avcodec_send_packet(meter->Decoder.get(), nullptr);
        receive(*meter);
        // A track that never produced a frame has no graph; its Measure stays at its default.
        if (meter->Meter.Configured()) {
            // The null push flushes the graph so ebur128 emits its final frames before the drain.
            if (meter->Meter.Push(nullptr) < 0) throw FFmpegException("Loudness measure: " + meter->Meter.LastErrMsg());
            drain(*meter);
        }
        result.push_back(meter->Measure);
    }
    // The final report gives the full total, or the position when the total is unknown; a stop at
    // this point still throws after everything has been measured.
    if (AProgress && !AProgress(total > 0 ? total : position, total)) throw FFmpegException("Loudness measure stopped");
    return result;
}

}  // namespace vidorra
