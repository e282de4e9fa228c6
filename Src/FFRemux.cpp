#include "FFRemux.h"

#include <cstdio>
#include <vector>

#include "FFPtr.h"
#include "FFUtils.h"
#include "UnicodeProtocol.h"

namespace vidorra {

namespace {

struct TDictionaryDeleter {
    void operator()(AVDictionary* p) const { av::av_dict_free(&p); }
};

// Chapters of the input, as they are, onto the output.
bool CopyChapters(const AVFormatContext* AIn, AVFormatContext* AOut) {
    for (unsigned i = 0; i < AIn->nb_chapters; ++i) {
        const AVChapter* in = AIn->chapters[i];
        auto* out = static_cast<AVChapter*>(av::av_mallocz(sizeof(AVChapter)));
        if (!out) return false;
        out->id = in->id;
        out->time_base = in->time_base;
        out->start = in->start;
        out->end = in->end;
        av::av_dict_copy(&out->metadata, in->metadata, 0);
        auto* grown = static_cast<AVChapter**>(av::av_realloc_array(AOut->chapters, AOut->nb_chapters + 1, sizeof(AVChapter*)));
        if (!grown) {
            av::av_dict_free(&out->metadata);
            av::av_free(out);
            return false;
        }
        AOut->chapters = grown;
        AOut->chapters[AOut->nb_chapters++] = out;
    }
    return true;
}

std::string Copy(const std::string& AInput, const std::string& AOutput, const std::string& AMuxer,
                 const std::map<std::string, std::string>& AMuxerOptions, const std::function<bool()>& AStopped) {
    AVFormatContext* raw = nullptr;
    if (int code = OpenInputContext(&raw, FileNameForLibrary(AInput), nullptr, nullptr); code < 0)
        return ErrorText(AInput, code);
    TInputContextPtr input(raw);
    if (int code = av::avformat_find_stream_info(input.get(), nullptr); code < 0) return ErrorText(AInput, code);

    AVFormatContext* rawOut = nullptr;
    // Without a muxer named: the one the output's name calls for, else the input's own (a demuxer
    // may name several formats, "matroska,webm": the first is a muxer's name).
    std::string muxer = AMuxer;
    if (muxer.empty()) {
        const AVOutputFormat* guessed = av::av_guess_format(nullptr, AOutput.c_str(), nullptr);
        const std::string own = input->iformat->name;
        muxer = guessed ? std::string(guessed->name) : own.substr(0, own.find(','));
    }
    if (int code = av::avformat_alloc_output_context2(&rawOut, nullptr, muxer.c_str(), nullptr); code < 0 || !rawOut)
        return ErrorText(muxer, code < 0 ? code : AVERROR_MUXER_NOT_FOUND);
    std::unique_ptr<AVFormatContext, TOutputContextDeleter> output(rawOut);

    // Matroska stores a sound encoder's delay beside the track (CodecDelay) and its demuxer gives
    // the blocks' times with the delay taken off; written back as they came, the delay would be
    // taken off twice. Those times get the delay back, so every block stays where it was.
    const bool storedDelay = std::string(input->iformat->name).find("matroska") != std::string::npos;
    std::vector<std::int64_t> delayOf(input->nb_streams, 0);
    std::vector<int> streamOf(input->nb_streams, -1);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* in = input->streams[i];
        AVStream* out = av::avformat_new_stream(output.get(), nullptr);
        if (!out) return "Cannot add a stream to " + AOutput;
        if (int code = av::avcodec_parameters_copy(out->codecpar, in->codecpar); code < 0)
            return ErrorText(AOutput, code);
        out->codecpar->codec_tag = 0;  // the muxer picks its own tag for the codec
        out->time_base = in->time_base;
        out->avg_frame_rate = in->avg_frame_rate;
        out->r_frame_rate = in->r_frame_rate;
        out->sample_aspect_ratio = in->sample_aspect_ratio;
        out->disposition = in->disposition;
        av::av_dict_copy(&out->metadata, in->metadata, 0);
        streamOf[i] = out->index;
        if (storedDelay && in->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && in->codecpar->initial_padding > 0 &&
            in->codecpar->sample_rate > 0)
            delayOf[i] = av::av_rescale_q(in->codecpar->initial_padding, AVRational{1, in->codecpar->sample_rate},
                                          in->time_base);
    }
    av::av_dict_copy(&output->metadata, input->metadata, 0);
    // The time stamps stay as the file has them: a stream that starts before zero (a sound
    // encoder's delay) is not moved again, with every other stream after it.
    output->avoid_negative_ts = AVFMT_AVOID_NEG_TS_DISABLED;
    if (!CopyChapters(input.get(), output.get())) return "Out of memory for the chapters of " + AOutput;

    if (int code = OpenIOContext(&output->pb, FileNameForLibrary(AOutput), AVIO_FLAG_WRITE, nullptr, nullptr); code < 0)
        return ErrorText(AOutput, code);
    AVDictionary* rawOptions = nullptr;
    for (const auto& [name, value] : AMuxerOptions) av::av_dict_set(&rawOptions, name.c_str(), value.c_str(), 0);
    std::unique_ptr<AVDictionary, TDictionaryDeleter> options(rawOptions);
    {
        AVDictionary* pending = options.release();
        const int code = av::avformat_write_header(output.get(), &pending);
        options.reset(pending);
        if (code < 0) return ErrorText(AOutput, code);
        // An option the muxer did not take would leave the file without what it was written for.
        if (const AVDictionaryEntry* unused = av::av_dict_get(options.get(), "", nullptr, AV_DICT_IGNORE_SUFFIX))
            return std::string("The muxer ") + muxer + " has no option " + unused->key;
    }

    std::unique_ptr<AVPacket, TPacketDeleter> packet(av::av_packet_alloc());
    if (!packet) return "Out of memory for a packet";
    for (;;) {
        if (AStopped && AStopped()) return RemuxStoppedText;
        const int read = av::av_read_frame(input.get(), packet.get());
        if (read == AVERROR_EOF) break;
        if (read < 0) return ErrorText(AInput, read);
        const int in = packet->stream_index;
        if (in < 0 || in >= static_cast<int>(streamOf.size())) {
            av::av_packet_unref(packet.get());
            continue;
        }
        if (delayOf[in] != 0) {
            if (packet->pts != AV_NOPTS_VALUE) packet->pts += delayOf[in];
            if (packet->dts != AV_NOPTS_VALUE) packet->dts += delayOf[in];
        }
        packet->stream_index = streamOf[in];
        av::av_packet_rescale_ts(packet.get(), input->streams[in]->time_base, output->streams[streamOf[in]]->time_base);
        packet->pos = -1;
        if (int code = av::av_interleaved_write_frame(output.get(), packet.get()); code < 0)
            return ErrorText(AOutput, code);
    }
    if (int code = av::av_write_trailer(output.get()); code < 0) return ErrorText(AOutput, code);
    if (int code = CloseIOContext(&output->pb); code < 0) return ErrorText(AOutput, code);
    return {};
}

}  // namespace

std::string RemuxStreams(const std::string& AInput, const std::string& AOutput, const std::string& AMuxer,
                         const std::map<std::string, std::string>& AMuxerOptions,
                         const std::function<bool()>& AStopped) {
    std::string error = Copy(AInput, AOutput, AMuxer, AMuxerOptions, AStopped);
    if (!error.empty()) std::remove(AOutput.c_str());
    return error;
}

}  // namespace vidorra
