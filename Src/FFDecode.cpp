// The decoder's file: opening, closing, attaching, the counters and the stream-information queries.
#include "FFDecode.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "FFUtils.h"
#include "FFUtilsStreams.h"
#include "UnicodeProtocol.h"

namespace vidorra {

namespace {

// Null gives an empty string; otherwise spaces, tabs, CR and LF are stripped from both ends, and
// text of whitespace alone gives an empty string.
std::string Trimmed(const char* AText) {
    if (!AText) return {};
    std::string s(AText);
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

// -1 for the library's unknown time stamp.
std::int64_t KnownOrMinusOne(std::int64_t AValue) { return AValue == AV_NOPTS_VALUE ? -1 : AValue; }

// For example, 90000 in a 1/90000 time base gives 1000000 microseconds; an unknown value stays -1.
std::int64_t RescaledOrMinusOne(std::int64_t AValue, AVRational ATimeBase) {
    return AValue == AV_NOPTS_VALUE ? -1 : av::av_rescale_q(AValue, ATimeBase, AV_TIME_BASE_Q);
}

// The leading decimal number of a tag value ("2011-05-01" gives 2011, "3/12" gives 3); 0 without one.
int LeadingNumber(const std::string& AText) {
    int value = 0;
    for (char c : AText) {
        if (!std::isdigit(static_cast<unsigned char>(c))) break;
        value = value * 10 + (c - '0');
        // Past 100000000 it stops, because the next value*10+9 would be at most 1000000009 and
        // must stay within int.
        if (value > 100000000) break;
    }
    return value;
}

// The container's creation time in seconds since 1970 from its "creation_time" tag; 0 without one.
std::int64_t CreationTime(const AVDictionary* AMetadata) {
    const AVDictionaryEntry* e = av::av_dict_get(AMetadata, "creation_time", nullptr, 0);
    const std::string text = e && e->value ? e->value : "";
    if (text.empty()) return 0;
    std::int64_t us = 0;
    // Duration 0 makes av_parse_time read a date, in microseconds since 1970; text it cannot parse
    // gives 0.
    if (av::av_parse_time(&us, text.c_str(), 0) < 0) return 0;
    return us / 1000000;
}

// A container tag, compared without regard to case (containers write "TITLE", "title", ...).
std::string TagValue(const AVDictionary* AMetadata, const char* AKey, const std::string& ADefault = "") {
    // A missing key or a null value gives ADefault.
    const AVDictionaryEntry* e = av::av_dict_get(AMetadata, AKey, nullptr, 0);
    return e && e->value ? e->value : ADefault;
}

}  // namespace

// ---- codec names ----------------------------------------------------------------------------------

std::string CodecNameText(const AVCodecParameters* APar, bool AEncoder) {
    // The codec is looked up by id, as an encoder or as a decoder; it is shown as "name(long
    // name)", or by its bare name when the long name is blank.
    const AVCodec* codec = AEncoder ? av::avcodec_find_encoder(APar->codec_id) : av::avcodec_find_decoder(APar->codec_id);
    if (codec) {
        const std::string longName = Trimmed(codec->long_name);
        return longName.empty() ? std::string(codec->name) : FormatText("%s(%s)", codec->name, longName.c_str());
    }
    // This id has no codec of its own, so it gets a fixed name before the descriptor lookup.
    if (APar->codec_id == AV_CODEC_ID_MPEG2TS) return "mpeg2ts";
    // The parameters carry no codec name of their own any more; the library's descriptor of the
    // codec id is the nearest name there is.
    if (const AVCodecDescriptor* d = av::avcodec_descriptor_get(APar->codec_id)) {
        const std::string name = Trimmed(d->name);
        if (!name.empty()) return name;
    }
    // Last resort: the four-character tag, taken low byte first.
    const std::uint32_t tag = APar->codec_tag;
    const unsigned char c[4] = {static_cast<unsigned char>(tag & 0xFF), static_cast<unsigned char>((tag >> 8) & 0xFF),
                                static_cast<unsigned char>((tag >> 16) & 0xFF), static_cast<unsigned char>(tag >> 24)};
    bool printable = true;
    // Only bytes from 32 to 126 count as printable; any other byte leaves only the hex form.
    for (unsigned char ch : c) printable = printable && ch >= 32 && ch <= 126;
    if (printable) return FormatText("%c%c%c%c / 0x%04X", c[0], c[1], c[2], c[3], tag);
    return FormatText("0x%04x", tag);
}

// ---- TCustomDecoder -------------------------------------------------------------------------------

TCustomDecoder::TCustomDecoder() = default;

TCustomDecoder::~TCustomDecoder() {
    // Closes the context only if it is ours; an attached one is just forgotten.
    FOwnedContext.reset();
    FFileHandle = nullptr;
}

bool TCustomDecoder::LoadAVLib(const std::string& APath) {
    // The path is set on the shared loader before the decoder's libraries load; on failure the
    // loader's message is kept here.
    SharedLoader().SetLibraryPath(APath);
    if (SharedLoader().Load(DecoderLibraries)) return true;
    FLastErrMsg = SharedLoader().LastErrMsg();
    return false;
}

bool TCustomDecoder::AVLibLoaded() const { return SharedLoader().Loaded(DecoderLibraries); }

void TCustomDecoder::UnloadAVLib() {
    // The file goes first, because its context belongs to the libraries being unloaded.
    CloseFile();
    SharedLoader().Unload(DecoderLibraries);
}

void TCustomDecoder::Report(TLogLevel ALevel, const std::string& AMessage) {
    // Every report, warnings included, also becomes LastErrMsg.
    FLastErrMsg = AMessage;
    FFLogger().Log(this, ALevel, AMessage);
}

void TCustomDecoder::Report(TLogLevel ALevel, const char* AFormat, ...) {
    va_list args;
    va_start(args, AFormat);
    char buffer[2048];
    // Longer messages are cut to 2047 characters.
    std::vsnprintf(buffer, sizeof buffer, AFormat, args);
    va_end(args);
    Report(ALevel, std::string(buffer));
}

bool TCustomDecoder::LoadFile(const std::string& AFileName, const std::string& AFormatName) {
    const std::pair<TLibrary, const char*> required[] = {{TLibrary::avCodec, "LibAVCodec not loaded."},
                                                         {TLibrary::avFormat, "LibAVFormat not loaded."},
                                                         {TLibrary::avUtil, "LibAVUtil not loaded."},
                                                         {TLibrary::swScale, "LibSwScale not loaded."}};
    // A missing library throws, while every later failure returns false with a message.
    for (auto [lib, message] : required)
        if (!SharedLoader().Loaded(lib)) throw EDecoderError(message);

    // The previous file is closed even if the new open then fails.
    CloseFile();

    const AVInputFormat* format = nullptr;
    if (!AFormatName.empty()) {
        format = av::av_find_input_format(AFormatName.c_str());
        // An unknown format name fails before anything is allocated.
        if (!format) {
            FLastErrMsg = "Unknown input format: " + AFormatName;
            return false;
        }
    }

    // A first look of the libraries' usual length; when it leaves a stream without its parameters
    // (a transport stream whose pictures start late), one longer look.
    for (const bool longer : {false, true}) {
        AVFormatContext* ctx = av::avformat_alloc_context();
        if (!ctx) {
            Report(TLogLevel::llError, ErrorText(AFileName, AVERROR(ENOMEM)));
            return false;
        }
        // Set before opening, so the open and the stream probe run non-blocking and can be stopped
        // through the shared interrupt callback.
        ctx->flags |= AVFMT_FLAG_NONBLOCK;
        ctx->interrupt_callback = SharedInterruptCallback();
        if (longer) {
            // Only the second pass raises the probe size and the analysis length.
            ctx->probesize = LongProbeSize;
            ctx->max_analyze_duration = LongAnalyzeDuration;
        }
        if (const int rc = OpenInputContext(&ctx, FileNameForLibrary(AFileName), format, nullptr); rc < 0) {
            // The open call frees the context on failure.
            Report(TLogLevel::llError, ErrorText(AFileName, rc));
            CloseFile();
            return false;
        }
        // From here the context is ours: FOwnedContext closes it, and FFileHandle is the pointer
        // every query uses.
        FOwnedContext.reset(ctx);
        FFileHandle = ctx;
        FOwned = true;

        if (av::avformat_find_stream_info(ctx, nullptr) < 0) {
            // The message is built before CloseFile and stored after it.
            const std::string message = AFileName + ": could not find codec parameters";
            CloseFile();
            FLastErrMsg = message;
            return false;
        }
        // If the first pass finds every parameter, the loop ends with the file open; if not, the
        // file is closed and reopened with the longer look; the second pass keeps the file even if
        // parameters are still missing.
        if (longer || !StreamParametersMissing(ctx)) break;
        CloseFile();
    }
    UpdateFileInfo();
    // The format name is kept only after a successful load; CloseFile clears it.
    FForceFormat = AFormatName;
    return true;
}

void TCustomDecoder::CloseFile() {
    FOwnedContext.reset();  // closes only a context of our own
    FFileHandle = nullptr;
    // Ownership is cleared, so a later attach starts out not owned.
    FOwned = false;
    FForceFormat.clear();
    ResetCounters();
}

void TCustomDecoder::SetFileHandle(AVFormatContext* AValue) {
    // Attaching the same handle changes nothing and keeps the counters.
    if (AValue == FFileHandle) return;
    // The qualified call runs this class's CloseFile even if a derived class overrides it.
    TCustomDecoder::CloseFile();
    FFileHandle = AValue;
    // Not owned: FOwnedContext stays empty, so the caller's context is never closed here.
    FOwned = false;
    UpdateFileInfo();
}

void TCustomDecoder::ResetCounters() {
    // -1 everywhere means no file is loaded or the value is unknown.
    FFileSize = -1;
    FStreamCount = FProgramCount = -1;
    FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = -1;
    FFirstAudioStreamIndex = FFirstVideoStreamIndex = FFirstSubtitleStreamIndex = -1;
}

void TCustomDecoder::UpdateFileInfo() {
    ResetCounters();
    AVFormatContext* ctx = FFileHandle;
    if (!ctx) return;

    // The reader's size when it knows one, else the size of the named file on disk.
    const std::int64_t readerSize = ctx->pb ? av::avio_size(ctx->pb) : -1;
    // avio_size is 0 or negative when the size is unknown; then the named file on disk is tried.
    if (readerSize > 0) {
        FFileSize = readerSize;
    } else {
        const std::string name = ctx->url ? FileNameFromLibrary(ctx->url) : std::string();
        const std::int64_t onDisk = name.empty() ? -1 : FileSizeOf(name);
        // If both are unknown, the reader's value (0 or negative) is kept.
        FFileSize = onDisk >= 0 ? onDisk : readerSize;
    }

    FStreamCount = static_cast<int>(ctx->nb_streams);
    FProgramCount = static_cast<int>(ctx->nb_programs);
    // Counts start at 0 only when a file exists; the first indexes stay -1 until a stream of that
    // kind is seen.
    FAudioStreamCount = FVideoStreamCount = FSubtitleStreamCount = 0;
    for (int i = 0; i < FStreamCount; ++i) {
        switch (ctx->streams[i]->codecpar->codec_type) {
            case AVMEDIA_TYPE_VIDEO:
                ++FVideoStreamCount;
                if (FFirstVideoStreamIndex < 0) FFirstVideoStreamIndex = i;
                break;
            case AVMEDIA_TYPE_AUDIO:
                ++FAudioStreamCount;
                if (FFirstAudioStreamIndex < 0) FFirstAudioStreamIndex = i;
                break;
            case AVMEDIA_TYPE_SUBTITLE:
                ++FSubtitleStreamCount;
                if (FFirstSubtitleStreamIndex < 0) FFirstSubtitleStreamIndex = i;
                break;
            default:
                break;
        }
    }
}

bool TCustomDecoder::CheckFileLoaded() {
    if (FFileHandle) return true;
    // Through Report this warning also replaces LastErrMsg.
    Report(TLogLevel::llWarning, "file not loaded.");
    return false;
}

std::string TCustomDecoder::FileName() {
    if (!CheckFileLoaded()) return {};
    return FFileHandle->url ? FileNameFromLibrary(FFileHandle->url) : std::string();
}

std::string TCustomDecoder::FormatName() {
    if (!CheckFileLoaded()) return {};
    return FFileHandle->iformat && FFileHandle->iformat->name ? FFileHandle->iformat->name : "";
}

std::string TCustomDecoder::FormatLongName() {
    if (!CheckFileLoaded()) return {};
    return FFileHandle->iformat && FFileHandle->iformat->long_name ? FFileHandle->iformat->long_name : "";
}

AVRational TCustomDecoder::RepairedTimeBase(AVStream* AStream) {
    // The stream is repaired in place so later rescales never divide by zero: 1/0 becomes 1/1, and
    // 0/0 becomes 0/1.
    if (AStream->time_base.den == 0) AStream->time_base.den = AStream->time_base.num;
    if (AStream->time_base.den == 0) AStream->time_base.den = 1;
    return AStream->time_base;
}

AVStream* TCustomDecoder::StreamOfType(int AStreamIndex, AVMediaType AType, int AFirst, const char* ATypeName) {
    if (!CheckFileLoaded()) return nullptr;
    // -1 picks AFirst, the first stream of that type; any other index is checked against
    // FStreamCount and then for its type; each failure is reported and gives null.
    if (AStreamIndex == -1) {
        if (AFirst < 0) {
            Report(TLogLevel::llError, "no %s stream.", ATypeName);
            return nullptr;
        }
        AStreamIndex = AFirst;
    }
    if (AStreamIndex < 0 || AStreamIndex >= FStreamCount) {
        Report(TLogLevel::llError, "stream index #%d is invalid.", AStreamIndex);
        return nullptr;
    }
    AVStream* st = FFileHandle->streams[AStreamIndex];
    if (st->codecpar->codec_type != AType) {
        Report(TLogLevel::llError, "stream #%d is not %s stream.", AStreamIndex, ATypeName);
        return nullptr;
    }
    return st;
}

TFileStreamInfo TCustomDecoder::FileStreamInfo() {
    TFileStreamInfo info;
    if (!CheckFileLoaded()) return info;
    const AVFormatContext* ctx = FFileHandle;
    info.StartTime = KnownOrMinusOne(ctx->start_time);
    info.Duration = KnownOrMinusOne(ctx->duration);
    // The container's 64-bit bit rate is narrowed to int.
    info.BitRate = static_cast<int>(ctx->bit_rate);
    // This library generation keeps the creation time, year and track only as tags.
    info.TimeStamp = CreationTime(ctx->metadata);
    const std::string year = TagValue(ctx->metadata, "year");
    // The year tag wins; otherwise the date is used, so "2011-05-01" gives 2011.
    info.Year = LeadingNumber(year.empty() ? TagValue(ctx->metadata, "date") : year);
    info.Track = LeadingNumber(TagValue(ctx->metadata, "track"));
    info.Title = TagValue(ctx->metadata, "title");
    // "author" became "artist" in the libraries' generic key names.
    info.Author = TagValue(ctx->metadata, "author", TagValue(ctx->metadata, "artist"));
    info.Copyright = TagValue(ctx->metadata, "copyright");
    info.Comment = TagValue(ctx->metadata, "comment");
    info.Album = TagValue(ctx->metadata, "album");
    info.Genre = TagValue(ctx->metadata, "genre");
    return info;
}

namespace {

// What the audio and the video descriptions share: language, codec, start, length and bit rate.
template <typename TInfo>
void FillStreamBasics(TInfo& AInfo, const AVStream* AStream, AVRational ATimeBase) {
    const AVCodecParameters* par = AStream->codecpar;
    AInfo.Language = MetadataValue(AStream->metadata, "language", "");
    AInfo.CodecName = CodecNameText(par);
    AInfo.StartTime = KnownOrMinusOne(AStream->start_time);
    // The scaled fields are in microseconds, through the repaired time base.
    AInfo.StartTimeScaled = RescaledOrMinusOne(AStream->start_time, ATimeBase);
    AInfo.Duration = KnownOrMinusOne(AStream->duration);
    AInfo.DurationScaled = RescaledOrMinusOne(AStream->duration, ATimeBase);
    AInfo.BitRate = static_cast<int>(par->bit_rate);
}

}  // namespace

TAudioStreamInfo TCustomDecoder::AudioStreamInfo(int AStreamIndex) {
    TAudioStreamInfo info;
    AVStream* st = StreamOfType(AStreamIndex, AVMEDIA_TYPE_AUDIO, FFirstAudioStreamIndex, "audio");
    if (!st) return info;
    FillStreamBasics(info, st, RepairedTimeBase(st));
    const AVCodecParameters* par = st->codecpar;
    info.Channels = par->ch_layout.nb_channels;
    info.SampleRate = par->sample_rate;
    info.SampleFormat = par->format;
    return info;
}

TVideoStreamInfo TCustomDecoder::VideoStreamInfo(int AStreamIndex) {
    TVideoStreamInfo info;
    AVStream* st = StreamOfType(AStreamIndex, AVMEDIA_TYPE_VIDEO, FFirstVideoStreamIndex, "video");
    if (!st) return info;
    FillStreamBasics(info, st, RepairedTimeBase(st));
    const AVCodecParameters* par = st->codecpar;
    info.Height = par->height;
    info.Width = par->width;
    // The display aspect is width*SAR/height; for example, 720x576 with SAR 16/15 gives 768/576 =
    // 1.333; a zero height or SAR denominator leaves the default.
    if (par->height > 0 && par->sample_aspect_ratio.den != 0)
        info.AspectRatio = static_cast<float>(par->width * av_q2d(par->sample_aspect_ratio) / par->height);
    info.PixFmt = par->format;
    // avg_frame_rate is used when both parts are non-zero, otherwise r_frame_rate.
    info.FrameRate = st->avg_frame_rate.num != 0 && st->avg_frame_rate.den != 0 ? st->avg_frame_rate : st->r_frame_rate;
    const TPictureOrientation orientation = PictureOrientation(st);
    info.Rotation = orientation.Rotation;
    info.Mirrored = orientation.Mirrored;
    DisplayedSize(st, info.DisplayWidth, info.DisplayHeight);
    return info;
}

int TCustomDecoder::ConversionVideoStreamIndex() {
    if (!CheckFileLoaded()) return -1;
    return ConversionVideoStream(FFileHandle);
}

TSubtitleStreamInfo TCustomDecoder::SubtitleStreamInfo(int AStreamIndex) {
    TSubtitleStreamInfo info;
    AVStream* st = StreamOfType(AStreamIndex, AVMEDIA_TYPE_SUBTITLE, FFirstSubtitleStreamIndex, "subtitle");
    if (!st) return info;
    // Subtitle streams report only language and codec.
    info.Language = MetadataValue(st->metadata, "language", "");
    info.CodecName = CodecNameText(st->codecpar);
    return info;
}

bool TCustomDecoder::IsStreamOfType(int AStreamIndex, AVMediaType AType) {
    if (!CheckFileLoaded()) return false;
    // Unlike StreamOfType, -1 is not a shortcut here and is reported as an invalid index.
    if (AStreamIndex < 0 || AStreamIndex >= FStreamCount) {
        Report(TLogLevel::llError, "stream index #%d is invalid.", AStreamIndex);
        return false;
    }
    return FFileHandle->streams[AStreamIndex]->codecpar->codec_type == AType;
}

bool TCustomDecoder::IsAudioStream(int AStreamIndex) { return IsStreamOfType(AStreamIndex, AVMEDIA_TYPE_AUDIO); }
bool TCustomDecoder::IsVideoStream(int AStreamIndex) { return IsStreamOfType(AStreamIndex, AVMEDIA_TYPE_VIDEO); }
bool TCustomDecoder::IsSubtitleStream(int AStreamIndex) { return IsStreamOfType(AStreamIndex, AVMEDIA_TYPE_SUBTITLE); }

}  // namespace vidorra
