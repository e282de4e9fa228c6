// What a job's choice of tracks (TTrackChoice; the rule itself is Src/FFUtilsTracks.h) means for
// its source and its format, shared by the conversion building, the Tracks window and vidorra-cli:
// the source's tracks probed, the option record's fields, the events log's lines for the tracks
// the format's container leaves out, and the --audio and --subtitles lists of the command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "FFEncoderOptions.h"
#include "FFUtilsTracks.h"
#include "VideoFile.h"

namespace vidorra {

class TCustomDecoder;
struct TFormat;

// The audio and subtitle tracks of APath, probed with ADecoder (whose file is closed again);
// nothing when the file does not open (AError then says why).
std::optional<std::vector<TSourceTrack>> ProbeSourceTracks(const std::string& APath, TCustomDecoder& ADecoder,
                                                           std::string& AError);

// The job's tracks: its source's (ProbeSourceTracks) followed by its subtitle files' (which are
// not opened again: the job keeps what they hold).
std::optional<std::vector<TSourceTrack>> ProbeJobTracks(const TVideoFile& AJob, TCustomDecoder& ADecoder,
                                                        std::string& AError);

// The output container a format writes: the "f=" of its extra parameters, else the one its
// extension names; null when the libraries know neither.
const AVOutputFormat* OutputFormatOf(const TFormat& AFormat);
// Whether the format's outputs have a picture (it is not an audio format).
bool FormatHasPicture(const TFormat& AFormat);

// What the job's output keeps of ATracks.
TTrackPlan JobTrackPlan(const TVideoFile& AJob, const TFormat& AFormat, const std::vector<TSourceTrack>& ATracks);
// The events log's lines for the job: one per track left out and one when a track asked to be
// drawn into the picture is not, each naming the source ("a.mkv: Subtitle track 3 ... is left out: ...").
std::vector<std::string> TrackNotes(const TVideoFile& AJob, const TFormat& AFormat, const std::vector<TSourceTrack>& ATracks);

// The record's track fields for the choice (AudioTracks, SubtitleTracks, BurnSubtitle,
// AudioDelays, SubtitleDelays).
void ApplyTrackChoice(const TTrackChoice& AChoice, TOutputOptions& AOutput);

// ---- the command line's lists ----

// --audio all|first|LANG[,LANG...] and --subtitles all|none|LANG[,LANG...]; LANG is a three-letter
// language code (ISO 639-2: eng, fra, deu; the bibliographic forms fre, ger ... too).
struct TTrackRequest {
    enum class TKind { trAll, trNone, trFirst, trLanguages };
    TKind Kind = TKind::trAll;
    std::vector<std::string> Languages;  // lower case
};
// AType audio or subtitle; std::invalid_argument with the reason for a text that is no list.
TTrackRequest ParseTrackRequest(const std::string& AText, AVMediaType AType);
// The tracks of AType among ATracks that the request picks. When no track has one of the
// languages asked for, an audio request keeps the default track (else the first) and a subtitle
// request none; ANote then says so.
TTrackSet ResolveTrackRequest(const TTrackRequest& ARequest, const std::vector<TSourceTrack>& ATracks, AVMediaType AType,
                              std::string& ANote);
// Two language codes name the same language (case ignored; the bibliographic and terminology
// codes of ISO 639-2 are the same language: fre and fra, ger and deu).
bool SameLanguage(const std::string& A, const std::string& B);

}  // namespace vidorra
