/*
 * Works out which source tracks a job's conversion keeps. ProbeSourceTracks opens the source with
 * a decoder and lists its tracks, and ProbeJobTracks adds the job's subtitle files to that list.
 * JobTrackPlan passes the tracks, the job's own track choice and the output format guessed from
 * the format's options to PlanTracks, and TrackNotes turns the plan into readable lines. Requests
 * given as text ("all", "first", "none", "eng,fra") are read by ParseTrackRequest and matched
 * against the tracks by ResolveTrackRequest, which treats bibliographic and terminology codes as
 * the same language.
 */
#include "TrackChoice.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <stdexcept>

#include "Catalogue.h"
#include "CatalogueText.h"
#include "FFDecode.h"
#include "FFLoadEntryPoints.h"
#include "FFmpegOptionText.h"
#include "KeepAsIs.h"

namespace vidorra {

namespace {

// Byte-wise lower-casing through unsigned char, so that codes compare in lower case.
std::string Lower(std::string AText) {
    for (char& c : AText) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return AText;
}

// The languages with two ISO 639-2 codes: the bibliographic code, then the terminology code.
const char* const TwoCodes[][2] = {{"alb", "sqi"}, {"arm", "hye"}, {"baq", "eus"}, {"bur", "mya"}, {"chi", "zho"},
                                   {"cze", "ces"}, {"dut", "nld"}, {"fre", "fra"}, {"geo", "kat"}, {"ger", "deu"},
                                   {"gre", "ell"}, {"ice", "isl"}, {"mac", "mkd"}, {"mao", "mri"}, {"may", "msa"},
                                   {"per", "fas"}, {"rum", "ron"}, {"slo", "slk"}, {"tib", "bod"}, {"wel", "cym"}};

// Maps a bibliographic code to its terminology twin ("fre" to "fra", "GER" to "deu"). Any other
// text comes back lower-cased, so "fra" and "eng" stay as they are.
std::string TerminologyCode(const std::string& ACode) {
    const std::string code = Lower(ACode);
    for (const auto& pair : TwoCodes)
        if (code == pair[0]) return pair[1];
    return code;
}

// Splits at every comma and trims nothing, so there is always at least one part. "" gives [""],
// and "eng,,fra" gives "eng", "" and "fra".
std::vector<std::string> SplitCommas(const std::string& AText) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = AText.find(',', from)) != std::string::npos; from = at + 1)
        parts.push_back(AText.substr(from, at - from));
    parts.push_back(AText.substr(from));
    return parts;
}

// Joins with ", " for the notes, so {"eng", "fra"} gives "eng, fra".
std::string LanguageList(const std::vector<std::string>& ALanguages) {
    std::string text;
    for (const std::string& language : ALanguages) text += (text.empty() ? "" : ", ") + language;
    return text;
}

}  // namespace

std::optional<std::vector<TSourceTrack>> ProbeSourceTracks(const std::string& APath, TCustomDecoder& ADecoder,
                                                           std::string& AError) {
    bool loaded = false;
    try {
        loaded = ADecoder.LoadFile(APath);
        if (!loaded) AError = ADecoder.LastErrMsg();
    } catch (const std::exception& e) {  // the decoder's libraries are missing
        AError = e.what();
    }
    // On failure AError holds the decoder's message or the exception text.
    if (!loaded) return std::nullopt;
    // The tracks are listed from the open file before it is closed.
    std::vector<TSourceTrack> tracks = SourceTracks(ADecoder.FileHandle());
    ADecoder.CloseFile();
    return tracks;
}

std::optional<std::vector<TSourceTrack>> ProbeJobTracks(const TVideoFile& AJob, TCustomDecoder& ADecoder,
                                                        std::string& AError) {
    std::optional<std::vector<TSourceTrack>> tracks = ProbeSourceTracks(AJob.Source, ADecoder, AError);
    // Subtitle files are added only when the source itself opened. Otherwise the empty result and
    // AError pass through unchanged.
    if (tracks) tracks = WithSubtitleFiles(std::move(*tracks), AJob.SubtitleFiles);
    return tracks;
}

const AVOutputFormat* OutputFormatOf(const TFormat& AFormat) {
    // An "f" option with a value in the format's extra parameters names the container directly and
    // wins over the extension.
    for (const TOptionLine& line : ParseOptionText(AFormat.ExtraParam))
        if (line.Name == "f" && !line.Value.empty()) return av::av_guess_format(line.Value.c_str(), nullptr, nullptr);
    // Otherwise a made-up file name such as "output.mp4" lets libavformat guess the format from
    // the extension. The result is null when nothing matches.
    const std::string name = "output" + AFormat.FormatExt;
    return av::av_guess_format(nullptr, name.c_str(), nullptr);
}

bool FormatHasPicture(const TFormat& AFormat) {
    // Only an IsAudioFormat text that reads as the integer 1 means sound only. Any other text,
    // empty included, counts as a format with a picture.
    return !IsIntegerText(AFormat.IsAudioFormat) || TextToInt(AFormat.IsAudioFormat) != 1;
}

TTrackPlan JobTrackPlan(const TVideoFile& AJob, const TFormat& AFormat, const std::vector<TSourceTrack>& ATracks) {
    // The last argument tells PlanTracks whether the audio codec is the copy codec.
    return PlanTracks(OutputFormatOf(AFormat), FormatHasPicture(AFormat), ATracks, AJob.Tracks,
                      AFormat.AudioCodecName == CopyCodecName);
}

std::vector<std::string> TrackNotes(const TVideoFile& AJob, const TFormat& AFormat, const std::vector<TSourceTrack>& ATracks) {
    const TTrackPlan plan = JobTrackPlan(AJob, AFormat, ATracks);
    std::vector<std::string> notes;
    // Each note starts with the source's file name. Left-out tracks come first, then kept audio
    // and subtitle tracks whose carriage has a reason, then a burn problem.
    for (const TPlannedTrack& track : plan.LeftOut) notes.push_back(AJob.SourceTitleExt + ": " + LeftOutText(track));
    for (const auto* kept : {&plan.Audio, &plan.Subtitles})
        for (const TPlannedTrack& track : *kept)
            if (!track.Carriage.Reason.empty()) notes.push_back(AJob.SourceTitleExt + ": " + ConvertedText(track));
    if (!plan.BurnProblem.empty()) notes.push_back(AJob.SourceTitleExt + ": no subtitles drawn: " + plan.BurnProblem);
    return notes;
}

void ApplyTrackChoice(const TTrackChoice& AChoice, TOutputOptions& AOutput) {
    // Track lists and delays are stored as text in the output options, and BurnSubtitle is copied
    // as it is.
    AOutput.AudioTracks = TrackSetText(AChoice.Audio);
    AOutput.SubtitleTracks = TrackSetText(AChoice.Subtitles);
    AOutput.BurnSubtitle = AChoice.BurnSubtitle;
    AOutput.AudioDelays = TrackDelaysText(AChoice.AudioDelays);
    AOutput.SubtitleDelays = TrackDelaysText(AChoice.SubtitleDelays);
}

TTrackRequest ParseTrackRequest(const std::string& AText, AVMediaType AType) {
    const bool audio = AType == AVMEDIA_TYPE_AUDIO;
    TTrackRequest request;
    // Exactly "all", case-sensitive, gives a default-constructed request.
    if (AText == "all") return request;
    // The special word depends on the type: audio accepts "first" and subtitles "none". The other
    // type's word falls through to the language path and is refused there because it is not three
    // letters.
    if (AText == (audio ? "first" : "none")) {
        request.Kind = audio ? TTrackRequest::TKind::trFirst : TTrackRequest::TKind::trNone;
        return request;
    }
    request.Kind = TTrackRequest::TKind::trLanguages;
    for (const std::string& item : SplitCommas(AText)) {
        // Every item must be exactly three letters, so "en", "eng " or an empty item between
        // commas throws.
        const bool letters = item.size() == 3 && std::all_of(item.begin(), item.end(), [](char c) {
                                 return std::isalpha(static_cast<unsigned char>(c)) != 0;
                             });
        if (!letters)
            throw std::invalid_argument("invalid " + std::string(audio ? "audio" : "subtitle") + " tracks \"" + AText +
                                        "\": use all, " + (audio ? "first" : "none") +
                                        " or three-letter language codes joined by commas (eng,fra)");
        // Stored lower-cased, so "ENG" asks for "eng".
        request.Languages.push_back(Lower(item));
    }
    return request;
}

TTrackSet ResolveTrackRequest(const TTrackRequest& ARequest, const std::vector<TSourceTrack>& ATracks, AVMediaType AType,
                              std::string& ANote) {
    using TKind = TTrackRequest::TKind;
    ANote.clear();
    // Only tracks of the requested type are considered, in source order.
    std::vector<const TSourceTrack*> tracks;
    for (const TSourceTrack& track : ATracks)
        if (track.Type == AType) tracks.push_back(&track);
    TTrackSet set{false, {}};
    switch (ARequest.Kind) {
        // trAll returns a value-initialised set rather than the empty one built above.
        case TKind::trAll: return TTrackSet{};
        case TKind::trNone: return set;
        case TKind::trFirst:
            // The first track of the type in source order, or no number when the source has no
            // such track.
            if (!tracks.empty()) set.Numbers.push_back(tracks.front()->Number);
            return set;
        case TKind::trLanguages: break;
    }
    // The result follows the source order, not the order of the requested languages. A track that
    // matches two codes ("fre,fra") is added once.
    for (const TSourceTrack* track : tracks)
        for (const std::string& language : ARequest.Languages)
            if (SameLanguage(track->Language, language) && !set.Contains(track->Number)) set.Numbers.push_back(track->Number);
    // A source without a track of this type gives an empty set and no note.
    if (!set.Numbers.empty() || tracks.empty()) return set;
    const std::string asked = LanguageList(ARequest.Languages);
    // Subtitles requested in an absent language are dropped with a note. Audio is never left empty
    // while the source has any audio track.
    if (AType != AVMEDIA_TYPE_AUDIO) {
        ANote = "no subtitle track in " + asked + ": none kept";
        return set;
    }
    // The source's default audio track is kept, or else the first, and the note names it.
    const auto kept = std::find_if(tracks.begin(), tracks.end(), [](const TSourceTrack* ATrack) { return ATrack->Default; });
    const TSourceTrack* keep = kept != tracks.end() ? *kept : tracks.front();
    set.Numbers.push_back(keep->Number);
    ANote = "no audio track in " + asked + ": " + TrackName(*keep) + " kept";
    return set;
}

bool SameLanguage(const std::string& A, const std::string& B) {
    // An empty track language never matches, and "fre" matches "fra" or "FRE" through
    // TerminologyCode.
    return !A.empty() && TerminologyCode(A) == TerminologyCode(B);
}

}  // namespace vidorra
