/*
 * Builds the widget-free content of the Tracks window and turns the controls' state back into a
 * track choice. TracksView runs the format and choice through PlanTracks, then walks the tracks in
 * the given order: each audio track becomes an audio row, and each other track becomes a subtitle
 * row and a burn item. OutputText finds each track in the plan by stream index. ChoiceOfControls
 * goes the other way, and it reads row i of a list as track number i + 1.
 */
#include "TracksEditing.h"

#include <algorithm>

#include "Catalogue.h"
#include "KeepAsIs.h"
#include "SubtitleFiles.h"
#include "TrackChoice.h"

namespace vidorra {

namespace {

// Matches on StreamIndex, not on the shown Number, and gives nullptr when the list lacks the
// track.
const TPlannedTrack* Find(const std::vector<TPlannedTrack>& APlanned, const TSourceTrack& ATrack) {
    const auto found = std::find_if(APlanned.begin(), APlanned.end(), [&](const TPlannedTrack& APlannedTrack) {
        return APlannedTrack.Track.StreamIndex == ATrack.StreamIndex;
    });
    return found != APlanned.end() ? &*found : nullptr;
}

// What the output makes of a track under the plan.
std::string OutputText(const TTrackPlan& APlan, const TSourceTrack& ATrack, const TFormat& AFormat) {
    // Audio is looked up among the plan's kept audio, and every other type among the kept
    // subtitles.
    const bool audio = ATrack.Type == AVMEDIA_TYPE_AUDIO;
    if (const TPlannedTrack* kept = Find(audio ? APlan.Audio : APlan.Subtitles, ATrack))
        return audio && kept->Carriage.Codec.empty() ? AFormat.AudioCodecName : kept->Carriage.Codec;
    if (const TPlannedTrack* left = Find(APlan.LeftOut, ATrack)) return "left out: " + left->Carriage.Reason;
    if (!audio && APlan.Burned && APlan.Burned->StreamIndex == ATrack.StreamIndex) return BurnedOutput;
    // Empty when the plan neither keeps, leaves out nor burns the track.
    return "";
}

// Zero delays add no entry, and the rest are clamped to ±MaxTrackDelay under number i + 1, so the
// rows {0, 250} give {2: 250}.
TTrackDelays DelaysOfRows(const std::vector<int>& ADelays) {
    TTrackDelays delays;
    for (std::size_t i = 0; i < ADelays.size(); ++i)
        if (ADelays[i] != 0) delays[static_cast<int>(i) + 1] = std::clamp(ADelays[i], -MaxTrackDelay, MaxTrackDelay);
    return delays;
}

int DelayOf(const TTrackDelays& ADelays, int ANumber) {
    const auto found = ADelays.find(ANumber);
    return found != ADelays.end() ? found->second : 0;
}

// Every box checked, or an empty list, gives the default set ("all"). Otherwise the numbers are
// listed, so {on, off, on} gives {1, 3}, and none checked gives an empty list that is not "all".
TTrackSet SetOfChecks(const std::vector<bool>& AChecked) {
    if (std::all_of(AChecked.begin(), AChecked.end(), [](bool AOn) { return AOn; })) return {};
    TTrackSet set{false, {}};
    for (std::size_t i = 0; i < AChecked.size(); ++i)
        if (AChecked[i]) set.Numbers.push_back(static_cast<int>(i) + 1);
    return set;
}

}  // namespace

TTracksView TracksView(const TVideoFile& AJob, const TFormat& AFormat, const std::vector<TSourceTrack>& ATracks,
                       const TTrackChoice& AChoice) {
    TTracksView view;
    view.Heading = AJob.SourceTitleExt + " into \"" + AFormat.Title + "\" (" + AFormat.FormatExt + ")";
    const bool picture = FormatHasPicture(AFormat);
    const TTrackPlan plan =
        PlanTracks(OutputFormatOf(AFormat), picture, ATracks, AChoice, AFormat.AudioCodecName == CopyCodecName);
    // "None" comes first, so burn item k (k ≥ 1) is the k-th subtitle row.
    view.BurnItems.push_back(NoBurnItem);
    for (const TSourceTrack& track : ATracks) {
        const bool audio = track.Type == AVMEDIA_TYPE_AUDIO;
        TTrackRow row;
        row.Number = std::to_string(track.Number);
        row.Language = track.Language;
        row.Codec = track.CodecName;
        row.Channels = audio ? (track.Channels > 0 ? std::to_string(track.Channels) : "") : (track.Bitmap ? "pictures" : "text");
        row.Title = track.Title;
        if (!track.FileName.empty()) row.Title += (row.Title.empty() ? "from " : " from ") + track.FileName;
        row.Delay = DelayOf(audio ? AChoice.AudioDelays : AChoice.SubtitleDelays, track.Number);
        row.Checked = (audio ? AChoice.Audio : AChoice.Subtitles).Contains(track.Number);
        row.Default = track.Default;
        row.Output = OutputText(plan, track, AFormat);
        if (audio) {
            view.Audio.push_back(std::move(row));
            continue;
        }
        // The burned track's row is disabled, because it cannot also be kept as a track.
        row.Enabled = !(plan.Burned && plan.Burned->StreamIndex == track.StreamIndex);
        view.Subtitles.push_back(std::move(row));
        view.BurnItems.push_back(std::to_string(track.Number) + ": " + (track.Language.empty() ? "?" : track.Language) +
                                 ", " + track.CodecName);
    }
    view.BurnEnabled = picture && !AJob.isSourceAudioFormat && !view.Subtitles.empty();
    // BurnSubtitle is used as an index into BurnItems. An out-of-range value keeps 0 ("None"), so
    // a choice of 2 with one subtitle row (two items) shows "None".
    if (AChoice.BurnSubtitle > 0 && AChoice.BurnSubtitle < static_cast<int>(view.BurnItems.size()))
        view.BurnIndex = AChoice.BurnSubtitle;
    return view;
}

TTrackChoice ChoiceOfControls(const std::vector<bool>& AAudioChecked, const std::vector<bool>& ASubtitleChecked,
                              int ABurnIndex, const std::vector<int>& AAudioDelays, const std::vector<int>& ASubtitleDelays) {
    TTrackChoice choice;
    choice.Audio = SetOfChecks(AAudioChecked);
    choice.Subtitles = SetOfChecks(ASubtitleChecked);
    // A combo box with no current item reports -1, which becomes 0 ("None").
    choice.BurnSubtitle = std::max(ABurnIndex, 0);
    choice.AudioDelays = DelaysOfRows(AAudioDelays);
    choice.SubtitleDelays = DelaysOfRows(ASubtitleDelays);
    return choice;
}

// "All" already takes the new track, and a listed set gains it only once; the choice is taken by
// value, so the caller's copy stays as it was.
TTrackChoice WithAddedSubtitle(TTrackChoice AChoice, int ANumber) {
    if (!AChoice.Subtitles.All && !AChoice.Subtitles.Contains(ANumber)) AChoice.Subtitles.Numbers.push_back(ANumber);
    return AChoice;
}

std::string SubtitleFileFilter() {
    std::string patterns;
    // The first pattern gets "*" and each later one " *", so the extensions ".srt" and ".ass" give
    // "*.srt *.ass".
    for (const std::string& extension : SubtitleFileExtensions()) patterns += (patterns.empty() ? "*" : " *") + extension;
    return "Subtitle files (" + patterns + ")";
}

}  // namespace vidorra
