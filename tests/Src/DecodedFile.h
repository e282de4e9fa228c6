// What a media file holds when decoded: per stream its kind, the decoded pictures' times or the
// decoded samples, and how many packets could not be decoded; its chapters and title. Compares the
// outputs of a chunked and of a whole-file conversion.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FFmpegEngineTestSupport.h"

namespace vidorra::test {

// What a file holds when decoded: per stream its kind, the decoded pictures' times (in the
// stream's time base) or the decoded samples, and how many packets could not be decoded.
struct TDecodedStream {
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID Codec = AV_CODEC_ID_NONE;
    AVRational TimeBase{0, 1};
    std::vector<std::int64_t> PictureTimes;
    std::int64_t Samples = 0;
    int Errors = 0;
};
struct TDecoded {
    bool Opened = false;
    std::vector<TDecodedStream> Streams;
    int Chapters = 0;
    std::string Title;
};

inline TDecoded Decode(const std::string& AFileName) {
    TDecoded result;
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFileName), nullptr, nullptr) < 0) return result;
    TInputContextPtr ctx(raw);
    if (av::avformat_find_stream_info(ctx.get(), nullptr) < 0) return result;
    result.Opened = true;
    result.Chapters = static_cast<int>(ctx->nb_chapters);
    result.Title = MetadataValue(ctx->metadata, "title", "");
    std::vector<std::unique_ptr<AVCodecContext, TCodecContextDeleter>> decoders;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        TDecodedStream s;
        s.Type = st->codecpar->codec_type;
        s.Codec = st->codecpar->codec_id;
        s.TimeBase = st->time_base;
        result.Streams.push_back(s);
        const AVCodec* codec = av::avcodec_find_decoder(st->codecpar->codec_id);
        std::unique_ptr<AVCodecContext, TCodecContextDeleter> dec;
        if (codec && (s.Type == AVMEDIA_TYPE_VIDEO || s.Type == AVMEDIA_TYPE_AUDIO)) {
            dec.reset(av::avcodec_alloc_context3(codec));
            av::avcodec_parameters_to_context(dec.get(), st->codecpar);
            dec->pkt_timebase = st->time_base;
            if (av::avcodec_open2(dec.get(), codec, nullptr) < 0) dec.reset();
        }
        decoders.push_back(std::move(dec));
    }
    TPacketPtr packet = MakePacket();
    TFramePtr frame = MakeFrame();
    auto take = [&](unsigned AIndex) {
        TDecodedStream& s = result.Streams[AIndex];
        for (;;) {
            const int rc = av::avcodec_receive_frame(decoders[AIndex].get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) {
                ++s.Errors;
                return;
            }
            if (frame->decode_error_flags) ++s.Errors;
            if (s.Type == AVMEDIA_TYPE_VIDEO) s.PictureTimes.push_back(frame->best_effort_timestamp);
            else s.Samples += frame->nb_samples;
            av::av_frame_unref(frame.get());
        }
    };
    while (av::av_read_frame(ctx.get(), packet.get()) >= 0) {
        const auto index = static_cast<unsigned>(packet->stream_index);
        if (decoders[index]) {
            if (av::avcodec_send_packet(decoders[index].get(), packet.get()) < 0) ++result.Streams[index].Errors;
            take(index);
        }
        av::av_packet_unref(packet.get());
    }
    for (unsigned i = 0; i < decoders.size(); ++i) {
        if (!decoders[i]) continue;
        av::avcodec_send_packet(decoders[i].get(), nullptr);
        take(i);
    }
    return result;
}

// What two conversions of the same job must share: every picture's time (and more than
// AMinPictures of them), every sound stream's samples, and no decoding error in either.
inline void ExpectSameMedia(const std::string& AExpected, const std::string& AActual, std::size_t AMinPictures) {
    SCOPED_TRACE(AActual);
    const TDecoded expected = Decode(AExpected);
    const TDecoded actual = Decode(AActual);
    ASSERT_TRUE(expected.Opened && actual.Opened);
    ASSERT_EQ(expected.Streams.size(), actual.Streams.size());
    for (std::size_t i = 0; i < expected.Streams.size(); ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        const TDecodedStream& e = expected.Streams[i];
        const TDecodedStream& a = actual.Streams[i];
        EXPECT_EQ(e.Type, a.Type);
        EXPECT_EQ(e.Codec, a.Codec);
        EXPECT_EQ(a.Errors, 0);
        EXPECT_EQ(e.Errors, 0);
        if (e.Type == AVMEDIA_TYPE_VIDEO) {
            EXPECT_GT(e.PictureTimes.size(), AMinPictures);
            EXPECT_EQ(e.PictureTimes, a.PictureTimes);
        }
        if (e.Type == AVMEDIA_TYPE_AUDIO) {
            EXPECT_GT(e.Samples, 0);
            EXPECT_EQ(e.Samples, a.Samples);
        }
    }
}

}  // namespace vidorra::test
