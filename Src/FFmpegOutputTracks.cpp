// The track choice of an output ("atracks", "stracks", "burnsub"): which of the first input's
// audio and subtitle tracks become streams of the output and as what (the rule is
// FFUtilsTracks.h's), their default flags, and the subtitle track drawn into the picture (text by
// the filter library's "subtitles" filter after the video chain, bitmaps decoded beside the
// pictures and blended into them before the chain).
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
    TTrackPlan plan = PlanTracks(AFormat, AHasPicture, SourceTracks(Finput_files[0].get()), choice);
    for (const TPlannedTrack& track : plan.LeftOut) Log(TLogLevel::llInfo, "%s", LeftOutText(track).c_str());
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
            Faudio_codec_name = audioCodec;
            Faudio_stream_copy = audioCopy;
            Faudio_bitstream_filters = audioFilters;
        } else {
            Fsubtitle_stream_copy = planned.Carriage.Keeping == TTrackKeeping::tkCopy;
            Fsubtitle_codec_name = Fsubtitle_stream_copy ? std::string() : planned.Carriage.Codec;
        }
        NewStream(AFileIndex, AType);
        Foutput_streams_for_file[AFileIndex].back()->planned_source = planned.Track.StreamIndex;
    }
    if (ATracks.empty()) ConsumeStreamSettings(AType);
}

void TCustomFFmpeg::SetupBurnedSubtitle(const TTrackPlan& APlan) {
    FBurnFilter.clear();
    FBurnStream = -1;
    if (!APlan.Burned) return;
    const TSourceTrack& track = *APlan.Burned;
    if (track.Bitmap) {
        FBurnStream = track.StreamIndex;
    } else {
        // The filter reads the file's subtitles itself, at the file's own times.
        FBurnFilter = SubtitlesFilterText(FInputFileNames[0], track.Number - 1, -Finput_files_ts_offset[0]);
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
    if (FBurnStream < 0 || FInputFileTable.empty() || FBurnStream >= FInputFileTable[0].nb_streams) return;
    const bool encodesPicture = std::any_of(FOutputStreams.begin(), FOutputStreams.end(), [](const TAVOutputStream* AOst) {
        return AOst->encoding_needed && AOst->Encoder()->codec_type == AVMEDIA_TYPE_VIDEO;
    });
    if (!encodesPicture) {
        Log(TLogLevel::llWarning, "No subtitles drawn: the picture is copied, not encoded");
        return;
    }
    // The subtitle stream is read and decoded beside the pictures it is drawn into.
    TAVInputStream& ist = *FInputStreams[static_cast<size_t>(FInputFileTable[0].ist_index + FBurnStream)];
    ist.discard = 0;
    ist.decoding_needed = true;
    FSubtitleBurner = std::make_unique<TSubtitleBurner>();
}

}  // namespace vidorra
