// What the Tracks window shows without its widgets: a row per audio and per subtitle track of the
// job's source (number, language, codec, channels, title, a check box) with what the job's format
// makes of it under the choice in the window, the list of the "Burn into the picture" box, and
// the choice the window's controls stand for. The rule itself is Src/FFUtilsTracks.h (through
// jobs/TrackChoice.h, which vidorra-cli uses too).
#pragma once

#include <string>
#include <vector>

#include "FFUtilsTracks.h"
#include "VideoFile.h"

namespace vidorra {

struct TFormat;

struct TTrackRow {
    std::string Number;    // "1", "2", ...
    std::string Language;  // "" when the file does not say
    std::string Codec;
    std::string Channels;  // audio: "2"; subtitles: their kind, "text" or "pictures"
    std::string Title;     // the track's title; a subtitle file's track says "from film.en.srt"
    int Delay = 0;         // milliseconds, positive: later
    std::string Output;    // what the output makes of it: "aac", "mov_text", "left out: ...", "drawn into the picture", "" when not kept
    bool Checked = false;
    bool Enabled = true;   // the track drawn into the picture cannot be kept as a track as well
    bool Default = false;
};

struct TTracksView {
    std::string Heading;  // "tracks.mkv into "MP4 H.264 Video" (.mp4)"
    std::vector<TTrackRow> Audio;
    std::vector<TTrackRow> Subtitles;
    std::vector<std::string> BurnItems;  // "None", then one per subtitle track ("1: eng, subrip")
    int BurnIndex = 0;                   // the item of the choice's track (0: none)
    bool BurnEnabled = false;            // the source has subtitles and a picture, and the format a picture
};

inline constexpr const char* TracksCaption = "Tracks";
inline constexpr const char* BurnCaption = "Burn into the picture:";
inline constexpr const char* NoBurnItem = "None";
inline constexpr const char* BurnedOutput = "drawn into the picture";
inline constexpr const char* AddSubtitleFileCaption = "Add subtitle file...";
inline constexpr const char* DelayCaption = "Delay (ms)";

// The window's content for AChoice (the job's own when it opens, then what the controls hold).
TTracksView TracksView(const TVideoFile& AJob, const TFormat& AFormat, const std::vector<TSourceTrack>& ATracks,
                       const TTrackChoice& AChoice);

// The choice the controls stand for: the checked rows of each list (in row order), the item of
// the burn box and each row's delay (none given: no delays). Every row checked keeps the kind's
// default form ("all").
TTrackChoice ChoiceOfControls(const std::vector<bool>& AAudioChecked, const std::vector<bool>& ASubtitleChecked,
                              int ABurnIndex, const std::vector<int>& AAudioDelays = {},
                              const std::vector<int>& ASubtitleDelays = {});

// The choice after a subtitle file was added as subtitle track ANumber: a choice of some subtitle
// tracks takes the new one too (the user added it to have it).
TTrackChoice WithAddedSubtitle(TTrackChoice AChoice, int ANumber);

// The filter of "Add subtitle file...": "Subtitle files (*.srt *.ass ...)".
std::string SubtitleFileFilter();

}  // namespace vidorra
