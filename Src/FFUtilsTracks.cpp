/*
 * Turns an input's audio and subtitle streams into numbered tracks and decides, for a chosen
 * output container, which are copied, encoded or left out and why. SourceTracks numbers audio and
 * subtitle streams in two separate series from 1, and WithSubtitleFiles appends external subtitle
 * files after them. PlanTracks then applies the user's TTrackChoice (read by ParseTrackSet and
 * ParseTrackDelays) through AudioCarriage and SubtitleCarriage, which ask the muxer through
 * avformat_query_codec what it stores. The naming functions build log and error text from the
 * resulting TPlannedTrack entries, and NothingToConvertText explains an input that offers the
 * format nothing.
 */
#include "FFUtilsTracks.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <stdexcept>

#include "FFLoadEntryPoints.h"
#include "FFUtilsStreams.h"

namespace vidorra {

namespace {

// The fallback reads as "these files cannot carry ..." when there is no format or no name.
const char* FormatName(const AVOutputFormat* AFormat) { return AFormat && AFormat->name ? AFormat->name : "these"; }

bool IsMatroska(const AVOutputFormat* AFormat) { return AFormat && std::strcmp(AFormat->name, "matroska") == 0; }

// avformat_query_codec answers 1 for a codec the muxer stores; 0 for one it does not, and an
// error where the muxer keeps no list: that counts as not carried.
bool Carries(const AVOutputFormat* AFormat, AVCodecID ACodec) {
    // No format and AV_CODEC_ID_NONE are never carried.
    return AFormat && ACodec != AV_CODEC_ID_NONE && av::avformat_query_codec(AFormat, ACodec, FF_COMPLIANCE_NORMAL) == 1;
}

int SubtitleProps(AVCodecID ACodec) {
    const AVCodecDescriptor* descriptor = av::avcodec_descriptor_get(ACodec);
    // Only the two subtitle kind bits are kept; an unknown codec gives 0, neither text nor
    // pictures.
    return descriptor ? descriptor->props & (AV_CODEC_PROP_TEXT_SUB | AV_CODEC_PROP_BITMAP_SUB) : 0;
}

std::string Tag(const AVDictionary* ADictionary, const char* AKey) {
    const AVDictionaryEntry* entry = av::av_dict_get(ADictionary, AKey, nullptr, 0);
    return entry && entry->value ? entry->value : "";
}

// Containers that hold one sound track (their muxers refuse a second one, or players play only
// the first): those with a picture, and the sound files, whose muxers also take a cover picture.
bool HoldsOneAudioTrack(const AVOutputFormat* AFormat) {
    // Names are matched exactly against the muxer's short name; a null format matches none.
    static const char* const oneTrack[] = {"flv", "f4v", "dv",  "swf", "gxf", "mp3", "mp2", "adts", "ac3", "eac3",
                                           "flac", "wav", "w64", "aiff", "caf", "au", "amr", "ogg", "oga", "opus", "spx"};
    for (const char* name : oneTrack)
        if (AFormat && std::strcmp(AFormat->name, name) == 0) return true;
    return false;
}

TPlannedTrack LeftOut(const TSourceTrack& ATrack, std::string AReason) {
    return {ATrack, {TTrackKeeping::tkLeftOut, "", std::move(AReason)}};
}

}  // namespace

bool TTrackSet::Contains(int ANumber) const {
    // All accepts any number, whatever Numbers holds.
    return All || std::find(Numbers.begin(), Numbers.end(), ANumber) != Numbers.end();
}

std::string TrackSetText(const TTrackSet& ASet) {
    if (ASet.All) return "all";
    if (ASet.Numbers.empty()) return "none";
    std::string text;
    // The reverse of ParseTrackSet: {2, 5} gives "2,5".
    for (int number : ASet.Numbers) text += (text.empty() ? "" : ",") + std::to_string(number);
    return text;
}

TTrackSet ParseTrackSet(const std::string& AText) {
    if (AText == "all") return {};
    // "all" gives the default set; any other text starts an explicit, empty list with All false,
    // which "none" returns as it is.
    TTrackSet set{false, {}};
    if (AText == "none") return set;
    const std::invalid_argument invalid("invalid track list \"" + AText +
                                        "\": use all, none or track numbers from 1 joined by commas");
    std::size_t from = 0;
    // Running to size() inclusive lets the item after the last comma be read, so empty text, a
    // trailing comma or ",," yields an empty item and is rejected.
    while (from <= AText.size()) {
        std::size_t comma = AText.find(',', from);
        if (comma == std::string::npos) comma = AText.size();
        const std::string item = AText.substr(from, comma - from);
        // At most six digits keeps std::stoi far from int overflow; leading zeros are accepted, so
        // "007" is track 7, while "0" fails the next test.
        if (item.empty() || item.size() > 6 || item.find_first_not_of("0123456789") != std::string::npos) throw invalid;
        const int number = std::stoi(item);
        if (number < 1) throw invalid;
        // Repeats are dropped and the first order kept: "2,1,2" gives {2, 1}.
        if (!set.Contains(number)) set.Numbers.push_back(number);
        from = comma + 1;
    }
    return set;
}

std::string TrackDelaysText(const TTrackDelays& ADelays) {
    std::string text;
    // Zero delays are not written, so a set of only zeros gives empty text, which ParseTrackDelays
    // reads back as no delays.
    for (const auto& [track, delay] : ADelays)
        if (delay != 0) text += (text.empty() ? "" : ",") + std::to_string(track) + ":" + std::to_string(delay);
    return text;
}

TTrackDelays ParseTrackDelays(const std::string& AText) {
    TTrackDelays delays;
    // Unlike a track set, empty text is valid: no track is delayed.
    if (AText.empty()) return delays;
    const std::invalid_argument invalid("invalid track delay \"" + AText + "\": use TRACK:MS with a track number from 1 and " +
                                        "milliseconds from -" + std::to_string(MaxTrackDelay) + " to " +
                                        std::to_string(MaxTrackDelay) + ", joined by commas");
    std::size_t from = 0;
    while (from <= AText.size()) {
        std::size_t comma = AText.find(',', from);
        if (comma == std::string::npos) comma = AText.size();
        const std::string item = AText.substr(from, comma - from);
        const std::size_t colon = item.find(':');
        if (colon == std::string::npos) throw invalid;
        const std::string track = item.substr(0, colon);
        std::string delay = item.substr(colon + 1);
        // One leading '+' is dropped, and a '-' stays for std::stoi: "2:+150" gives 150 ms,
        // "1:-40" gives -40 ms.
        if (!delay.empty() && delay[0] == '+') delay.erase(0, 1);
        const std::string digits = !delay.empty() && delay[0] == '-' ? delay.substr(1) : delay;
        if (track.empty() || track.size() > 6 || track.find_first_not_of("0123456789") != std::string::npos ||
            digits.empty() || digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos)
            throw invalid;
        const int number = std::stoi(track);
        const int milliseconds = std::stoi(delay);
        if (number < 1 || milliseconds < -MaxTrackDelay || milliseconds > MaxTrackDelay) throw invalid;
        // A later item for the same track wins, and a zero removes an earlier delay: "1:100,1:0"
        // gives no delays.
        if (milliseconds != 0) delays[number] = milliseconds;
        else delays.erase(number);
        from = comma + 1;
    }
    return delays;
}

TSourceTrack SubtitleFileTrack(const TSubtitleFile& AFile, int AInput, int ANumber) {
    TSourceTrack track;
    // The file's track is stream 0 of input AInput.
    track.StreamIndex = 0;
    track.Type = AVMEDIA_TYPE_SUBTITLE;
    track.Number = ANumber;
    const AVCodecDescriptor* descriptor = av::avcodec_descriptor_get_by_name(AFile.Codec.c_str());
    // A codec name the libraries do not know leaves AV_CODEC_ID_NONE, which SubtitleCarriage then
    // leaves out as neither text nor pictures.
    track.CodecId = descriptor ? descriptor->id : AV_CODEC_ID_NONE;
    track.CodecName = AFile.Codec;
    track.Language = AFile.Language;
    track.Bitmap = (SubtitleProps(track.CodecId) & AV_CODEC_PROP_BITMAP_SUB) != 0;
    track.File = AInput;
    // Without a '/', find_last_of gives npos and npos + 1 wraps to 0, so the whole path is kept.
    track.FileName = AFile.Path.substr(AFile.Path.find_last_of('/') + 1);
    track.CharacterSet = AFile.CharacterSet;
    return track;
}

std::vector<TSourceTrack> WithSubtitleFiles(std::vector<TSourceTrack> ATracks, const std::vector<TSubtitleFile>& AFiles) {
    // Files are numbered after the source's subtitle tracks and given inputs from 1: with two
    // embedded subtitle tracks the first file becomes track 3 of input 1.
    int number = static_cast<int>(std::count_if(ATracks.begin(), ATracks.end(), [](const TSourceTrack& ATrack) {
        return ATrack.Type == AVMEDIA_TYPE_SUBTITLE;
    }));
    int input = 0;
    for (const TSubtitleFile& file : AFiles) ATracks.push_back(SubtitleFileTrack(file, ++input, ++number));
    return ATracks;
}

std::vector<TSourceTrack> SourceTracks(const AVFormatContext* AContext) {
    std::vector<TSourceTrack> tracks;
    if (!AContext) return tracks;
    int audio = 0;
    int subtitles = 0;
    for (unsigned i = 0; i < AContext->nb_streams; ++i) {
        const AVStream* st = AContext->streams[i];
        const AVCodecParameters* par = st->codecpar;
        // Video and other streams get no number; audio and subtitles count in separate series, so
        // the first subtitle after two sound tracks is still number 1.
        if (par->codec_type != AVMEDIA_TYPE_AUDIO && par->codec_type != AVMEDIA_TYPE_SUBTITLE) continue;
        TSourceTrack track;
        track.StreamIndex = static_cast<int>(i);
        track.Type = par->codec_type;
        track.Number = par->codec_type == AVMEDIA_TYPE_AUDIO ? ++audio : ++subtitles;
        track.CodecId = par->codec_id;
        const char* name = av::avcodec_get_name(par->codec_id);
        track.CodecName = name ? name : "";
        track.Language = Tag(st->metadata, "language");
        // "und" marks an undetermined language and is shown as none.
        if (track.Language == "und") track.Language.clear();
        track.Title = Tag(st->metadata, "title");
        track.Channels = par->ch_layout.nb_channels;
        track.Default = (st->disposition & AV_DISPOSITION_DEFAULT) != 0;
        track.Bitmap = (SubtitleProps(par->codec_id) & AV_CODEC_PROP_BITMAP_SUB) != 0;
        tracks.push_back(std::move(track));
    }
    return tracks;
}

// For example "audio track 2 (eng, aac, "Commentary")"; the text always starts with a lower-case
// "audio" or "subtitle", which ConvertedText and LeftOutText rely on.
std::string TrackName(const TSourceTrack& ATrack) {
    std::string details;
    auto add = [&details](const std::string& AText) {
        if (!AText.empty()) details += (details.empty() ? "" : ", ") + AText;
    };
    add(ATrack.Language);
    add(ATrack.CodecName);
    if (!ATrack.Title.empty()) add("\"" + ATrack.Title + "\"");
    if (!ATrack.FileName.empty()) add("from " + ATrack.FileName);
    const std::string kind = ATrack.Type == AVMEDIA_TYPE_AUDIO ? "audio track " : "subtitle track ";
    return kind + std::to_string(ATrack.Number) + (details.empty() ? "" : " (" + details + ")");
}

std::string TrackDescription(const TSourceTrack& ATrack) {
    const bool audio = ATrack.Type == AVMEDIA_TYPE_AUDIO;
    // For example "audio 1: ?, ac3, 6 channels, default" for a track with no language.
    std::string text = std::string(audio ? "audio " : "subtitle ") + std::to_string(ATrack.Number) + ": " +
                       (ATrack.Language.empty() ? "?" : ATrack.Language) + ", " + ATrack.CodecName;
    if (ATrack.Bitmap) text += " (pictures)";
    if (audio && ATrack.Channels > 0)
        text += ", " + std::to_string(ATrack.Channels) + (ATrack.Channels == 1 ? " channel" : " channels");
    if (!ATrack.Title.empty()) text += ", \"" + ATrack.Title + "\"";
    if (!ATrack.FileName.empty()) text += ", from " + ATrack.FileName;
    if (ATrack.Default) text += ", default";
    return text;
}

TTrackCarriage SubtitleCarriage(const AVOutputFormat* AFormat, const TSourceTrack& ATrack) {
    const std::string container = FormatName(AFormat);
    const int props = SubtitleProps(ATrack.CodecId);
    // Bitmap codecs are never turned into text: they are copied only into Matroska, and only when
    // its muxer stores the codec; otherwise they are left out.
    if (props & AV_CODEC_PROP_BITMAP_SUB) {
        // Pictures stay pictures; players show them from Matroska files only (the MP4 muxer
        // would take DVD subtitles, but hardly a player shows them there).
        if (IsMatroska(AFormat) && Carries(AFormat, ATrack.CodecId))
            return {TTrackKeeping::tkCopy, ATrack.CodecName, ""};
        return {TTrackKeeping::tkLeftOut, "", container + " files cannot carry bitmap subtitles (Matroska files can)"};
    }
    // Past this test the codec is text and decodable, so it can be re-encoded when it cannot be
    // copied.
    if (!(props & AV_CODEC_PROP_TEXT_SUB) || !av::avcodec_find_decoder(ATrack.CodecId))
        return {TTrackKeeping::tkLeftOut, "",
                "its codec (" + ATrack.CodecName + ") can be neither kept in " + container + " files nor converted"};
    if (Carries(AFormat, ATrack.CodecId)) {
        // A track that names a character set is encoded with its own codec instead of copied, when
        // an encoder exists; without one it falls through to the container's codecs below.
        if (ATrack.CharacterSet.empty()) return {TTrackKeeping::tkCopy, ATrack.CodecName, ""};
        const AVCodec* encoder = av::avcodec_find_encoder(ATrack.CodecId);
        if (encoder) return {TTrackKeeping::tkEncode, encoder->name, ""};
    }
    // The container's own text codec: its default one, else the first text codec it stores.
    const AVCodecID candidates[] = {AFormat ? AFormat->subtitle_codec : AV_CODEC_ID_NONE, AV_CODEC_ID_MOV_TEXT,
                                    AV_CODEC_ID_WEBVTT, AV_CODEC_ID_ASS, AV_CODEC_ID_SUBRIP};
    // The container's default comes first and may be AV_CODEC_ID_NONE, which the text test skips;
    // the four fixed codecs follow in the order tried.
    for (const AVCodecID candidate : candidates) {
        if (!(SubtitleProps(candidate) & AV_CODEC_PROP_TEXT_SUB) || !Carries(AFormat, candidate)) continue;
        // The encoder named as the codec (the "ass" encoder, not the older "ssa" of the same id).
        const AVCodec* encoder = av::avcodec_find_encoder_by_name(av::avcodec_get_name(candidate));
        if (!encoder) encoder = av::avcodec_find_encoder(candidate);
        if (encoder) return {TTrackKeeping::tkEncode, encoder->name, ""};
    }
    return {TTrackKeeping::tkLeftOut, "", container + " files cannot carry subtitles"};
}

bool HoldsSeveralAudioTracks(const AVOutputFormat* AFormat, bool AHasPicture) {
    // Several sound tracks are kept only with a picture and in a container not on the one-track
    // list; an output without a picture always holds one.
    return AHasPicture && !HoldsOneAudioTrack(AFormat);
}

namespace {

// Whether the container stores sound of ACodec. MPEG-TS keeps no list the libraries can be asked:
// the codecs its muxer writes with their own stream types are named here.
bool CarriesAudio(const AVOutputFormat* AFormat, AVCodecID ACodec) {
    if (!AFormat || ACodec == AV_CODEC_ID_NONE) return false;
    const int answer = av::avformat_query_codec(AFormat, ACodec, FF_COMPLIANCE_NORMAL);
    // For every muxer but MPEG-TS, and for MPEG-TS when it does answer, only 1 counts; an error
    // from MPEG-TS falls back to the list below.
    if (answer >= 0 || std::strcmp(AFormat->name, "mpegts") != 0) return answer == 1;
    const AVCodecID written[] = {AV_CODEC_ID_MP2, AV_CODEC_ID_MP3, AV_CODEC_ID_AAC, AV_CODEC_ID_AAC_LATM,
                                 AV_CODEC_ID_AC3, AV_CODEC_ID_EAC3, AV_CODEC_ID_DTS, AV_CODEC_ID_TRUEHD,
                                 AV_CODEC_ID_OPUS};
    return std::find(std::begin(written), std::end(written), ACodec) != std::end(written);
}

}  // namespace

TTrackCarriage AudioCarriage(const AVOutputFormat* AFormat, const TSourceTrack& ATrack, bool ACopy) {
    // Without copying the track is always encoded and no codec is named here.
    if (!ACopy) return {TTrackKeeping::tkEncode, "", ""};
    if (CarriesAudio(AFormat, ATrack.CodecId)) return {TTrackKeeping::tkCopy, ATrack.CodecName, ""};
    const std::string container = FormatName(AFormat);
    // A track the container cannot store is encoded to the container's default audio codec,
    // provided the container also stores that codec; otherwise it is left out.
    const AVCodec* encoder = AFormat ? av::avcodec_find_encoder(AFormat->audio_codec) : nullptr;
    if (encoder && CarriesAudio(AFormat, encoder->id))
        return {TTrackKeeping::tkEncode, encoder->name,
                container + " files cannot carry " + ATrack.CodecName + ", so it becomes " + encoder->name};
    return {TTrackKeeping::tkLeftOut, "", container + " files cannot carry " + ATrack.CodecName};
}

TTrackPlan PlanTracks(const AVOutputFormat* AFormat, bool AHasPicture, const std::vector<TSourceTrack>& ATracks,
                      const TTrackChoice& AChoice, bool AAudioCopy) {
    TTrackPlan plan;
    std::vector<const TSourceTrack*> audio;
    for (const TSourceTrack& track : ATracks) {
        if (track.Type == AVMEDIA_TYPE_AUDIO && AChoice.Audio.Contains(track.Number)) audio.push_back(&track);
        // Numbers start at 1, so a BurnSubtitle of 0 or below matches no track.
        if (track.Type == AVMEDIA_TYPE_SUBTITLE && track.Number == AChoice.BurnSubtitle) plan.Burned = track;
    }
    // Only the first problem found is reported; a missing track, an output without a picture and a
    // codec neither text nor bitmap are tested in that order, and the latter two drop the burned
    // track.
    if (AChoice.BurnSubtitle > 0 && !plan.Burned) {
        plan.BurnProblem = "the source has no subtitle track " + std::to_string(AChoice.BurnSubtitle);
    } else if (plan.Burned && !AHasPicture) {
        plan.BurnProblem = TrackName(*plan.Burned) + " cannot be drawn: the output has no picture";
        plan.Burned.reset();
    } else if (plan.Burned && !plan.Burned->Bitmap && !(SubtitleProps(plan.Burned->CodecId) & AV_CODEC_PROP_TEXT_SUB)) {
        plan.BurnProblem = TrackName(*plan.Burned) + " cannot be drawn: its codec is neither text nor pictures";
        plan.Burned.reset();
    }

    // A track kept is copied or encoded as AudioCarriage says; one it leaves out is named.
    auto keepAudio = [&](const TSourceTrack& ATrack) {
        TTrackCarriage carriage = AudioCarriage(AFormat, ATrack, AAudioCopy);
        if (carriage.Keeping == TTrackKeeping::tkLeftOut) plan.LeftOut.push_back({ATrack, std::move(carriage)});
        else plan.Audio.push_back({ATrack, std::move(carriage)});
    };
    // Every chosen track goes through keepAudio when the container holds several, or when at most
    // one was chosen.
    if (HoldsSeveralAudioTracks(AFormat, AHasPicture) || audio.size() <= 1) {
        for (const TSourceTrack* track : audio) keepAudio(*track);
    } else {
        // Otherwise the first chosen track marked default is kept, else the first chosen: with
        // tracks 1 and 2 chosen and 2 the default, 2 is kept and 1 is left out with a reason
        // naming 2.
        const auto kept = std::find_if(audio.begin(), audio.end(), [](const TSourceTrack* ATrack) { return ATrack->Default; });
        const TSourceTrack* keep = kept != audio.end() ? *kept : audio.front();
        const std::string reason = AHasPicture ? std::string(FormatName(AFormat)) + " files hold one audio track"
                                               : "an output without a picture holds one audio track";
        for (const TSourceTrack* track : audio) {
            if (track == keep) keepAudio(*track);
            else plan.LeftOut.push_back(LeftOut(*track, reason + " (" + TrackName(*keep) + " is kept)"));
        }
    }

    for (const TSourceTrack& track : ATracks) {
        if (track.Type != AVMEDIA_TYPE_SUBTITLE || !AChoice.Subtitles.Contains(track.Number)) continue;
        // The burned track is drawn into the picture and not carried as a stream as well.
        if (plan.Burned && plan.Burned->Number == track.Number) continue;
        // A reason is added only when the codec actually changes, so re-encoding into the same
        // codec for a character set gives none.
        TTrackCarriage carriage = SubtitleCarriage(AFormat, track);
        // An output that copies its streams says why a subtitle track is converted.
        if (AAudioCopy && carriage.Keeping == TTrackKeeping::tkEncode && carriage.Codec != track.CodecName)
            carriage.Reason = std::string(FormatName(AFormat)) + " files cannot carry " + track.CodecName +
                              ", so it becomes " + carriage.Codec;
        if (carriage.Keeping == TTrackKeeping::tkLeftOut) plan.LeftOut.push_back({track, std::move(carriage)});
        else plan.Subtitles.push_back({track, std::move(carriage)});
    }
    auto delayOf = [](const TTrackDelays& ADelays, int ANumber) {
        const auto found = ADelays.find(ANumber);
        // Delays are clamped again because TTrackDelays may come from elsewhere than
        // ParseTrackDelays; a track without an entry gets 0.
        return found != ADelays.end() ? std::clamp(found->second, -MaxTrackDelay, MaxTrackDelay) : 0;
    };
    for (TPlannedTrack& track : plan.Audio) track.Delay = delayOf(AChoice.AudioDelays, track.Track.Number);
    for (TPlannedTrack& track : plan.Subtitles) track.Delay = delayOf(AChoice.SubtitleDelays, track.Track.Number);
    if (plan.Burned) plan.BurnedDelay = delayOf(AChoice.SubtitleDelays, plan.Burned->Number);
    return plan;
}

std::string ConvertedText(const TPlannedTrack& ATrack) {
    std::string name = TrackName(ATrack.Track);
    // TrackName always starts with a lower-case letter, so this makes it upper-case.
    if (!name.empty()) name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name + " is converted: " + ATrack.Carriage.Reason;
}

std::string LeftOutText(const TPlannedTrack& ATrack) {
    std::string name = TrackName(ATrack.Track);
    if (!name.empty()) name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name + " is left out: " + ATrack.Carriage.Reason;
}

namespace {

// A stream's codec as a person reads it: its short name, or for a stream the libraries cannot
// decode its tag and what the tag stands for.
std::string StreamCodecText(const AVStream* AStream) {
    const AVCodecParameters* par = AStream->codecpar;
    // A known codec is named by the libraries; only an unknown one falls back to its tag.
    if (par->codec_id != AV_CODEC_ID_NONE) return av::avcodec_get_name(par->codec_id);
    std::string tag;
    // The tag's four bytes are read lowest first and unprintable ones dropped; a zero tag skips
    // the loop and gives "unknown".
    for (int shift = 0; shift < 32 && par->codec_tag; shift += 8) {
        const char c = static_cast<char>((par->codec_tag >> shift) & 0xFF);
        if (c > ' ' && c < 127) tag.push_back(c);
    }
    if (tag == "stpp") return "stpp: TTML subtitles";
    if (tag == "wvtt") return "wvtt: WebVTT subtitles";
    return tag.empty() ? std::string("unknown") : tag;
}

// "a subtitle track (mov_text)", "2 subtitle tracks (mov_text, webvtt)".
std::string CountedTracks(const std::vector<std::string>& ACodecs, const char* AKind) {
    std::string codecs;
    for (const std::string& codec : ACodecs) {
        // A codec already in the text is not named again, while the count still counts every
        // track: three aac tracks give "3 sound tracks (aac)".
        if (codecs.find(codec) != std::string::npos) continue;
        codecs += (codecs.empty() ? "" : ", ") + codec;
    }
    const std::string count = ACodecs.size() == 1 ? std::string("a") : std::to_string(ACodecs.size());
    return count + " " + AKind + (ACodecs.size() == 1 ? "" : "s") + " (" + codecs + ")";
}

}  // namespace

std::string NothingToConvertText(const std::vector<const AVFormatContext*>& AInputs,
                                 const std::vector<std::string>& ANames, bool APicture, bool ASound) {
    std::vector<std::string> pictures, covers, sound, subtitles, data;
    for (const AVFormatContext* input : AInputs) {
        if (!input) continue;
        for (unsigned i = 0; i < input->nb_streams; ++i) {
            const AVStream* st = input->streams[i];
            const std::string codec = StreamCodecText(st);
            switch (st->codecpar->codec_type) {
                // Video splits by the conversion rule: streams IsConversionVideo accepts count as
                // pictures, the rest as covers.
                case AVMEDIA_TYPE_VIDEO: (IsConversionVideo(input, st) ? pictures : covers).push_back(codec); break;
                case AVMEDIA_TYPE_AUDIO: sound.push_back(codec); break;
                case AVMEDIA_TYPE_SUBTITLE: subtitles.push_back(codec); break;
                case AVMEDIA_TYPE_DATA: data.push_back(codec); break;
                default: break;
            }
        }
    }
    std::vector<std::string> parts;
    // One video stream reads "a picture (h264)"; several go through CountedTracks like the other
    // kinds.
    if (!pictures.empty()) parts.push_back(pictures.size() == 1 ? "a picture (" + pictures[0] + ")" : CountedTracks(pictures, "video track"));
    if (!covers.empty()) parts.push_back(CountedTracks(covers, "cover picture"));
    if (!sound.empty()) parts.push_back(CountedTracks(sound, "sound track"));
    if (!subtitles.empty()) parts.push_back(CountedTracks(subtitles, "subtitle track"));
    if (!data.empty()) parts.push_back(CountedTracks(data, "data track"));
    std::string holds;
    // Parts are joined with commas and " and " before the last: "a picture (h264), a sound track
    // (aac) and a subtitle track (mov_text)".
    for (std::size_t i = 0; i < parts.size(); ++i)
        holds += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    // Only one tail is added: "only" when the input has neither picture nor sound, otherwise a
    // note of the missing kind when the format converts just that one kind.
    if (holds.empty()) holds = "no track at all";
    else if (pictures.empty() && sound.empty()) holds = "only " + holds;
    else if (!ASound && APicture && pictures.empty()) holds += ", and no picture";
    else if (!APicture && ASound && sound.empty()) holds += ", and no sound";

    // One file is named by its quoted base name, several by their count.
    const std::string who = ANames.size() == 1 ? "\"" + ANames[0].substr(ANames[0].find_last_of('/') + 1) + "\""
                                               : "the " + std::to_string(ANames.size()) + " files";
    std::string why = APicture && ASound ? "The format converts picture and sound"
                      : ASound           ? "The format converts sound only"
                      : APicture         ? "The format converts the picture only"
                                         : "The format converts neither picture nor sound";
    // Subtitle or data tracks add that the container cannot be filled with them alone.
    if (!subtitles.empty() || !data.empty()) why += ", and its container keeps no subtitles alone";
    return "Nothing to convert in " + who + ": " + (ANames.size() == 1 ? "it holds " : "they hold ") + holds + ". " +
           why + ".";
}

}  // namespace vidorra
