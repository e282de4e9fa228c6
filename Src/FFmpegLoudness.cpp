// Even loudness of a conversion ("loudness"): before the conversion's main loop, on the task's
// worker, every audio track an encoded output stream takes is measured (FFLoudnessMeasure.h,
// the sound only, each input read once more on its own), the gain decided (FFUtilsLoudness.h),
// and a limited track's result measured again until it lands. Each output stream then runs its
// track's filter (EncodeAudio). The sound is measured as the encoder will take it: the filter
// starts by bringing it to the encoder's rate and channel layout (a downmix changes loudness and
// peaks), and the gain and the limiter work on that. In join mode each segment's track is measured
// and brought to the target on its own, so the joined sound is even. A track that an earlier task
// of the same job measured ("loudness_measured": a sized job's further attempt) takes that
// decision and is not read again; every decision is kept for the next task (LoudnessMeasures).
#include <algorithm>
#include <map>

#include "FFLoad.h"
#include "FFLoudnessMeasure.h"
#include "FFmpeg.h"

namespace vidorra {

namespace {

// The conversion into the encoder's rate and layout that comes first ("" when it says neither).
std::string EncoderFormatText(const AVCodecContext* AEnc) {
    if (!AEnc || AEnc->sample_rate <= 0 || AEnc->ch_layout.nb_channels <= 0) return {};
    char layout[128] = "";
    if (AEnc->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        AVChannelLayout fallback{};
        av::av_channel_layout_default(&fallback, AEnc->ch_layout.nb_channels);
        av::av_channel_layout_describe(&fallback, layout, sizeof layout);
        av::av_channel_layout_uninit(&fallback);
    } else if (av::av_channel_layout_describe(&AEnc->ch_layout, layout, sizeof layout) < 0) {
        return {};
    }
    return FormatText("aformat=sample_rates=%d:channel_layouts=%s", AEnc->sample_rate, layout);
}

std::string Joined(const std::string& AFirst, const std::string& ASecond) {
    if (AFirst.empty()) return ASecond;
    if (ASecond.empty()) return AFirst;
    return AFirst + "," + ASecond;
}

std::string BaseName(const std::string& AName) {
    const size_t slash = AName.find_last_of('/');
    return slash == std::string::npos ? AName : AName.substr(slash + 1);
}

}  // namespace

void TCustomFFmpeg::NormaliseLoudness() {
    FLoudnessNotes.clear();
    FLoudnessDecisions.clear();
    if (Floudness_target == 0) return;

    // The input streams (table indexes) to measure, per input file.
    std::map<int, std::vector<int>> wanted;
    for (const TAVOutputStream* ost : FOutputStreams) {
        if (ost->stream_copy || ost->source_index < 0 || ost->st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const TAVInputStream& ist = *FInputStreams[ost->source_index];
        std::vector<int>& streams = wanted[ist.file_index];
        if (std::find(streams.begin(), streams.end(), ost->source_index) == streams.end())
            streams.push_back(ost->source_index);
    }
    if (wanted.empty()) return;

    // The stretch of each input the output takes: from its trim start for the recording length.
    auto spanOf = [this](int AFile) {
        TLoudnessSpan span;
        const std::int64_t sought = AFile < static_cast<int>(Finput_files_start.size()) ? Finput_files_start[AFile] : 0;
        span.Start = sought + Fstart_time;
        if (Frecording_time != INT64_MAX && !FJoinMode) span.Length = Frecording_time;
        return span;
    };
    // The conversion into the encoder's rate and layout that the measure of input stream AIndex
    // goes through, and the rate the gain and the limiter work at.
    auto encoderOf = [this](int AIndex) -> const AVCodecContext* {
        for (const TAVOutputStream* ost : FOutputStreams)
            if (ost->source_index == AIndex && !ost->stream_copy && ost->Encoder()) return ost->Encoder();
        return nullptr;
    };
    auto decisionOf = [&](int AFile, int AIndex) {
        const TLoudnessSpan span = spanOf(AFile);
        TLoudnessDecision decision;
        decision.File = AFile;
        decision.Stream = FInputStreams[AIndex]->index;
        decision.Start = span.Start == AV_NOPTS_VALUE ? TLoudnessDecision::NoSpan : span.Start;
        decision.Length = span.Length == AV_NOPTS_VALUE ? TLoudnessDecision::NoSpan : span.Length;
        decision.Target = Floudness_target;
        decision.Lead = EncoderFormatText(encoderOf(AIndex));
        return decision;
    };
    auto applyDecision = [this](int AIndex, const TLoudnessDecision& ADecision) {
        FLoudnessDecisions.push_back(ADecision);
        for (TAVOutputStream* ost : FOutputStreams)
            if (ost->source_index == AIndex && !ost->stream_copy) ost->loudness_text = ADecision.Filter;
    };
    // Tracks an earlier task of the job measured for the same stretch, target and encoder format
    // (a further attempt of a sized job) take its decision: their sound is not read again.
    for (auto& [file, streams] : wanted) {
        std::vector<int> unmeasured;
        for (const int index : streams) {
            const TLoudnessDecision own = decisionOf(file, index);
            const auto earlier = std::find_if(Floudness_measured.begin(), Floudness_measured.end(),
                                              [&](const TLoudnessDecision& AEarlier) { return AEarlier.SameMeasure(own); });
            if (earlier == Floudness_measured.end()) {
                unmeasured.push_back(index);
                continue;
            }
            applyDecision(index, *earlier);
            Log(TLogLevel::llInfo, "Loudness: \"%s\" stream %d: measured earlier for this job, filter \"%s\"",
                BaseName(FInputFileNames[file]).c_str(), own.Stream, earlier->Filter.c_str());
        }
        streams = unmeasured;
    }
    for (auto it = wanted.begin(); it != wanted.end();) it = it->second.empty() ? wanted.erase(it) : std::next(it);
    if (wanted.empty()) return;

    std::int64_t total = 0;
    for (const auto& [file, streams] : wanted) {
        const TLoudnessSpan span = spanOf(file);
        const AVFormatContext* ic = Finput_files[file].get();
        total += span.Length != AV_NOPTS_VALUE ? span.Length
                                               : std::max<std::int64_t>(ic->duration > 0 ? ic->duration - span.Start : 0, 0);
    }

    FMeasuring = true;
    struct TMeasuringGuard {
        std::atomic<bool>& Flag;
        ~TMeasuringGuard() { Flag = false; }
    } guard{FMeasuring};
    std::int64_t done = 0;        // measured stretches of the files before the current one
    std::int64_t lastReport = 0;  // clock
    int currentFile = 0;
    const TLoudnessProgress progress = [&](std::int64_t APosition, std::int64_t) {
        WaitWhilePaused();
        if (FBroken) return false;
        const std::int64_t now = Clock();
        if (OnProgress && now - lastReport > ReportInterval) {
            lastReport = now;
            OnProgress(this, currentFile, -1, -1, -1.0f, 0.0f, 0, std::min(done + APosition, std::max(total, done + APosition)),
                       total > 0 ? total : -1);
        }
        return true;
    };

    // A stop of the task ends the measuring pass's blocking reads as it ends the task's own.
    TInterruptRegistration registration(this, &TCustomFFmpeg::IsBrokenOrInterruptedProc);
    try {
        for (const auto& [file, streams] : wanted) {
            currentFile = file;
            AVFormatContext* ic = Finput_files[file].get();
            const TLoudnessSpan span = spanOf(file);
            std::vector<TLoudnessTrackRequest> requests;
            std::vector<std::string> lead;  // per track: into the encoder's rate and layout
            std::vector<int> rates;         // the rate the gain and the limiter work at
            for (const int index : streams) {
                const AVCodecContext* enc = encoderOf(index);
                lead.push_back(EncoderFormatText(enc));
                rates.push_back(enc && enc->sample_rate > 0 ? enc->sample_rate : FInputStreams[index]->st->codecpar->sample_rate);
                requests.push_back({FInputStreams[index]->index, lead.back()});
            }
            const std::vector<TLoudnessMeasure> measures = MeasureLoudness(FInputFileNames[file], ic->iformat, requests, span, progress);
            std::vector<TLoudnessPlan> plans;
            for (const TLoudnessMeasure& measure : measures) plans.push_back(PlanLoudness(measure, Floudness_target));

            auto filterOf = [&](size_t ATrack) {
                const std::string own = LoudnessFilterText(plans[ATrack], rates[ATrack]);
                return own.empty() ? std::string() : Joined(lead[ATrack], own);
            };
            // Results that must be seen are measured through their filters, all of a file's at once.
            for (;;) {
                std::vector<size_t> checked;
                std::vector<TLoudnessTrackRequest> checks;
                for (size_t t = 0; t < plans.size(); ++t)
                    if (plans[t].NeedsCheck) {
                        checked.push_back(t);
                        checks.push_back({requests[t].StreamIndex, filterOf(t)});
                    }
                if (checks.empty()) break;
                const std::vector<TLoudnessMeasure> results = MeasureLoudness(FInputFileNames[file], ic->iformat, checks, span, progress);
                for (size_t c = 0; c < checked.size(); ++c)
                    plans[checked[c]] = RefineLoudnessPlan(plans[checked[c]], results[c]);
            }

            // The track's number among the file's sound tracks, as the track options count them.
            for (size_t t = 0; t < streams.size(); ++t) {
                const TAVInputStream& ist = *FInputStreams[streams[t]];
                int number = 0;
                for (unsigned s = 0; s <= static_cast<unsigned>(ist.index) && s < ic->nb_streams; ++s)
                    if (ic->streams[s]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) ++number;
                const std::string track = "\"" + BaseName(FInputFileNames[file]) + "\" sound track " + std::to_string(number);
                const std::string note = LoudnessNoteText(track, measures[t], plans[t]);
                FLoudnessNotes.push_back(note);
                Log(TLogLevel::llInfo, "%s", note.c_str());
                TLoudnessDecision decision = decisionOf(file, streams[t]);
                decision.Filter = filterOf(t);
                applyDecision(streams[t], decision);
            }
            done += span.Length != AV_NOPTS_VALUE ? span.Length
                                                  : std::max<std::int64_t>(ic->duration > 0 ? ic->duration - span.Start : 0, 0);
        }
    } catch (const FFmpegException&) {
        // A stop during the measure ends the task as a stop: the main loop sees it at once.
        if (FBroken) return;
        throw;
    }
}

}  // namespace vidorra
