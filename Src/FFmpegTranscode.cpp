// The conversion of a task: stream tables and mapping, codecs, metadata and chapters, headers,
// the main loop that reads packets in an order that keeps the outputs interleaved, packet
// processing with its time-stamp bookkeeping, join mode's segments, and progress reports.
#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>

#include "FFLoad.h"
#include "FFUtils.h"
#include "FFUtilsStreams.h"
#include "FFUtilsThread.h"
#include "FFUtilsTracks.h"
#include "FFmpeg.h"

namespace vidorra {

namespace {

// Quantiser histogram of "qphist", shared by every task of the process.
std::array<std::atomic<int>, 52>& QpHistogram() {
    static std::array<std::atomic<int>, 52> histogram{};
    return histogram;
}

class TBrokenRegistration {
public:
    TBrokenRegistration(bool AActive, void* ASender, TInterruptProc AProc)
        : FActive(AActive), FSender(ASender), FProc(AProc), FThread(CurrentThreadID()) {
        if (FActive) SharedInterruptCB().Add(FThread, FSender, FProc);
    }
    ~TBrokenRegistration() {
        if (FActive) SharedInterruptCB().Remove(FThread, FSender, FProc);
    }
    TBrokenRegistration(const TBrokenRegistration&) = delete;
    TBrokenRegistration& operator=(const TBrokenRegistration&) = delete;

private:
    bool FActive;
    void* FSender;
    TInterruptProc FProc;
    TThreadID FThread;
};

constexpr AVRational MicroSeconds{1, AV_TIME_BASE};

// "Decoder (codec id N) not found for input stream #f.s (Kind)" (or the encoder's text), followed
// by what a user can act on: the codec's name as the libraries' descriptor gives it ("MPEG-H 3D
// Audio cannot be decoded by the installed FFmpeg libraries"); the number alone when the
// libraries have no descriptor for the id.
std::string CodecNotFoundText(bool AEncoder, AVCodecID AId, const std::string& AStream) {
    std::string text = FormatText("%s (codec id %d) not found for %s stream %s", AEncoder ? "Encoder" : "Decoder",
                                  static_cast<int>(AId), AEncoder ? "output" : "input", AStream.c_str());
    const AVCodecDescriptor* descriptor = av::avcodec_descriptor_get(AId);
    if (!descriptor) return text;
    const char* name = descriptor->long_name && *descriptor->long_name ? descriptor->long_name : descriptor->name;
    if (!name || !*name) return text;
    return text + ": " + name + (AEncoder ? " cannot be encoded" : " cannot be decoded") +
           " by the installed FFmpeg libraries";
}

}  // namespace

bool TCustomFFmpeg::RegistersStops() const {
    // Inline on the user-interface thread nothing else can ask for a stop meanwhile.
    const bool onWorker = FThread && FThread->ThreadID() == std::this_thread::get_id();
    return onWorker || !IsMainThread();
}

std::string TCustomFFmpeg::StreamLabel(int AFile, int AStream, AVMediaType AType) const {
    return FormatText("#%d.%d (%s)", AFile, AStream, MediaTypeName(AType).c_str());
}

void TCustomFFmpeg::FreeWorkingTables() {
    ReleaseFrameHooks(FFrameHooks);
    FSubtitleBurner.reset();
    FVStatsFile.reset();
    FOutputStreams.clear();
    FInputStreams.clear();
    FInputFileTable.clear();
    FNoPacket.clear();
    FPieces.reset();
    FPiecesStream = nullptr;
}

// ---- set-up ----

void TCustomFFmpeg::Transcode() {
    struct TTablesGuard {
        TCustomFFmpeg* Self;
        ~TTablesGuard() { Self->FreeWorkingTables(); }
    } tablesGuard{this};

    ForgetLibraryError();
    Fvideo_size = Faudio_size = Fextra_size = 0;
    Fnb_frames_dup = Fnb_frames_drop = 0;
    FShowDupOrDrop = false;

    SetupInputTables();
    MapOutputStreams();
    SetupOutputStreams();
    Step(TTaskStep::tsOpen);
    NormaliseLoudness();
    MarkDefaultTracks();
    PrepareBurnedSubtitleInput();
    InstallFrameHooks();
    try {
        ForgetLibraryError();
        OpenDecoders();
        OpenEncoders();
        OpenPieces();
        for (auto& ist : FInputStreams) {
            const AVRational rate = ist->st->avg_frame_rate;
            ist->pts = (rate.num && rate.den)
                           ? -static_cast<std::int64_t>(ist->st->codecpar->video_delay) * AV_TIME_BASE * rate.den / rate.num
                           : 0;
            ist->next_pts = AV_NOPTS_VALUE;
            ResetPtsCorrection(ist->pts_ctx);
            ist->is_start = true;
        }
        ApplyMetadataMaps();
        CopyChapters();
        WriteHeaders();
    } catch (const FFmpegException& e) {
        RaiseSetupError(e.what());
    }
    if (Fverbose >= 0) LogStreamMapping();

    try {
        MainLoop();
    } catch (const ETaskStopped&) {
        // A stop that ended a write still gives the task's final report, as any stop does.
        ReportProgress(true, -1);
        throw;
    }
}

void TCustomFFmpeg::RaiseSetupError(const std::string& AMessage) {
    LogStreamMapping();
    Log(TLogLevel::llError, "%s", AMessage.c_str());
    throw FFmpegException(AMessage);
}

void TCustomFFmpeg::SetupInputTables() {
    size_t codecIndex = 0;
    for (size_t f = 0; f < Finput_files.size(); ++f) {
        AVFormatContext* ic = Finput_files[f].get();
        TAVInputFile file;
        file.ist_index = static_cast<int>(FInputStreams.size());
        file.nb_streams = static_cast<int>(ic->nb_streams);
        FInputFileTable.push_back(file);
        for (unsigned i = 0; i < ic->nb_streams; ++i) {
            auto ist = std::make_unique<TAVInputStream>();
            ist->file_index = static_cast<int>(f);
            ist->index = static_cast<int>(i);
            ist->st = ic->streams[i];
            ist->discard = 1;
            ist->forced_decoder = codecIndex < Finput_codecs.size() ? Finput_codecs[codecIndex] : nullptr;
            ist->orientation = PictureOrientation(ist->st).Filters();
            ++codecIndex;
            if (Frate_emu) ist->start = Clock();
            FInputStreams.push_back(std::move(ist));
        }
    }
}

void TCustomFFmpeg::MapOutputStreams() {
    for (size_t f = 0; f < Foutput_streams_for_file.size(); ++f) {
        AVFormatContext* oc = Foutput_files[f].Context;
        // An output of subtitles alone (or of nothing) is no conversion of picture or sound: the
        // failure says what the inputs hold and what the format converts.
        const bool pictureOrSound = std::any_of(
            Foutput_streams_for_file[f].begin(), Foutput_streams_for_file[f].end(), [](const auto& AOst) {
                const AVMediaType type = AOst->st ? AOst->st->codecpar->codec_type : AVMEDIA_TYPE_UNKNOWN;
                return type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO;
            });
        if (!pictureOrSound && !(oc->oformat->flags & AVFMT_NOSTREAMS)) {
            if (Foutput_streams_for_file[f].empty()) av::av_dump_format(oc, static_cast<int>(f), oc->url, 1);
            std::vector<const AVFormatContext*> inputs;
            for (const TInputContextPtr& input : Finput_files) inputs.push_back(input.get());
            throw FFmpegException(NothingToConvertText(inputs, FInputFileNames, Foutput_files[f].ConvertsPicture,
                                                       Foutput_files[f].ConvertsSound));
        }
        for (auto& ost : Foutput_streams_for_file[f]) FOutputStreams.push_back(ost.get());
    }
    auto inputStream = [this](int AFile, int AStream) -> int {
        if (AFile < 0 || AFile >= static_cast<int>(FInputFileTable.size()) || AStream < 0 ||
            AStream >= FInputFileTable[AFile].nb_streams)
            return -1;
        return FInputFileTable[AFile].ist_index + AStream;
    };
    if (!Fstream_maps.empty()) {
        if (Fstream_maps.size() != FOutputStreams.size())
            throw FFmpegException("Number of stream maps must match number of output streams");
        for (const TAVStreamMap& m : Fstream_maps) {
            if (inputStream(m.file_index, m.stream_index) < 0)
                throw FFmpegException(FormatText("Could not find input stream #%d.%d", m.file_index, m.stream_index));
            if (inputStream(m.sync_file_index, m.sync_stream_index) < 0)
                throw FFmpegException(FormatText("Could not find sync stream #%d.%d", m.sync_file_index, m.sync_stream_index));
        }
    }
    for (size_t i = 0; i < FOutputStreams.size(); ++i) {
        TAVOutputStream& ost = *FOutputStreams[i];
        const AVMediaType type = ost.st->codecpar->codec_type;
        int source = -1;
        int sync = -1;
        if (!Fstream_maps.empty()) {
            const TAVStreamMap& m = Fstream_maps[i];
            source = inputStream(m.file_index, m.stream_index);
            sync = inputStream(m.sync_file_index, m.sync_stream_index);
            const AVMediaType inType = FInputStreams[source]->st->codecpar->codec_type;
            if (inType != type)
                throw FFmpegException(FormatText("Codec type mismatch for mapping #%d.%d (%s) -> #%d.%d (%s)", m.file_index,
                                             m.stream_index, MediaTypeName(inType).c_str(), ost.file_index, ost.index,
                                             MediaTypeName(type).c_str()));
        } else if (ost.planned_source >= 0 && ost.planned_file < static_cast<int>(FInputFileTable.size()) &&
                   ost.planned_source < FInputFileTable[ost.planned_file].nb_streams) {
            // The track choice named the source's stream, or a subtitle file's.
            source = sync = FInputFileTable[ost.planned_file].ist_index + ost.planned_source;
        } else {
            // The unused stream of the type with the most frames wins (the first of equals); a
            // video stream only when a conversion may take it (ConversionVideoStream's rule, which
            // the probe sizes jobs with).
            auto candidate = [&](const TAVInputStream& AIst) {
                if (AIst.st->discard == AVDISCARD_ALL || AIst.st->codecpar->codec_type != type) return false;
                return type != AVMEDIA_TYPE_VIDEO || IsConversionVideo(Finput_files[AIst.file_index].get(), AIst.st);
            };
            std::int64_t bestFrames = -1;
            for (size_t j = 0; j < FInputStreams.size(); ++j) {
                const TAVInputStream& ist = *FInputStreams[j];
                if (!ist.discard || !candidate(ist)) continue;
                if (FJoinMode && ist.file_index != ost.file_index) continue;
                if (ist.st->nb_frames > bestFrames) {
                    bestFrames = ist.st->nb_frames;
                    source = static_cast<int>(j);
                }
            }
            if (source < 0 && !FJoinMode)
                for (size_t j = 0; j < FInputStreams.size(); ++j)
                    if (candidate(*FInputStreams[j])) source = static_cast<int>(j);
            // A joined input without this kind of stream: its segment gets silence or black
            // pictures for its length (the output has the kind because another input has it).
            if (source < 0 && FJoinMode) {
                ost.source_index = ost.sync_ist = -1;
                ost.show_fps = 1;
                continue;
            }
            if (source < 0) {
                AVFormatContext* oc = Foutput_files[ost.file_index].Context;
                av::av_dump_format(oc, ost.file_index, oc->url, 1);
                throw FFmpegException(FormatText("Could not find input stream matching output stream #%d.%d (%s)",
                                             ost.file_index, ost.index, MediaTypeName(type).c_str()));
            }
            sync = source;
        }
        ost.source_index = source;
        ost.sync_ist = sync;
        FInputStreams[source]->discard = 0;
        ost.show_fps = 1;
    }
}

void TCustomFFmpeg::SetupOutputStreams() {
    for (TAVOutputStream* ost : FOutputStreams) {
        if (ost->source_index < 0) {
            SetupSourcelessStream(*ost);
            continue;
        }
        TAVInputStream& ist = *FInputStreams[ost->source_index];
        if (Fmetadata_streams_autocopy) av::av_dict_copy(&ost->st->metadata, ist.st->metadata, AV_DICT_DONT_OVERWRITE);
        ost->st->disposition = ist.st->disposition;
        if (AVCodecContext* enc = ost->Encoder(); enc && !ost->shared) {
            enc->bits_per_raw_sample = ist.st->codecpar->bits_per_raw_sample;
            enc->chroma_sample_location = ist.st->codecpar->chroma_location;
        }
        if (ost->stream_copy)
            SetupStreamCopy(*ost, ist);
        else if (FromPieces(*ost))
            SetupPieceStream(*ost, ist);
        else
            SetupEncoding(*ost, ist);
    }
}

void TCustomFFmpeg::SetupSourcelessStream(TAVOutputStream& AOst) {
    // A joined segment without this kind of stream: its silence or black pictures are made in the
    // encoder's own format when the segment ends (FillSegment); a copied stream gets nothing.
    if (AOst.stream_copy) return;
    AVCodecContext* enc = AOst.Encoder();
    if (!enc) throw FFmpegException("invalid codec_type of output stream");
    AOst.encoding_needed = true;
    AOst.encode_frame = MakeFrame();
    if (!AOst.encode_frame) throw FFmpegException("av_mallocz fail");
    if (enc->codec_type == AVMEDIA_TYPE_AUDIO && !AOst.shared) {
        AOst.own_fifo.reset(av::av_audio_fifo_alloc(enc->sample_fmt, enc->ch_layout.nb_channels, 1024));
        if (!AOst.own_fifo) throw FFmpegException("av_fifo_alloc fail");
    }
    if (!AOst.shared && (enc->flags & (AV_CODEC_FLAG_PASS1 | AV_CODEC_FLAG_PASS2))) SetupTwoPass(AOst, enc);
}

void TCustomFFmpeg::OpenDecoders() {
    for (auto& holder : FInputStreams) {
        TAVInputStream& ist = *holder;
        if (!ist.decoding_needed) continue;
        const AVCodecParameters* par = ist.st->codecpar;
        const AVCodec* codec = ist.forced_decoder ? ist.forced_decoder : av::avcodec_find_decoder(par->codec_id);
        const std::string label = StreamLabel(ist.file_index, ist.index, par->codec_type);
        if (!codec)
            throw FFmpegException(CodecNotFoundText(false, par->codec_id, label));
        ist.dec.reset(av::avcodec_alloc_context3(codec));
        if (!ist.dec || av::avcodec_parameters_to_context(ist.dec.get(), par) < 0)
            throw FFmpegException("Error while opening decoder for input stream " + label);
        ist.dec->pkt_timebase = ist.st->time_base;
        ist.dec->thread_count = Fthread_count;
        // A subtitle file that is not UTF-8: its text decoder converts from the file's character set.
        if (par->codec_type == AVMEDIA_TYPE_SUBTITLE && ist.file_index < static_cast<int>(Finput_files_charenc.size()) &&
            !Finput_files_charenc[ist.file_index].empty()) {
            const AVCodecDescriptor* descriptor = av::avcodec_descriptor_get(par->codec_id);
            if (descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB))
                av::av_opt_set(ist.dec.get(), "sub_charenc", Finput_files_charenc[ist.file_index].c_str(), 0);
        }
        if (FOptions.Ready())
            FOptions.ApplyCodecOptions(ist.dec.get(), par->codec_type,
                                       par->codec_type == AVMEDIA_TYPE_VIDEO ? InputVideoDecoderFlags : InputAudioDecoderFlags);
        ForgetLibraryError();
        if (av::avcodec_open2(ist.dec.get(), codec, nullptr) < 0)
            throw FFmpegException(WithLibraryReason("Error while opening decoder for input stream " + label));
        ist.frame = MakeFrame();
        std::lock_guard lock(CodecListLock());
        FDecoderList.push_back(ist.dec.get());
    }
}

void TCustomFFmpeg::OpenEncoders() {
    for (TAVOutputStream* ost : FOutputStreams) {
        if (!ost->encoding_needed || ost->shared) continue;
        AVCodecContext* enc = ost->Encoder();
        const std::string label = StreamLabel(ost->file_index, ost->index, enc->codec_type);
        const AVCodec* codec = ost->encoder ? ost->encoder : av::avcodec_find_encoder(ost->codec_id);
        if (!codec)
            throw FFmpegException(CodecNotFoundText(true, ost->codec_id, label));
        const TAVInputStream* ist = ost->source_index >= 0 ? FInputStreams[ost->source_index].get() : nullptr;
        if (ist && ist->dec && ist->dec->subtitle_header) {
            enc->subtitle_header = static_cast<std::uint8_t*>(av::av_mallocz(ist->dec->subtitle_header_size + 1));
            if (!enc->subtitle_header) throw FFmpegException("av_malloc failed");
            std::memcpy(enc->subtitle_header, ist->dec->subtitle_header, ist->dec->subtitle_header_size);
            enc->subtitle_header_size = ist->dec->subtitle_header_size;
        }
        ost->codec_id = codec->id;
        ForgetLibraryError();
        if (av::avcodec_open2(enc, codec, nullptr) < 0)
            throw FFmpegException(WithLibraryReason(
                "Error while opening encoder for output stream " + label +
                " - maybe incorrect parameters such as bit_rate, rate, width or height. Please check error log message "
                "to find out more detail information."));
        {
            std::lock_guard lock(CodecListLock());
            FEncoderList.push_back(enc);
        }
        Fextra_size += enc->extradata_size;
        av::avcodec_parameters_from_context(ost->st->codecpar, enc);
        ost->st->time_base = enc->time_base;
        ost->own_packet_tb = enc->time_base;
        if (enc->codec_type == AVMEDIA_TYPE_VIDEO) ost->st->avg_frame_rate = enc->framerate;
        SetupBitstreamFilters(*ost);
    }
}

void TCustomFFmpeg::InstallFrameHooks() {
    if (FFrameHookRequests.empty()) return;
    const bool encodesVideo = std::any_of(FOutputStreams.begin(), FOutputStreams.end(), [](const TAVOutputStream* AOst) {
        return AOst->encoding_needed && AOst->Encoder()->codec_type == AVMEDIA_TYPE_VIDEO;
    });
    if (!encodesVideo) return;
    for (const std::vector<std::string>& request : FFrameHookRequests)
        if (AddFrameHook(FFrameHooks, request) < 0)
            throw FFmpegException("Failed to add video hook function: " + (request.empty() ? std::string() : request[0]));
}

void TCustomFFmpeg::ApplyMetadataMaps() {
    auto resolve = [this](const TAVMetaDataMap& ASide, bool AOutput) -> AVDictionary** {
        const int files = AOutput ? static_cast<int>(Foutput_files.size()) : static_cast<int>(Finput_files.size());
        if (ASide.file < 0 || ASide.file >= files)
            throw FFmpegException(FormatText("Invalid %s index %d while processing metadata maps",
                                         AOutput ? "output file" : "input file", ASide.file));
        AVFormatContext* ctx = AOutput ? Foutput_files[ASide.file].Context : Finput_files[ASide.file].get();
        auto check = [&](unsigned ACount, const char* AKind) {
            if (ASide.index < 0 || ASide.index >= static_cast<int>(ACount))
                throw FFmpegException(FormatText("Invalid %s index %d while processing metadata maps", AKind, ASide.index));
        };
        switch (ASide.type) {
            case 's': check(ctx->nb_streams, "stream"); return &ctx->streams[ASide.index]->metadata;
            case 'c': check(ctx->nb_chapters, "chapter"); return &ctx->chapters[ASide.index]->metadata;
            case 'p': check(ctx->nb_programs, "program"); return &ctx->programs[ASide.index]->metadata;
            default: return &ctx->metadata;
        }
    };
    for (const TAVMetaDataMapPair& pair : Fmeta_data_maps) {
        AVDictionary** out = resolve(pair.output, true);
        AVDictionary** in = resolve(pair.input, false);
        av::av_dict_copy(out, *in, AV_DICT_DONT_OVERWRITE);
    }
    if (Fmetadata_global_autocopy && !Finput_files.empty())
        for (TOutputFile& file : Foutput_files)
            if (file.Owner) av::av_dict_copy(&file.Context->metadata, Finput_files[0]->metadata, AV_DICT_DONT_OVERWRITE);
}

void TCustomFFmpeg::CopyChapters() {
    auto copy = [this](int AIn, int AOut) {
        AVFormatContext* is = Finput_files[AIn].get();
        AVFormatContext* os = Foutput_files[AOut].Context;
        for (unsigned i = 0; i < is->nb_chapters; ++i) {
            const AVChapter* in = is->chapters[i];
            const std::int64_t offset = av::av_rescale_q(Fstart_time - Finput_files_ts_offset[AIn], MicroSeconds, in->time_base);
            const std::int64_t length = Frecording_time == INT64_MAX
                                            ? INT64_MAX
                                            : av::av_rescale_q(Frecording_time, MicroSeconds, in->time_base);
            if (in->end < offset) continue;
            if (length != INT64_MAX && in->start > length + offset) break;
            auto* out = static_cast<AVChapter*>(av::av_mallocz(sizeof(AVChapter)));
            if (!out) throw FFmpegException("av_mallocz fail");
            out->id = in->id;
            out->time_base = in->time_base;
            out->start = std::max<std::int64_t>(0, in->start - offset);
            out->end = std::min(length, in->end - offset);
            if (Fmetadata_chapters_autocopy) av::av_dict_copy(&out->metadata, in->metadata, 0);
            auto* grown = static_cast<AVChapter**>(av::av_realloc_array(os->chapters, os->nb_chapters + 1, sizeof(AVChapter*)));
            if (!grown) {
                av::av_dict_free(&out->metadata);
                av::av_free(out);
                throw FFmpegException("av_realloc fail");
            }
            os->chapters = grown;
            os->chapters[os->nb_chapters++] = out;
        }
    };
    if (!Fchapter_maps.empty()) {
        for (const TAVChapterMap& m : Fchapter_maps) {
            if (m.in_file < 0 || m.in_file >= static_cast<int>(Finput_files.size()))
                throw FFmpegException(FormatText("Invalid input file index %d in chapter mapping.", m.in_file));
            if (m.out_file < 0 || m.out_file >= static_cast<int>(Foutput_files.size()))
                throw FFmpegException(FormatText("Invalid output file index %d in chapter mapping.", m.out_file));
            copy(m.in_file, m.out_file);
        }
    } else if (Fmetadata_chapters_autocopy) {
        for (size_t i = 0; i < Finput_files.size(); ++i) {
            if (!Finput_files[i]->nb_chapters) continue;
            for (size_t o = 0; o < Foutput_files.size(); ++o)
                if (Foutput_files[o].Owner) copy(static_cast<int>(i), static_cast<int>(o));
            break;
        }
    }
}

void TCustomFFmpeg::WriteHeaders() {
    // A stop ends a header's write that waits (an output written in place, as in the main loop).
    const TBrokenRegistration broken(RegistersStops(), this, &TCustomFFmpeg::IsBrokenProc);
    bool allRtp = !Foutput_files.empty();
    for (size_t f = 0; f < Foutput_files.size(); ++f) {
        if (!Foutput_files[f].Owner) continue;
        AVFormatContext* oc = Foutput_files[f].Context;
        TDictionary options;
        ForgetLibraryError();
        if (const int rc = av::avformat_write_header(oc, options.Address()); rc < 0) {
            const std::string text =
                FormatText("Could not write header for output file #%d (incorrect codec parameters ?)", static_cast<int>(f));
            if (StoppedBy(rc, oc->pb)) throw ETaskStopped(ErrorText(text, rc));
            throw FFmpegException(WithLibraryReason(text));
        }
        allRtp = allRtp && std::string(oc->oformat->name) == "rtp";
    }
    if (allRtp) {
        std::vector<AVFormatContext*> contexts;
        for (TOutputFile& file : Foutput_files) contexts.push_back(file.Context);
        char sdp[2048];
        av::av_sdp_create(contexts.data(), static_cast<int>(contexts.size()), sdp, sizeof sdp);
        Log(TLogLevel::llInfo, "SDP:\r\n%s", TrimText(sdp).c_str());
    }
}

void TCustomFFmpeg::LogStreamMapping() {
    for (size_t f = 0; f < Foutput_files.size(); ++f)
        if (Foutput_files[f].Owner)
            av::av_dump_format(Foutput_files[f].Context, static_cast<int>(f), Foutput_files[f].Context->url, 1);
    if (FOutputStreams.empty()) return;
    std::string text = "Stream mapping:";
    for (const TAVOutputStream* ost : FOutputStreams) {
        if (ost->source_index < 0) continue;
        const TAVInputStream& ist = *FInputStreams[ost->source_index];
        const AVMediaType type = ist.st->codecpar->codec_type;
        text += FormatText("\r\n  Stream #%d.%d -> #%d.%d (%s)", ist.file_index, ist.index, FJoinMode ? 0 : ost->file_index,
                       ost->index, MediaTypeName(type).c_str());
        if (ost->sync_ist != ost->source_index && ost->sync_ist >= 0) {
            const TAVInputStream& sync = *FInputStreams[ost->sync_ist];
            text += FormatText(" [sync #%d.%d (%s)]", sync.file_index, sync.index,
                           MediaTypeName(sync.st->codecpar->codec_type).c_str());
        }
    }
    Log(TLogLevel::llVerbose, "%s", text.c_str());
}

// ---- main loop ----

int TCustomFFmpeg::ChooseInput(int ASegment) {
    auto reachedLimit = [this](const TAVOutputStream& AOst) {
        const int type = AOst.st->codecpar->codec_type;
        return type >= 0 && type < 4 && AOst.frame_number >= Fmax_frames[type];
    };
    if (FJoinMode) {
        const size_t n = Foutput_streams_for_file[0].size();
        for (size_t j = 0; j < n; ++j)
            if (reachedLimit(*FOutputStreams[ASegment * n + j])) return -1;
        return ASegment;
    }
    int file = -1;
    double smallestOpts = 1e100;
    double smallestIpts = 1e100;
    for (TAVOutputStream* ost : FOutputStreams) {
        if (FromPieces(*ost)) continue;  // its packets are the pieces', not the input's
        const TAVInputStream& ist = *FInputStreams[ost->source_index];
        if (ist.is_past_recording_time || FNoPacket[ist.file_index]) continue;
        const double opts = static_cast<double>(OutputPosition(*ost)) / AV_TIME_BASE;
        const double ipts = static_cast<double>(ist.pts);
        if (!FInputFileTable[ist.file_index].eof_reached) {
            if (ipts < smallestIpts) {
                smallestIpts = ipts;
                if (Finput_sync) file = ist.file_index;
            }
            if (opts < smallestOpts) {
                smallestOpts = opts;
                if (!Finput_sync) file = ist.file_index;
            }
        }
        if (reachedLimit(*ost)) return -1;
    }
    return file;
}

void TCustomFFmpeg::AdjustPacketTimestamps(TAVInputStream& AIst, AVPacket* APacket) {
    const AVRational tb = AIst.st->time_base;
    const int file = AIst.file_index;
    const std::int64_t offset = av::av_rescale_q(Finput_files_ts_offset[file], MicroSeconds, tb);
    if (APacket->dts != AV_NOPTS_VALUE) APacket->dts += offset;
    if (APacket->pts != AV_NOPTS_VALUE) APacket->pts += offset;
    const std::vector<double>& scale = Finput_files_ts_scale[file];
    if (APacket->stream_index < static_cast<int>(scale.size())) {
        const double factor = scale[APacket->stream_index];
        if (APacket->dts != AV_NOPTS_VALUE) APacket->dts = std::llround(APacket->dts * factor);
        if (APacket->pts != AV_NOPTS_VALUE) APacket->pts = std::llround(APacket->pts * factor);
    }
    // Formats that declare discontinuous time stamps: a jump moves the input's offset.
    if (APacket->dts != AV_NOPTS_VALUE && AIst.next_pts != AV_NOPTS_VALUE &&
        (Finput_files[file]->iformat->flags & AVFMT_TS_DISCONT) && !Fcopy_ts) {
        const std::int64_t dtsUs = av::av_rescale_q(APacket->dts, tb, MicroSeconds);
        const std::int64_t delta = dtsUs - AIst.next_pts;
        if (std::llabs(delta) > static_cast<std::int64_t>(Fdts_delta_threshold * AV_TIME_BASE) || dtsUs + 1 < AIst.pts) {
            Finput_files_ts_offset[file] -= delta;
            const std::int64_t shift = av::av_rescale_q(delta, MicroSeconds, tb);
            APacket->dts -= shift;
            if (APacket->pts != AV_NOPTS_VALUE) APacket->pts -= shift;
            if (Fverbose >= 3)
                Log(TLogLevel::llVerbose, "timestamp discontinuity %" PRId64 ", new offset= %" PRId64, delta,
                    Finput_files_ts_offset[file]);
        }
    }
}

void TCustomFFmpeg::MainLoop() {
    Ftimer_start = Clock();
    FReportedDuration = 0;
    std::int64_t lastReport = Ftimer_start;
    FNoPacket.assign(Finput_files.size(), false);
    FDecodeErrors = 0;
    int segment = 0;
    int tryAgain = 0;
    TPacketPtr packet = MakePacket();
    if (!packet) throw FFmpegException("av_mallocz fail");

    // A stop request also ends a blocking read, and a blocking write into an output written in
    // place (a pipe whose reader stalls), up to the trailer. An output written to a file of its own
    // has no interrupt: its writes never lose data to a stop, which the loop sees between packets.
    const TBrokenRegistration broken(RegistersStops(), this, &TCustomFFmpeg::IsBrokenProc);
    FChunkEnded = false;
    FChunkStartClock.reset();
    FChunkResult = TChunkResult{};
    while (!FBroken && !FChunkEnded) {
        WaitWhilePaused();
        if (FBroken) break;
        ForgetLibraryError();
        const int file = ChooseInput(segment);
        if (file < 0) {
            if (FJoinMode || tryAgain == 0) break;
            FNoPacket.assign(Finput_files.size(), false);
            tryAgain = 0;
            av::av_usleep(10000);
            continue;
        }
        if (Flimit_filesize && Foutput_files[0].Context->pb &&
            av::avio_seek(Foutput_files[0].Context->pb, 0, SEEK_CUR) >= Flimit_filesize)
            break;

        Step(TTaskStep::tsRead);
        const int rc = av::av_read_frame(Finput_files[file].get(), packet.get());
        if (rc == AVERROR(EAGAIN)) {
            FNoPacket[file] = true;
            ++tryAgain;
            continue;
        }
        if (rc < 0) {
            // A read that a stop ended is no end of the input (nor of a joined segment).
            if (FBroken) break;
            FInputFileTable[file].eof_reached = true;
            if (Fopt_shortest && !FJoinMode) break;
            if (FJoinMode && !SwitchSegment(segment)) break;
            continue;
        }
        FNoPacket.assign(Finput_files.size(), false);
        tryAgain = 0;
        FCurrentFile = file;
        AVFormatContext* ic = Finput_files[file].get();
        if (Fdo_pkt_dump && packet->stream_index < static_cast<int>(ic->nb_streams))
            av::av_pkt_dump_log2(nullptr, AV_LOG_INFO, packet.get(), Fdo_hex_dump ? 1 : 0, ic->streams[packet->stream_index]);

        if (packet->stream_index >= FInputFileTable[file].nb_streams) {
            av::av_packet_unref(packet.get());
            continue;
        }
        TAVInputStream& ist = *FInputStreams[FInputFileTable[file].ist_index + packet->stream_index];
        if (ist.discard) {
            av::av_packet_unref(packet.get());
            continue;
        }
        AdjustPacketTimestamps(ist, packet.get());

        if (Frecording_time != INT64_MAX) {
            // The recording ends at a presentation time. A packet shown after it is left out,
            // but the stream is read on while packets are decoded before it: with reordered
            // pictures a later packet may still be shown before the end, and a decoded one after
            // it may be what that picture refers to (its own picture is left out when decoded).
            const std::int64_t end = Frecording_time + Fstart_time;
            const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            const std::int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : packet->pts;
            const auto after = [&](std::int64_t ATs) {
                return ATs != AV_NOPTS_VALUE && av::av_compare_ts(ATs, ist.st->time_base, end, MicroSeconds) >= 0;
            };
            // A cut without encoding keeps a copied picture decoded before the end and shown
            // after it: the pictures shown before the end may lean on it.
            const bool referenced = Fkeyframe_cut && ist.st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
            if (after(dts) || (after(pts) && !ist.decoding_needed && !referenced)) {
                if (after(dts)) ist.is_past_recording_time = true;
                av::av_packet_unref(packet.get());
                continue;
            }
        }

        if (ProcessPacket(ist, packet.get()) < 0) {
            ++FDecodeErrors;
            const std::string text = "Error while decoding stream " +
                                     StreamLabel(ist.file_index, ist.index, ist.st->codecpar->codec_type);
            av::av_packet_unref(packet.get());
            if (Fexit_on_error) throw FFmpegException(text);
            if (Fverbose >= 0) Log(TLogLevel::llVerbose, "%s", text.c_str());
            continue;
        }
        av::av_packet_unref(packet.get());
        // The joined pictures go along with the source's sound, a second ahead of it.
        if (FPieces && ist.pts != AV_NOPTS_VALUE) FeedPieces(ist.pts + AV_TIME_BASE);

        const std::int64_t now = Clock();
        if (now - lastReport > ReportInterval) {
            lastReport = now;
            ReportProgress(false, FJoinMode ? segment : file);
        }
    }

    // Flush what the decoders and converters still hold, drain every encoder (its delayed frames
    // are written), then finish the files.
    ForgetLibraryError();
    for (auto& ist : FInputStreams)
        if (ist->decoding_needed && !ist->decoder_flushed) FlushInputStream(*ist);
    EndChunkClock();
    FeedPieces(INT64_MAX);
    for (TAVOutputStream* ost : FOutputStreams) {
        if (ost->shared) continue;
        if (ost->encoding_needed) DrainEncoder(*ost);
        else if (ost->stream_copy && ost->BitstreamFilter()) WriteOutputPacket(*ost, nullptr);
    }
    if (!FBroken) RefuseEmptyOutput();
    for (size_t f = 0; f < Foutput_files.size(); ++f) {
        if (!Foutput_files[f].Owner) continue;
        Step(TTaskStep::tsTrailer);
        ForgetLibraryError();
        if (const int rc = av::av_write_trailer(Foutput_files[f].Context); rc < 0)
            RaiseLibraryFailure("av_write_trailer()", rc, Foutput_files[f].Context->pb);
    }
    ReportChunk();
    ReportProgress(true, -1);
    CloseCodecs();
    FFinished = !FBroken;
}

bool TCustomFFmpeg::SwitchSegment(int& ASegment) {
    const size_t n = Foutput_streams_for_file[0].size();
    const int k = ASegment;
    // The segment's decoders and converters give what they hold. The shared encoders stay open
    // and are not drained: they go on with the next segment's frames at continuing time stamps
    // and are drained once, at the end of the output (draining or reopening them here would lose
    // each segment's delayed frames and could change the stream's header in mid-file).
    for (auto& ist : FInputStreams) {
        if (ist->file_index != k || !ist->decoding_needed) continue;
        FlushInputStream(*ist);
        if (ist->dec) av::avcodec_flush_buffers(ist->dec.get());
    }
    const bool last = k + 1 >= static_cast<int>(Finput_files.size());
    FillSegment(k);
    std::int64_t end = 0;
    for (size_t j = 0; j < n; ++j) {
        TAVOutputStream& current = *FOutputStreams[k * n + j];
        if (!last) {
            TAVOutputStream& next = *FOutputStreams[(k + 1) * n + j];
            next.sync_opts = current.sync_opts;
            next.frame_number = current.frame_number;
            next.forced_kf_index = current.forced_kf_index;
        }
        end = std::max(end, OutputPosition(current));
        current.show_fps = 0;
    }
    if (last) return false;
    Finput_files_ts_offset[k + 1] += end;
    ++ASegment;
    return true;
}

void TCustomFFmpeg::FillSegment(int ASegment) {
    // A segment without pictures is black and one without sound silent for the segment's length;
    // sound that ends before the pictures is completed with silence, so that the next segment's
    // sound starts in step with its pictures. (Pictures that end early are held by the next
    // segment's frame-rate synchronisation.)
    const size_t n = Foutput_streams_for_file[0].size();
    std::int64_t end = 0;
    for (size_t j = 0; j < n; ++j) end = std::max(end, OutputPosition(*FOutputStreams[ASegment * n + j]));
    for (size_t j = 0; j < n; ++j) {
        TAVOutputStream& ost = *FOutputStreams[ASegment * n + j];
        if (!ost.encoding_needed) continue;
        const AVMediaType type = ost.Encoder()->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && ost.source_index < 0) FillVideoUntil(ost, end);
        else if (type == AVMEDIA_TYPE_AUDIO) FillAudioUntil(ost, end);
    }
}

void TCustomFFmpeg::RefuseEmptyOutput() {
    // A chunk after the source's last picture has nothing to write, and is no failure.
    if (FChunkSeam) return;
    for (const TAVOutputStream* ost : FOutputStreams) {
        if (ost->wrote_packets > 0) return;
        // A first pass's result is its statistics: some encoders code no packet in it (libvpx).
        if (ost->encoding_needed && ost->Encoder() && (ost->Encoder()->flags & AV_CODEC_FLAG_PASS1)) return;
    }
    // Nothing came out of the inputs (an initialisation segment without samples, a stream that
    // cannot be decoded): a file holding a bare header is no conversion.
    for (TOutputFile& file : Foutput_files) file.Discard = true;
    std::string names;
    for (const std::string& name : FInputFileNames) names += (names.empty() ? "\"" : ", \"") + name + "\"";
    std::string text = "No picture and no sound could be converted from " + names + ": the output would be empty";
    if (FDecodeErrors > 0) text += FormatText(" (%d packets could not be decoded)", FDecodeErrors);
    throw FFmpegException(text);
}

// ---- packets ----

int TCustomFFmpeg::ProcessPacket(TAVInputStream& AIst, const AVPacket* APacket) {
    if (AIst.next_pts == AV_NOPTS_VALUE) AIst.next_pts = AIst.pts;
    if (APacket && APacket->dts != AV_NOPTS_VALUE)
        AIst.next_pts = AIst.pts = av::av_rescale_q(APacket->dts, AIst.st->time_base, MicroSeconds);
    const std::int64_t packetPts = AIst.next_pts;  // position of this packet's start

    if (AIst.decoding_needed) {
        if (DecodeAndPass(AIst, APacket) < 0) return -1;
    } else if (APacket) {
        // Not decoded: the whole packet is consumed at once.
        AIst.pts = AIst.next_pts;
        const AVCodecParameters* par = AIst.st->codecpar;
        std::int64_t duration = 0;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->frame_size > 0 && par->sample_rate > 0)
            duration = static_cast<std::int64_t>(AV_TIME_BASE) * par->frame_size / par->sample_rate;
        else if (APacket->duration > 0)
            duration = av::av_rescale_q(APacket->duration, AIst.st->time_base, MicroSeconds);
        else if (par->codec_type == AVMEDIA_TYPE_VIDEO && AIst.st->avg_frame_rate.num && AIst.st->avg_frame_rate.den)
            duration = av::av_rescale_q(1, av_inv_q(AIst.st->avg_frame_rate), MicroSeconds);
        AIst.next_pts += duration;
    }
    if (!APacket) return 0;

    // Copied streams take the packet itself once the trim start is reached.
    if (Frate_emu) {
        const std::int64_t ahead = packetPts - (Clock() - AIst.start);
        if (ahead > 1000) av::av_usleep(static_cast<unsigned>(ahead / 1000 * 1000));
    }
    // A copied packet is judged by its presentation time (decoding order lags it by the
    // reordering delay, which would skip the key frame that starts the output).
    const std::int64_t presentation =
        APacket->pts != AV_NOPTS_VALUE ? av::av_rescale_q(APacket->pts, AIst.st->time_base, MicroSeconds) : packetPts;
    if (Fstart_time != 0 && presentation < Fstart_time) return 0;
    if (Fkeyframe_cut && presentation < 0 && AIst.file_index < static_cast<int>(Finput_files_sought.size()) &&
        Finput_files_sought[static_cast<size_t>(AIst.file_index)])
        return 0;
    for (TAVOutputStream* ost : FOutputStreams)
        if (ost->stream_copy && FedBy(*ost, AIst)) CopyPacket(*ost, AIst, APacket);
    return 0;
}

int TCustomFFmpeg::DecodeAndPass(TAVInputStream& AIst, const AVPacket* APacket) {
    AVCodecContext* dec = AIst.dec.get();
    const AVMediaType type = AIst.st->codecpar->codec_type;
    if (type == AVMEDIA_TYPE_SUBTITLE) {
        if (!APacket) return 0;
        AVSubtitle subtitle{};
        int got = 0;
        if (av::avcodec_decode_subtitle2(dec, &subtitle, &got, const_cast<AVPacket*>(APacket)) < 0) return -1;
        AIst.pts = AIst.next_pts;
        if (got) {
            const std::int64_t packetPts =
                APacket->pts != AV_NOPTS_VALUE ? av::av_rescale_q(APacket->pts, AIst.st->time_base, MicroSeconds) : AV_NOPTS_VALUE;
            // The track drawn into the picture keeps its rectangles before an output may change them.
            if (FSubtitleBurner && AIst.file_index == FBurnFile && AIst.index == FBurnStream)
                FSubtitleBurner->Add(subtitle, (packetPts != AV_NOPTS_VALUE ? packetPts : AIst.pts) + FBurnDelay, dec->width,
                                     dec->height);
            try {
                PassDecoded(AIst, nullptr, &subtitle, packetPts, AIst.pts);
            } catch (...) {
                av::avsubtitle_free(&subtitle);
                throw;
            }
            av::avsubtitle_free(&subtitle);
        }
        return 0;
    }
    if (type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_VIDEO) return -1;

    Step(TTaskStep::tsDecode);
    int rc = av::avcodec_send_packet(dec, APacket);
    if (rc < 0 && rc != AVERROR_EOF && rc != AVERROR(EAGAIN)) return -1;
    int frames = 0;
    AVFrame* frame = AIst.frame.get();
    for (;;) {
        rc = av::avcodec_receive_frame(dec, frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
        if (rc < 0) return -1;
        if (++frames == 2 && APacket && (Fverbose > 1 || (Fverbose > 0 && !AIst.showed_multi_packet_warning))) {
            Log(TLogLevel::llError, "Multiple frames in a packet from stream %d", AIst.index);
            AIst.showed_multi_packet_warning = true;
        }
        AIst.pts = AIst.next_pts;
        if (type == AVMEDIA_TYPE_VIDEO) {
            const AVRational tb = AIst.st->time_base;
            const std::int64_t reordered = frame->pts != AV_NOPTS_VALUE ? av::av_rescale_q(frame->pts, tb, MicroSeconds) : AV_NOPTS_VALUE;
            const std::int64_t dts = frame->pkt_dts != AV_NOPTS_VALUE ? av::av_rescale_q(frame->pkt_dts, tb, MicroSeconds) : AIst.pts;
            const std::int64_t best = GuessCorrectPts(AIst.pts_ctx, reordered, dts);
            if (best != AV_NOPTS_VALUE) AIst.pts = AIst.next_pts = best;
            // A stream without any time stamps (raw H.264) starts at 0: the reordering delay
            // taken off at set-up is only made up by packet time stamps, and its first pictures
            // would otherwise fall before the output's start and be dropped.
            if (frame->pts == AV_NOPTS_VALUE && frame->pkt_dts == AV_NOPTS_VALUE && AIst.frame_number == 0 && AIst.pts < 0)
                AIst.pts = AIst.next_pts = 0;
            AVRational rate = AIst.st->avg_frame_rate.num ? AIst.st->avg_frame_rate : dec->framerate;
            const std::int64_t step =
                rate.num && rate.den ? av::av_rescale_q(2 + frame->repeat_pict, AVRational{rate.den, rate.num * 2}, MicroSeconds) : 0;
            AIst.next_pts += step;
            // How long the picture is shown: its own duration when the container gives one.
            AIst.picture_duration = frame->pkt_duration > 0 ? av::av_rescale_q(frame->pkt_duration, tb, MicroSeconds) : step;
            AIst.quality = frame->quality;
            frame->pts = AIst.pts;  // microseconds from here on
            ProcessDecodedVideo(AIst, frame);
        } else {
            // The decoder's own time for the block: a decoder working on several packets at once
            // (frame threads) gives its blocks out later than their packets are read, and the
            // start it cut (an encoder's priming) is already taken off.
            if (frame->pts != AV_NOPTS_VALUE)
                AIst.pts = AIst.next_pts = av::av_rescale_q(frame->pts, AIst.st->time_base, MicroSeconds);
            if (frame->sample_rate > 0)
                AIst.next_pts += static_cast<std::int64_t>(AV_TIME_BASE) * frame->nb_samples / frame->sample_rate;
            frame->pts = AIst.pts;
            ProcessDecodedAudio(AIst, frame);
            PassDecoded(AIst, frame, nullptr, AV_NOPTS_VALUE, AIst.pts);
        }
        av::av_frame_unref(frame);
    }
    return 0;
}

void TCustomFFmpeg::PassDecoded(TAVInputStream& AIst, const AVFrame* AFrame, AVSubtitle* ASubtitle,
                                std::int64_t APacketPts, std::int64_t APts) {
    if (Frate_emu) {
        const std::int64_t ahead = APts - (Clock() - AIst.start);
        if (ahead > 1000) av::av_usleep(static_cast<unsigned>(ahead / 1000 * 1000));
    }
    if (Fstart_time != 0 && APts < Fstart_time) return;
    for (TAVOutputStream* ost : FOutputStreams) {
        if (!ost->encoding_needed || !FedBy(*ost, AIst)) continue;
        switch (AIst.st->codecpar->codec_type) {
            case AVMEDIA_TYPE_AUDIO: EncodeAudio(*ost, AIst, AFrame); break;
            case AVMEDIA_TYPE_VIDEO: FilterAndEncodeVideo(*ost, AIst, AFrame); break;
            case AVMEDIA_TYPE_SUBTITLE: EncodeSubtitle(*ost, AIst, ASubtitle, APacketPts); break;
            default: throw FFmpegException("invalid codec_type");
        }
    }
}

void TCustomFFmpeg::FlushInputStream(TAVInputStream& AIst) {
    ProcessPacket(AIst, nullptr);
    DrainDeinterlacer(AIst);
    for (TAVOutputStream* ost : FOutputStreams) {
        if (!ost->encoding_needed || !FedBy(*ost, AIst)) continue;
        FinishStreamInput(*ost, AIst);
        // The last picture is shown for as long as it lasts (a still of a second at the end of a
        // clip is a second of the output, not one frame); a chunk that ended before the input did
        // leaves that to the next chunk's first picture.
        if (ost->Encoder()->codec_type == AVMEDIA_TYPE_VIDEO && !FChunkEnded)
            FillVideoUntil(*ost, ost->last_picture_end);
    }
    AIst.decoder_flushed = true;
}

// ---- progress ----

void TCustomFFmpeg::ReportProgress(bool AIsLast, int AFileIndex) {
    std::int64_t size = 0;
    if (AVIOContext* pb = Foutput_files.empty() ? nullptr : Foutput_files[0].Context->pb) {
        size = av::avio_size(pb);
        if (size < 0) size = av::avio_seek(pb, 0, SEEK_CUR);
    }
    double ti1 = 1e10;
    const bool subtitlesOnly = std::all_of(FOutputStreams.begin(), FOutputStreams.end(), [](const TAVOutputStream* AOst) {
        return AOst->st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE;
    });
    int frame = -1;
    int fps = -1;
    float q = -1.0f;
    std::string line;
    bool videoSeen = false;
    for (TAVOutputStream* ost : FOutputStreams) {
        if (ost->st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            const float quality = ost->stream_copy || ost->coded_quality < 0 ? -1.0f
                                                                             : static_cast<float>(ost->coded_quality) / FF_QP2LAMBDA;
            if (!videoSeen && ost->show_fps == 1) {
                videoSeen = true;
                if (ost->frame_number == 0) return;
                const double t = static_cast<double>(Clock() - Ftimer_start) / AV_TIME_BASE;
                frame = ost->frame_number;
                fps = t > 1 ? static_cast<int>(frame / t + 0.5) : 0;
                q = quality;
                line += FormatText("frame=%5d fps=%3d q=%3.1f ", frame, fps, q);
                if (AIsLast) line += "L";
                if (Fqp_hist) {
                    const int qp = static_cast<int>(std::lround(q));
                    if (qp >= 0 && qp < 52) ++QpHistogram()[qp];
                    for (int j = 0; j < 32; ++j)
                        line += FormatText("%X", static_cast<int>(std::lround(std::log2(QpHistogram()[j].load() + 1))));
                }
                if (AVCodecContext* enc = ost->Encoder(); enc && (enc->flags & AV_CODEC_FLAG_PSNR)) {
                    line += "PSNR=";
                    double total = 0;
                    const double scale = 255.0 * 255.0 * enc->width * enc->height;
                    for (int j = 0; j < 3; ++j) {
                        const double error = AIsLast ? ost->total_error[j] : ost->coded_error[j];
                        double s = j ? scale / 4 : scale;
                        if (AIsLast) s *= frame;
                        total += error;
                        const double p = error > 0 ? -10.0 * std::log10(error / s) : 0;
                        line += FormatText("%c:%2.2f ", "YUV"[j], p);
                    }
                    const double all = scale * 1.5 * (AIsLast ? frame : 1);
                    line += FormatText("*:%2.2f ", total > 0 ? -10.0 * std::log10(total / all) : 0);
                }
            } else if (videoSeen) {
                line += FormatText("q=%2.1f ", quality);
            }
        }
        // Subtitles come now and then: a track whose last line is early is no measure of how far
        // the pictures and the sound have got (unless the output holds nothing else).
        if (ost->st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE && !subtitlesOnly) continue;
        const double pts = static_cast<double>(ost->Mux().next_position) / AV_TIME_BASE;
        if (pts < ti1 && pts > 0) ti1 = pts;
    }
    if (ti1 < 0.01) ti1 = 0.01;
    // The smallest stream position can step back when a stream starts late (its first packet
    // ends before the others'); the reported duration never does.
    if (ti1 < 1e10) {
        ti1 = std::max(ti1, FReportedDuration);
        FReportedDuration = ti1;
    }

    if (OnProgress || Fverbose > 0 || AIsLast) {
        const double bitrate = static_cast<double>(size) * 8 / ti1 / 1000;
        line += FormatText("size=%8.0fkB time=%0.2f bitrate=%6.1fkbits/s", static_cast<double>(size) / 1024, ti1, bitrate);
        if (Fnb_frames_dup || Fnb_frames_drop) line += FormatText(" dup=%d drop=%d", Fnb_frames_dup, Fnb_frames_drop);
        if (FShowDupOrDrop && OnProgress && Fverbose >= 0) {
            Log(TLogLevel::llVerbose, "%s", line.c_str());
            FShowDupOrDrop = false;
        }
        if (OnProgress) {
            std::int64_t current = std::llround(ti1 * AV_TIME_BASE);
            std::int64_t total = FTotalOutputDuration;
            if (FChunkSeam && ti1 < 1e10) {
                // A chunk's progress is over its own window of the job (once it has a position).
                const std::int64_t from = Fchunk_start != AV_NOPTS_VALUE ? Fchunk_start : 0;
                const std::int64_t to = Fchunk_end != AV_NOPTS_VALUE ? Fchunk_end : total;
                if (to > from) {
                    current = std::clamp<std::int64_t>(current - from, 0, to - from);
                    total = to - from;
                }
            }
            OnProgress(this, AFileIndex, frame, fps, q, static_cast<float>(bitrate), size, current, total);
        }
        else if (Fverbose >= 0)
            Log(TLogLevel::llVerbose, "%s", line.c_str());
    }
    if (AIsLast && Fverbose >= 0) {
        const double sum = static_cast<double>(Fvideo_size + Faudio_size + Fextra_size);
        Log(TLogLevel::llVerbose, "video:%1.0fkB audio:%1.0fkB global headers:%1.0fkB muxing overhead %f%%\r\n",
            static_cast<double>(Fvideo_size) / 1024, static_cast<double>(Faudio_size) / 1024,
            static_cast<double>(Fextra_size) / 1024, sum > 0 ? (static_cast<double>(size) - sum) * 100 / sum : 0.0);
    }
}

}  // namespace vidorra
