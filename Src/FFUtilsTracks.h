// Which audio and subtitle tracks of a source an output keeps, and as what. One rule for the task
// engine (which creates the output's streams from it), the conversion building (which writes a
// line in the events log for every track left out), the Tracks window and vidorra-cli.
//
// The rule: every audio track chosen is encoded with the output's audio settings; containers
// that hold one audio track, and outputs without a picture, keep the default track of those
// chosen (else the first). A text subtitle stays in its own codec where the container carries
// it, otherwise it becomes the container's text codec (mov_text in MP4/MOV/3GP, WebVTT in WebM,
// ASS in Matroska); bitmap subtitles (DVD, Blu-ray, DVB) are copied into Matroska only. What a
// container cannot carry is left out with the reason. One subtitle track may be drawn into the
// picture instead of being kept as a track. A merged output does not take a choice: each segment
// gives its first audio track.
//
// Subtitle files beside a film are tracks of the job too: they follow the source's own subtitle
// tracks in the numbering (a film with two subtitle tracks and one file has subtitle track 3 from
// the file), and the task opens each as an input of its own after the source. Each audio and
// subtitle track may be delayed (milliseconds, positive: later): sound is padded with silence or
// cut at its start, subtitles are shown later or earlier.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vidorra {

// The tracks of one kind that a job asks for.
struct TTrackSet {
    bool All = true;           // every track of the kind
    std::vector<int> Numbers;  // when not All: the tracks, numbered from 1 among the source's tracks of the kind

    bool Contains(int ANumber) const;
    bool operator==(const TTrackSet&) const = default;
};
// "all", "none" (no track) or the numbers joined with commas ("1,3").
std::string TrackSetText(const TTrackSet& ASet);
// The text form back; std::invalid_argument for any other text (numbers start at 1).
TTrackSet ParseTrackSet(const std::string& AText);

// A track's delay in milliseconds: from -10,000 to +10,000; positive plays it later.
inline constexpr int MaxTrackDelay = 10000;
// Delays by track number (numbered as TTrackSet numbers them); a track not named has none.
using TTrackDelays = std::map<int, int>;
// "1:250,3:-100" (track:milliseconds, zero delays left out); "" for none.
std::string TrackDelaysText(const TTrackDelays& ADelays);
// The text form back (also "TRACK:MS" alone); std::invalid_argument for any other text, a track
// below 1 or a delay outside the range.
TTrackDelays ParseTrackDelays(const std::string& AText);

// A job's choice of tracks. The default keeps everything the output container carries.
struct TTrackChoice {
    TTrackSet Audio;
    TTrackSet Subtitles;
    int BurnSubtitle = 0;  // the subtitle track drawn into the picture, from 1; 0 = none
    TTrackDelays AudioDelays;
    TTrackDelays SubtitleDelays;

    bool operator==(const TTrackChoice&) const = default;
};

// A subtitle file beside a film that a job takes as a subtitle track.
struct TSubtitleFile {
    std::string Path;
    std::string Language;      // ISO 639-2 ("eng", "fre"); "" when the name does not say
    std::string CharacterSet;  // the file's character set when it is not UTF-8 ("CP1252"); "" for UTF-8
    std::string Codec;         // the codec's short name as probed: "subrip", "ass", "webvtt", "hdmv_pgs_subtitle"

    bool operator==(const TSubtitleFile&) const = default;
};

// One audio or subtitle track of a source.
struct TSourceTrack {
    int StreamIndex = -1;
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;  // audio or subtitle
    int Number = 0;                           // from 1 among the source's tracks of its type
    AVCodecID CodecId = AV_CODEC_ID_NONE;
    std::string CodecName;  // the codec's short name: "aac", "subrip", "dvd_subtitle"
    std::string Language;   // the "language" tag; empty when the file does not say
    std::string Title;      // the "title" tag
    int Channels = 0;       // audio
    bool Default = false;   // played or shown unless the viewer chooses another
    bool Bitmap = false;    // a subtitle drawn as pictures (DVD, Blu-ray, DVB)
    // A subtitle file's track: the task's input it is read from (0: the source itself), the
    // file's name without its folder, and its character set when not UTF-8.
    int File = 0;
    std::string FileName;
    std::string CharacterSet;
};

// The audio and subtitle tracks of an opened file, in stream order.
std::vector<TSourceTrack> SourceTracks(const AVFormatContext* AContext);
// ATracks followed by one subtitle track per file, numbered after the source's subtitle tracks;
// the first file is input 1 of the task.
std::vector<TSourceTrack> WithSubtitleFiles(std::vector<TSourceTrack> ATracks, const std::vector<TSubtitleFile>& AFiles);
// The file's subtitle track as the task sees it after opening it as input AFile (whose first
// subtitle stream is the track): ANumber among the job's subtitle tracks.
TSourceTrack SubtitleFileTrack(const TSubtitleFile& AFile, int AInput, int ANumber);
// "audio track 2 (fra, aac, "Français")", "subtitle track 1 (eng, subrip)", "subtitle track 3
// (eng, subrip, from film.en.srt)".
std::string TrackName(const TSourceTrack& ATrack);
// One line of a track list: "audio 1: eng, aac, 2 channels, "Français", default",
// "subtitle 3: deu, dvd_subtitle (pictures)"; "?" stands for an unknown language.
std::string TrackDescription(const TSourceTrack& ATrack);

enum class TTrackKeeping { tkEncode, tkCopy, tkLeftOut };
// How an output keeps one track.
struct TTrackCarriage {
    TTrackKeeping Keeping = TTrackKeeping::tkLeftOut;
    std::string Codec;   // tkEncode: the encoder's name (empty: the output's own audio encoder); tkCopy: the source's codec
    std::string Reason;  // tkLeftOut: why, as the events log says it
};

// How an output of AFormat keeps subtitle track ATrack. A text track read in another character
// set than UTF-8 is always encoded (decoding converts it; a copy would carry the bytes as they are).
TTrackCarriage SubtitleCarriage(const AVOutputFormat* AFormat, const TSourceTrack& ATrack);
// Whether an output of AFormat holds several audio tracks (one without a picture never does).
bool HoldsSeveralAudioTracks(const AVOutputFormat* AFormat, bool AHasPicture);

struct TPlannedTrack {
    TSourceTrack Track;
    TTrackCarriage Carriage;
    int Delay = 0;  // milliseconds, as the choice gives it
};

// What an output keeps of a source's tracks for a choice.
struct TTrackPlan {
    std::vector<TPlannedTrack> Audio;      // the audio tracks kept, in source order
    std::vector<TPlannedTrack> Subtitles;  // the subtitle tracks kept, in source order
    std::vector<TPlannedTrack> LeftOut;    // chosen but not kept, with the reason
    std::optional<TSourceTrack> Burned;    // the subtitle track drawn into the picture
    int BurnedDelay = 0;                   // its delay, milliseconds
    std::string BurnProblem;               // why a track asked to be drawn is not
};

// How an output of AFormat keeps audio track ATrack. Encoded with the output's audio settings,
// unless the output copies its sound (ACopy): then copied where the container carries the codec,
// else encoded into the container's usual audio codec (Reason says why, for the events log), and
// left out when the libraries have no encoder for that.
TTrackCarriage AudioCarriage(const AVOutputFormat* AFormat, const TSourceTrack& ATrack, bool ACopy);

// AHasPicture: the output has a video stream. The track drawn into the picture is not kept as a
// subtitle track as well. Numbers the source does not have are passed over. AAudioCopy: the output
// copies its sound (AudioCarriage); a subtitle track it converts then has the reason too.
TTrackPlan PlanTracks(const AVOutputFormat* AFormat, bool AHasPicture, const std::vector<TSourceTrack>& ATracks,
                      const TTrackChoice& AChoice, bool AAudioCopy = false);

// Why an output makes nothing of its inputs when they give it neither a picture nor sound it
// converts (a file of subtitles alone, as streaming services cut them; a picture for a sound
// format): what the files hold and what the format converts. "Nothing to convert in "subs.mp4":
// it holds only a subtitle track (mov_text). The format converts picture and sound, and its
// container keeps no subtitles alone." AInputs and ANames in order (the names as given);
// APicture, ASound: whether the output's format converts each. A data track is named by its
// codec, or its tag when the libraries do not read it ("stpp: TTML subtitles").
std::string NothingToConvertText(const std::vector<const AVFormatContext*>& AInputs,
                                 const std::vector<std::string>& ANames, bool APicture, bool ASound);

// The events log's line for a track left out: "Subtitle track 3 (fra, dvd_subtitle) is left out:
// mp4 files cannot carry bitmap subtitles (Matroska files can)".
std::string LeftOutText(const TPlannedTrack& ATrack);
// The events log's line for a track a copying output converts: "Audio track 1 (pcm_s16le) is
// converted: mp4 files cannot carry pcm_s16le, so it becomes aac".
std::string ConvertedText(const TPlannedTrack& ATrack);

}  // namespace vidorra
