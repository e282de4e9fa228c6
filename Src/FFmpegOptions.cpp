/*
 * Turns option records and option texts into the option state's fields and library options, and
 * resets the one-use fields after each engine step. The input phase (ApplyInputOptions) applies
 * the record's option text and then its fields. The output phase (ApplyOutputOptions) first
 * gathers per-stream defaults and option lines into PendingStreamOptions, then applies the target,
 * codecs, presets, the text and the record fields. It leaves the per-stream lines to
 * ApplyStreamOptions, which runs once the output exists. The engine calls the Consume* methods
 * after opening an input, creating a stream or creating an output, so that those settings do not
 * carry over to the next one.
 */
#include "FFmpegOptions.h"

#include <cmath>
#include <ctime>

#include "FFLog.h"
#include "FFmpegException.h"
#include "FFmpegOptionTranslation.h"

namespace vidorra {

// Any type not listed here, ttIgnore included, gives an empty name; ApplyOutputOptions calls this
// only when the type is not ttIgnore.
const char* TargetTypeName(TOptionTargetType AType) {
    switch (AType) {
        case TOptionTargetType::ttVCD: return "vcd";
        case TOptionTargetType::ttSVCD: return "svcd";
        case TOptionTargetType::ttDVD: return "dvd";
        default: return "";
    }
}

// Unlisted norms give "auto", which SetTarget does not match as a norm, so it detects one or falls
// back to its default norm.
const char* NormTypeName(TOptionNormType ANorm) {
    switch (ANorm) {
        case TOptionNormType::ntPAL: return "pal";
        case TOptionNormType::ntNTSC: return "ntsc";
        default: return "auto";
    }
}

// ---- TPendingStreamOptions ----

void TPendingStreamOptions::Clear() {
    FDefaults.clear();
    FLines.clear();
}

// emplace leaves an existing key alone, so the first value given wins. ApplyOutputOptions
// registers the record's fields before the option lines, so a record field beats a line of the
// text.
void TPendingStreamOptions::SetDefaultOnce(const std::string& AName, const std::string& AValue) {
    FDefaults.emplace("def_" + AName, AValue);
}

// The pointer refers into the map and stays valid until Clear; later insertions do not move map
// entries.
const std::string* TPendingStreamOptions::Default(const std::string& AName) const {
    const auto it = FDefaults.find("def_" + AName);
    return it == FDefaults.end() ? nullptr : &it->second;
}

void TPendingStreamOptions::Append(const std::string& AName, const std::string& AValue) {
    FLines.push_back({AName, AValue});
}

// Removes only the first match, so repeated lines of one name are handed out one per call, in the
// order written.
std::optional<std::string> TPendingStreamOptions::TakeLine(const std::string& AName) {
    for (auto it = FLines.begin(); it != FLines.end(); ++it) {
        if (it->Name == AName) {
            // The value is moved out before erase destroys the element.
            std::string value = std::move(it->Value);
            FLines.erase(it);
            return value;
        }
    }
    return std::nullopt;
}

// ---- TFFmpegOptionState ----

TFFmpegOptionState::TFFmpegOptionState() = default;

// This base always raises; only an engine that overrides this can add streams.
void TFFmpegOptionState::NewOutputStream(AVMediaType) {
    throw FFmpegException("At least one output file must be specified");
}

bool TFFmpegOptionState::SetLibraryOption(const std::string& AName, const std::string& AValue) {
    // Only the name is trimmed. One older line may expand into several options, or lose parts that
    // are only warned about.
    const TTranslatedOption translated = TranslateLegacyOption(TrimText(AName), AValue);
    for (const std::string& dropped : translated.Dropped)
        FFLogger().Log(this, TLogLevel::llWarning, "Option %s has no equivalent in this library version; skipped",
                       dropped.c_str());
    // Stops at the first rejected option: options before it stay set, and those after it are not
    // tried.
    for (const auto& [name, value] : translated.Options)
        if (!FOptions.SetDefaultOption(name, value)) return false;
    return true;
}

// The record fields go through here, so a rejected number is only logged and never stops the
// output phase.
void TFFmpegOptionState::SetQuietLibraryOption(const std::string& AName, const std::string& AValue) {
    if (!SetLibraryOption(AName, AValue))
        FFLogger().Log(this, TLogLevel::llWarning, "%s", LastOptionError().c_str());
}

void TFFmpegOptionState::ApplyExtOptions(const std::string& AText, TOptionPhase APhase) {
    // Stream-level names are never applied here: the "new*" lines add streams in
    // ApplyStreamOptions, and "vf"/"vfilters" and the presets are taken from PendingStreamOptions.
    static const char* const streamLevel[] = {"newvideo", "newaudio", "newsubtitle", "apre", "vpre", "spre",
                                              "vfilters", "vf"};
    static const char* const outputOwn[] = {"acodec", "vcodec", "scodec", "s"};
    for (const TOptionLine& line : ParseOptionText(AText)) {
        bool skip = false;
        for (const char* name : streamLevel) skip = skip || line.Name == name;
        // In the output phase, codecs and frame size are also left out, because ApplyOutputOptions
        // sets them from PendingStreamOptions defaults.
        if (APhase == TOptionPhase::opOutput)
            for (const char* name : outputOwn) skip = skip || line.Name == name;
        if (!skip) SetExtOption(line.Name, line.Value);
    }
}

// The text is applied first, so the record's ForceFormat, TimeStart, ProgramID and ChunkStart
// replace the same options set by the text.
void TFFmpegOptionState::ApplyInputOptions(TInputOptions& AOptions, const std::string& AFileName) {
    if (AOptions.FileName.empty()) AOptions.FileName = AFileName;
    ApplyExtOptions(AOptions.ExtOptions, TOptionPhase::opInput);
    if (!AOptions.ForceFormat.empty()) SetExtOption("f", AOptions.ForceFormat);
    // AV_NOPTS_VALUE marks an unset time, as it does in the other time fields below.
    if (AOptions.TimeStart != AV_NOPTS_VALUE) Fstart_time = AOptions.TimeStart;
    if (AOptions.ProgramID >= 0) Fopt_programid = AOptions.ProgramID;
    if (AOptions.ChunkStart != AV_NOPTS_VALUE) Fchunk_seek = AOptions.ChunkStart;
    // The language and character set are taken only together with a subtitle file number above 0.
    if (AOptions.SubtitleFile > 0) {
        Fsubfile = AOptions.SubtitleFile;
        Fsubfile_language = AOptions.Language;
        Fsub_charenc = AOptions.CharacterSet;
    }
}

void TFFmpegOptionState::ApplyOutputOptions(TOutputOptions& AOptions, const std::string& AFileName) {
    if (AOptions.FileName.empty()) AOptions.FileName = AFileName;

    // The record's fields are the defaults of the first stream of each kind; the option lines
    // fill what the record leaves empty and are kept, in order, for the streams added later.
    PendingStreamOptions.Clear();
    // Example: VideoCodec "mpeg4" with the text line "vcodec=libx264" makes mpeg4 the default for
    // the first video stream. The libx264 line is kept for the first "newvideo"; a second
    // "newvideo" falls back to mpeg4.
    const std::pair<const char*, const std::string*> defaults[] = {
        {"acodec", &AOptions.AudioCodec},  {"vcodec", &AOptions.VideoCodec}, {"scodec", &AOptions.SubtitleCodec},
        {"apre", &AOptions.AudioPreset},   {"vpre", &AOptions.VideoPreset},  {"spre", &AOptions.SubtitlePreset},
        {"s", &AOptions.FrameSize},        {"vf", &AOptions.VideoFilters}};
    for (const auto& [name, value] : defaults)
        if (!value->empty()) PendingStreamOptions.SetDefaultOnce(name, *value);
    // "vfilters" is stored under "vf", so both spellings share one default and one line list.
    // Lines with empty values are ignored.
    static const char* const streamNames[] = {"acodec", "vcodec", "scodec", "apre", "vpre", "spre", "s", "vfilters", "vf"};
    for (const TOptionLine& line : ParseOptionText(AOptions.ExtOptions)) {
        if (line.Value.empty()) continue;
        for (const char* name : streamNames) {
            if (line.Name != name) continue;
            const std::string key = line.Name == "vfilters" ? "vf" : line.Name;
            PendingStreamOptions.SetDefaultOnce(key, line.Value);
            PendingStreamOptions.Append(key, line.Value);
        }
    }

    // The target comes first, so the codecs, presets, text and record fields applied after it take
    // over any option they also set.
    if (AOptions.TargetType != TOptionTargetType::ttIgnore)
        SetTarget(TargetTypeName(AOptions.TargetType), NormTypeName(AOptions.NormType),
                  AOptions.NormDefault == TOptionNormType::ntPAL ? "pal" : "ntsc");

    // Codecs are set before presets, because a preset name may be resolved as codec name + "-" +
    // value.
    for (const char* name : {"acodec", "vcodec", "scodec"})
        if (const std::string* value = PendingStreamOptions.Default(name)) SetExtOption(name, *value);
    for (const char* name : {"apre", "vpre", "spre"})
        if (const std::string* value = PendingStreamOptions.Default(name)) LoadPreset(name, *value);

    // The text runs after the presets, so its lines replace preset values.
    ApplyExtOptions(AOptions.ExtOptions, TOptionPhase::opOutput);
    ApplyOutputRecordFields(AOptions);

    // Frame size and filters come last, after the record fields, using the record's value or else
    // the first option line's.
    if (const std::string* value = PendingStreamOptions.Default("s")) SetExtOption("s", *value);
    if (const std::string* value = PendingStreamOptions.Default("vf")) SetExtOption("vf", *value);
}

void TFFmpegOptionState::ApplyOutputRecordFields(const TOutputOptions& AOptions) {
    const bool noTarget = AOptions.TargetType == TOptionTargetType::ttIgnore;
    // Numbers go to the libraries as decimal text through SetQuietLibraryOption.
    auto number = [this](const char* AName, std::int64_t AValue) { SetQuietLibraryOption(AName, std::to_string(AValue)); };

    if (!AOptions.ForceFormat.empty()) SetExtOption("f", AOptions.ForceFormat);
    if (AOptions.PacketSize > 0) number("packetsize", AOptions.PacketSize);
    if (AOptions.MuxRate > 0) number("muxrate", AOptions.MuxRate);
    if (AOptions.MuxDelay > 0) Fmux_max_delay = AOptions.MuxDelay;
    if (AOptions.MuxPreload > 0) Fmux_preload = AOptions.MuxPreload;
    if (AOptions.DisableAudio) Faudio_disable = true;
    if (AOptions.AudioVolume >= 0) Faudio_volume = AOptions.AudioVolume;
    if (AOptions.AudioChannels > 0) Faudio_channels = AOptions.AudioChannels;
    if (AOptions.AudioSampleRate > 0) Faudio_sample_rate = AOptions.AudioSampleRate;
    // With a target set, the record's bitrate is skipped and the target's bitrate stays in force.
    if (AOptions.AudioBitrate > 0 && noTarget) number("ab", AOptions.AudioBitrate);
    if (AOptions.AudioBitRateTolerance > 0) number("abt", AOptions.AudioBitRateTolerance);
    // Assigned even when empty: an empty AudioLanguage clears an "alang" the text set. The same
    // holds for the sync methods, the other languages and InputSync.
    Faudio_language = AOptions.AudioLanguage;
    Faudio_sync_method = AOptions.AudioSyncMethod;
    if (!AOptions.AudioTag.empty()) SetExtOption("atag", AOptions.AudioTag);
    if (AOptions.DisableVideo) Fvideo_disable = true;
    if (!AOptions.FrameRate.empty()) SetExtOption("r", AOptions.FrameRate);
    if (!AOptions.FrameAspectRatio.empty()) SetExtOption("aspect", AOptions.FrameAspectRatio);
    if (AOptions.GroupPictureSize > 0) number("g", AOptions.GroupPictureSize);
    if (AOptions.VideoBitrate > 0 && noTarget) number("vb", AOptions.VideoBitrate);
    if (AOptions.VideoMaxRate > 0) number("maxrate", AOptions.VideoMaxRate);
    if (AOptions.VideoMinRate > 0) number("minrate", AOptions.VideoMinRate);
    if (AOptions.VideoBitRateTolerance > 0) number("bt", AOptions.VideoBitRateTolerance);
    if (AOptions.VideoBufSize > 0) number("bufsize", AOptions.VideoBufSize);
    Fvideo_sync_method = AOptions.VideoSyncMethod;
    if (!AOptions.VideoTag.empty()) SetExtOption("vtag", AOptions.VideoTag);
    Fvideo_language = AOptions.VideoLanguage;
    if (AOptions.DisableSubtitle) Fsubtitle_disable = true;
    Fsubtitle_language = AOptions.SubtitleLanguage;
    Finput_sync = AOptions.InputSync;
    if (AOptions.CopyTimestamp) Fcopy_ts = true;
    if (AOptions.TimeStart != AV_NOPTS_VALUE) Fstart_time = AOptions.TimeStart;
    // The length is both the recording limit and the total used for progress.
    if (AOptions.TimeLength != AV_NOPTS_VALUE) {
        Frecording_time = AOptions.TimeLength;
        FTotalOutputDuration = AOptions.TimeLength;
    }
    ApplyStreamInfo(AOptions.Info);
    if (!AOptions.AudioTracks.empty()) SetExtOption("atracks", AOptions.AudioTracks);
    if (!AOptions.SubtitleTracks.empty()) SetExtOption("stracks", AOptions.SubtitleTracks);
    if (AOptions.BurnSubtitle > 0) SetExtOption("burnsub", std::to_string(AOptions.BurnSubtitle));
    if (!AOptions.AudioDelays.empty()) SetExtOption("adelays", AOptions.AudioDelays);
    if (!AOptions.SubtitleDelays.empty()) SetExtOption("sdelays", AOptions.SubtitleDelays);
    if (AOptions.Loudness != 0) SetExtOption("loudness", LoudnessChoiceText(AOptions.Loudness));
    if (!AOptions.LoudnessMeasures.empty()) SetExtOption("loudness_measured", AOptions.LoudnessMeasures);
    if (AOptions.ChunkStart != AV_NOPTS_VALUE) Fchunk_start = AOptions.ChunkStart;
    if (AOptions.ChunkEnd != AV_NOPTS_VALUE) Fchunk_end = AOptions.ChunkEnd;
    // Chunk seam and piece source replace the fields only when they are non-null.
    if (AOptions.ChunkSeam) FChunkSeam = AOptions.ChunkSeam;
    if (!AOptions.ChunkFormat.empty()) Fchunk_format = AOptions.ChunkFormat;
    if (AOptions.JoinPieces) FPieceJoin = AOptions.JoinPieces;
}

void TFFmpegOptionState::ApplyStreamInfo(const TStreamInfo& AInfo) {
    // 0 means now; a negative TimeStamp leaves the recording timestamp as it was.
    if (AInfo.TimeStamp == 0) {
        Frecording_timestamp = std::time(nullptr);
    } else if (AInfo.TimeStamp > 0) {
        // Local date-time (days since 1899-12-30) to seconds since 1970 UTC, with the zone's
        // standard offset (daylight saving is not applied).
        ::tzset();
        // After tzset, ::timezone holds seconds west of UTC. Example: UTC+1 (timezone -3600) and
        // TimeStamp 25569.5 give (0.5 - 1/24) * 86400 = 39600, i.e. 11:00 UTC for local noon.
        const double standardOffsetDays = -static_cast<double>(::timezone) / 86400.0;
        Frecording_timestamp = std::llround((AInfo.TimeStamp - 25569.0 - standardOffsetDays) * 86400.0);
    }
    // Zero or negative numbers and empty texts are skipped, so they leave entries already in
    // FPendingMetadata unchanged.
    if (AInfo.Year > 0) FPendingMetadata.Set("year", std::to_string(AInfo.Year).c_str());
    if (AInfo.Track > 0) FPendingMetadata.Set("track", std::to_string(AInfo.Track).c_str());
    const std::pair<const char*, const std::string*> texts[] = {
        {"title", &AInfo.Title},     {"author", &AInfo.Author}, {"copyright", &AInfo.Copyright},
        {"comment", &AInfo.Comment}, {"album", &AInfo.Album},   {"genre", &AInfo.Genre}};
    for (const auto& [key, value] : texts)
        if (!value->empty()) FPendingMetadata.Set(key, value->c_str());
}

// Uses the next unused written line of this name, else the output's default. With neither, nothing
// is set and the field keeps whatever ConsumeStreamSettings left.
void TFFmpegOptionState::TakeStreamOption(const std::string& AName) {
    if (std::optional<std::string> value = PendingStreamOptions.TakeLine(AName))
        SetExtOption(AName, *value);
    else if (const std::string* def = PendingStreamOptions.Default(AName))
        SetExtOption(AName, *def);
}

// This re-parses the same text ApplyOutputOptions parsed. Each "new*" line first takes its stream
// options, then goes through SetExtOption, which adds the stream; the other lines were already
// applied and are skipped.
void TFFmpegOptionState::ApplyStreamOptions(const TOutputOptions& AOptions) {
    for (const TOptionLine& line : ParseOptionText(AOptions.ExtOptions)) {
        if (line.Name == "newaudio") {
            for (const char* name : {"acodec", "apre"}) TakeStreamOption(name);
        } else if (line.Name == "newvideo") {
            for (const char* name : {"vcodec", "vpre", "s", "vf"}) TakeStreamOption(name);
        } else if (line.Name == "newsubtitle") {
            for (const char* name : {"scodec", "spre"}) TakeStreamOption(name);
        } else {
            continue;
        }
        SetExtOption(line.Name, line.Value);
    }
}

void TFFmpegOptionState::ConsumeInputSettings(bool AOpened) {
    Flast_asked_format.clear();
    Fvideo_codec_name.clear();
    Faudio_codec_name.clear();
    Fsubtitle_codec_name.clear();
    Fsubfile = 0;
    Fsubfile_language.clear();
    Fsub_charenc.clear();
    // After a failed open, the start time, chunk seek, program id, video channel and scale table
    // stay for the next open.
    if (!AOpened) return;
    // These are reset to their initial values: start 0, no chunk seek and an empty scale table.
    Fstart_time = 0;
    Fchunk_seek = AV_NOPTS_VALUE;
    Fopt_programid = 0;
    Fvideo_channel = 0;
    Fnext_input_ts_scale.clear();
}

void TFFmpegOptionState::ConsumeStreamSettings(AVMediaType AType) {
    // Other media types clear nothing; codec tags are never cleared here.
    switch (AType) {
        case AVMEDIA_TYPE_VIDEO:
            Fvideo_codec_name.clear();
            Fvideo_stream_copy = false;
            Fvideo_language.clear();
            Fvideo_disable = false;
            Fvideo_bitstream_filters.clear();
            Fframe_pix_fmt = AV_PIX_FMT_NONE;
            Fforced_key_frames.clear();
            break;
        case AVMEDIA_TYPE_AUDIO:
            Faudio_codec_name.clear();
            Faudio_stream_copy = false;
            Faudio_language.clear();
            Faudio_disable = false;
            Faudio_bitstream_filters.clear();
            break;
        case AVMEDIA_TYPE_SUBTITLE:
            Fsubtitle_codec_name.clear();
            Fsubtitle_stream_copy = false;
            Fsubtitle_language.clear();
            Fsubtitle_disable = false;
            Fsubtitle_bitstream_filters.clear();
            break;
        default:
            break;
    }
}

void TFFmpegOptionState::ConsumeOutputSettings() {
    Flast_asked_format.clear();
    // Assigning a fresh dictionary empties the metadata, so the next output starts with none until
    // "metadata" or Info sets it again.
    FPendingMetadata = TDictionary();
    Fstreamid_map.clear();
    Fforced_key_frames.clear();
    Faudio_tracks.clear();
    Fsubtitle_tracks.clear();
    Fburn_subtitle = 0;
    Faudio_delays.clear();
    Fsubtitle_delays.clear();
}

}  // namespace vidorra
