// The track choice of an output ("atracks", "stracks", "burnsub"): which of the first input's
// audio and subtitle tracks become streams of the output and as what (the rule is
// FFUtilsTracks.h's), their default flags, and the subtitle track drawn into the picture (text by
// the filter library's "subtitles" filter after the video chain, bitmaps decoded beside the
// pictures and blended into them before the chain). The subtitle files opened beside the source
// ("subfile") add their subtitle streams after the source's own, and each track takes its delay
// ("adelays", "sdelays").
#include <algorithm>

#include "FFLoad.h"
#include "FFUtils.h"
#include "FFmpeg.h"

namespace vidorra {

TTrackPlan TCustomFFmpeg::PlanOutputTracks(const AVOutputFormat* AFormat, bool AHasPicture, bool AAudio,
                                           bool ASubtitles) {
    TTrackChoice choice;
    choice.Audio = AAudio ? ParseTrackSet(Faudio_tracks) : TTrackSet{false, {}};
    choice.Subtitles = ASubtitles ? ParseTrackSet(Fsubtitle_tracks) : TTrackSet{false, {}};
    choice.BurnSubtitle = Fburn_subtitle;
    choice.AudioDelays = ParseTrackDelays(Faudio_delays);
    choice.SubtitleDelays = ParseTrackDelays(Fsubtitle_delays);
    std::vector<TSourceTrack> tracks = SourceTracks(Finput_files[0].get());
    // A subtitle file's first subtitle stream is the job's track (source's count + its number):
    // a file that did not open leaves its number unused, and the others keep theirs.
    const int subtitles = static_cast<int>(std::count_if(tracks.begin(), tracks.end(), [](const TSourceTrack& ATrack) {
        return ATrack.Type == AVMEDIA_TYPE_SUBTITLE;
    }));
    for (size_t f = 1; f < Finput_files.size() && f < Finput_files_subfile.size(); ++f) {
        if (Finput_files_subfile[f] <= 0) continue;
        for (TSourceTrack track : SourceTracks(Finput_files[f].get())) {
            if (track.Type != AVMEDIA_TYPE_SUBTITLE) continue;
            track.Number = subtitles + Finput_files_subfile[f];
            track.File = static_cast<int>(f);
            track.FileName = FInputFileNames[f].substr(FInputFileNames[f].find_last_of('/') + 1);
            track.CharacterSet = Finput_files_charenc[f];
            track.Default = false;
            tracks.push_back(std::move(track));
            break;
        }
    }
    TTrackPlan plan = PlanTracks(AFormat, AHasPicture, tracks, choice, Faudio_stream_copy);
    for (const TPlannedTrack& track : plan.LeftOut) Log(TLogLevel::llInfo, "%s", LeftOutText(track).c_str());
    for (const auto* kept : {&plan.Audio, &plan.Subtitles})
        for (const TPlannedTrack& track : *kept)
            if (!track.Carriage.Reason.empty()) Log(TLogLevel::llInfo, "%s", ConvertedText(track).c_str());
    if (!plan.BurnProblem.empty()) Log(TLogLevel::llWarning, "No subtitles drawn: %s", plan.BurnProblem.c_str());
    return plan;
}

void TCustomFFmpeg::AddPlannedStreams(int AFileIndex, AVMediaType AType, const std::vector<TPlannedTrack>& ATracks) {
    // Every audio track takes the output's audio settings: what creating a stream uses up of them
    // is given again to each one. A subtitle track is copied or encoded as the plan says.
    const std::string audioCodec = Faudio_codec_name;
    const bool audioCopy = Faudio_stream_copy;
    const std::vector<TBitstreamFilterSpec> audioFilters = Faudio_bitstream_filters;
    for (const TPlannedTrack& planned : ATracks) {
        if (AType == AVMEDIA_TYPE_AUDIO) {
            // A copying output encodes the tracks its container cannot carry (AudioCarriage).
            const bool encodes = audioCopy && planned.Carriage.Keeping == TTrackKeeping::tkEncode;
            Faudio_codec_name = encodes ? planned.Carriage.Codec : audioCodec;
            Faudio_stream_copy = audioCopy && !encodes;
            Faudio_bitstream_filters = audioFilters;
        } else {
            Fsubtitle_stream_copy = planned.Carriage.Keeping == TTrackKeeping::tkCopy;
            Fsubtitle_codec_name = Fsubtitle_stream_copy ? std::string() : planned.Carriage.Codec;
        }
        NewStream(AFileIndex, AType);
        TAVOutputStream& ost = *Foutput_streams_for_file[AFileIndex].back();
        ost.planned_source = planned.Track.StreamIndex;
        ost.planned_file = planned.Track.File;
        ost.delay = static_cast<std::int64_t>(planned.Delay) * 1000;
        if (planned.Delay != 0) Log(TLogLevel::llInfo, "%s delayed by %d ms", TrackName(planned.Track).c_str(), planned.Delay);
    }
    if (ATracks.empty()) ConsumeStreamSettings(AType);
}

void TCustomFFmpeg::SetupBurnedSubtitle(const TTrackPlan& APlan) {
    FBurnFilter.clear();
    FBurnStream = -1;
    FBurnFile = 0;
    FBurnDelay = 0;
    if (!APlan.Burned) return;
    const TSourceTrack& track = *APlan.Burned;
    const std::int64_t delay = static_cast<std::int64_t>(APlan.BurnedDelay) * 1000;
    if (track.Bitmap) {
        FBurnStream = track.StreamIndex;
        FBurnFile = track.File;
        FBurnDelay = delay;
    } else {
        // The filter reads the file's subtitles itself, at the file's own times: the pictures are
        // shown to it at those times, less the delay.
        const AVFormatContext* input = Finput_files[static_cast<size_t>(track.File)].get();
        int ordinal = 0;
        for (int i = 0; i < track.StreamIndex; ++i)
            if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) ++ordinal;
        FBurnFilter = SubtitlesFilterText(FInputFileNames[static_cast<size_t>(track.File)], ordinal,
                                          -Finput_files_ts_offset[static_cast<size_t>(track.File)] - delay,
                                          track.CharacterSet);
    }
    Log(TLogLevel::llInfo, "Drawn into the picture: %s", TrackName(track).c_str());
}

void TCustomFFmpeg::MarkDefaultTracks() {
    // The tracks keep their source's flags; when none of the audio tracks kept was the default
    // one, the first becomes it (players otherwise pick one by a rule of their own).
    if (!FPlannedTracks) return;
    for (size_t f = 0; f < Foutput_streams_for_file.size(); ++f) {
        if (!Foutput_files[f].Owner) continue;
        std::vector<AVStream*> audio;
        for (const auto& ost : Foutput_streams_for_file[f])
            if (ost->planned_source >= 0 && ost->st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) audio.push_back(ost->st);
        const bool marked = std::any_of(audio.begin(), audio.end(),
                                        [](const AVStream* AStream) { return AStream->disposition & AV_DISPOSITION_DEFAULT; });
        if (!marked && !audio.empty()) audio.front()->disposition |= AV_DISPOSITION_DEFAULT;
    }
}

void TCustomFFmpeg::PrepareBurnedSubtitleInput() {
    FSubtitleBurner.reset();
    if (FBurnStream < 0 || FBurnFile >= static_cast<int>(FInputFileTable.size()) ||
        FBurnStream >= FInputFileTable[static_cast<size_t>(FBurnFile)].nb_streams)
        return;
    const bool encodesPicture = std::any_of(FOutputStreams.begin(), FOutputStreams.end(), [](const TAVOutputStream* AOst) {
        return AOst->encoding_needed && AOst->Encoder()->codec_type == AVMEDIA_TYPE_VIDEO;
    });
    if (!encodesPicture) {
        Log(TLogLevel::llWarning, "No subtitles drawn: the picture is copied, not encoded");
        return;
    }
    // The subtitle stream is read and decoded beside the pictures it is drawn into.
    TAVInputStream& ist = *FInputStreams[static_cast<size_t>(FInputFileTable[static_cast<size_t>(FBurnFile)].ist_index + FBurnStream)];
    ist.discard = 0;
    ist.decoding_needed = true;
    FSubtitleBurner = std::make_unique<TSubtitleBurner>();
}

}  // namespace vidorra
