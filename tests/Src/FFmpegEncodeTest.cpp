// The task engine re-encoding (inline, no worker): containers and encoders end to end, the filter
// chain, trims and joins, frame-rate and audio synchronisation, size changes, hooks and previews,
// two-pass encoding and bitstream filter failures. Every output is probed with the libraries.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "FFmpegEngineTestSupport.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

class EncodeTest : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineLibraries(); }
    TTempDir FTemp;
};

// Runs a built task inline and expects it to finish without an error.
void RunToEnd(TBuiltTask& ABuilt) {
    ASSERT_EQ(ABuilt.Error, "");
    ABuilt.Task->StartConvert(false);
    ASSERT_FALSE(ABuilt.Task->FatalException()) << ABuilt.Task->FatalMessage();
    ASSERT_TRUE(ABuilt.Task->Finished());
}

const TProbedStream* StreamOf(const TProbe& AProbe, AVMediaType AType) {
    for (const TProbedStream& s : AProbe.Streams)
        if (s.Type == AType) return &s;
    return nullptr;
}

// Decodes every picture of the first video stream and hands each to AVisit (as YUV planes).
int DecodePictures(const std::string& AFileName, const std::function<void(const AVFrame*)>& AVisit) {
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFileName), nullptr, nullptr) < 0) return -1;
    TInputContextPtr ctx(raw);
    if (av::avformat_find_stream_info(ctx.get(), nullptr) < 0) return -1;
    const int index = av::av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return -1;
    const AVCodec* codec = av::avcodec_find_decoder(ctx->streams[index]->codecpar->codec_id);
    TCodecContextPtr dec(av::avcodec_alloc_context3(codec));
    av::avcodec_parameters_to_context(dec.get(), ctx->streams[index]->codecpar);
    if (av::avcodec_open2(dec.get(), codec, nullptr) < 0) return -1;
    TPacketPtr packet = MakePacket();
    TFramePtr frame = MakeFrame();
    int count = 0;
    auto receive = [&] {
        while (av::avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            AVisit(frame.get());
            ++count;
            av::av_frame_unref(frame.get());
        }
    };
    while (av::av_read_frame(ctx.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) av::avcodec_send_packet(dec.get(), packet.get());
        av::av_packet_unref(packet.get());
        receive();
    }
    av::avcodec_send_packet(dec.get(), nullptr);
    receive();
    return count;
}

double MeanLuma(const AVFrame* AFrame) {
    double sum = 0;
    for (int y = 0; y < AFrame->height; ++y)
        for (int x = 0; x < AFrame->width; ++x) sum += AFrame->data[0][y * AFrame->linesize[0] + x];
    return sum / (AFrame->width * AFrame->height);
}

// The 16-bit samples of the first channel of a PCM stream, and the time of the first one.
std::vector<std::int16_t> ReadPcm(const std::string& AFileName, double& AFirstTime) {
    std::vector<std::int16_t> samples;
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFileName), nullptr, nullptr) < 0) return samples;
    TInputContextPtr ctx(raw);
    av::avformat_find_stream_info(ctx.get(), nullptr);
    const int index = av::av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return samples;
    const int channels = ctx->streams[index]->codecpar->ch_layout.nb_channels;
    AFirstTime = 1e9;
    TPacketPtr packet = MakePacket();
    while (av::av_read_frame(ctx.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            if (samples.empty() && packet->pts != AV_NOPTS_VALUE)
                AFirstTime = packet->pts * av_q2d(ctx->streams[index]->time_base);
            const auto* data = reinterpret_cast<const std::int16_t*>(packet->data);
            for (int i = 0; i + channels <= packet->size / 2; i += channels) samples.push_back(data[i]);
        }
        av::av_packet_unref(packet.get());
    }
    return samples;
}

// ---- containers and encoders ----

struct TEncodeCase {
    const char* Name;
    const char* Input;
    const char* Output;
    std::function<void(TOutputOptions&)> Options;
    AVCodecID Video;  // AV_CODEC_ID_NONE: no video stream
    AVCodecID Audio;
    int Width = 0;
    int Height = 0;
    int Frames = 0;
    std::uint32_t Tag = 0;  // expected codec tag of the video stream, 0: not checked
};

void PrintTo(const TEncodeCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

class EncodeCaseTest : public EncodeTest, public ::testing::WithParamInterface<TEncodeCase> {};

}  // namespace

// Each output is what was asked for: codecs, size, tag, every picture and the whole sound.
TEST_P(EncodeCaseTest, OutputHasTheRequestedStreams) {
    const TEncodeCase& c = GetParam();
    const std::string output = FTemp.File(c.Output);
    TOutputOptions options;
    c.Options(options);
    TBuiltTask built = BuildTask({{TestMedia(c.Input), {}}}, output, options);
    RunToEnd(built);

    const TProbe probe = Probe(output);
    ASSERT_TRUE(probe.Opened);
    const TProbedStream* video = StreamOf(probe, AVMEDIA_TYPE_VIDEO);
    const TProbedStream* audio = StreamOf(probe, AVMEDIA_TYPE_AUDIO);
    if (c.Video == AV_CODEC_ID_NONE) {
        EXPECT_EQ(video, nullptr);
    } else {
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->Codec, c.Video);
        EXPECT_EQ(video->Width, c.Width);
        EXPECT_EQ(video->Height, c.Height);
        EXPECT_EQ(video->Packets, c.Frames);
        EXPECT_NEAR(video->End - video->FirstPts, 2.0, 0.05);
        if (c.Tag) {
            EXPECT_EQ(video->CodecTag, c.Tag);
        }
    }
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->Codec, c.Audio);
    // The whole sound arrives, including what the encoder held back at the end (containers
    // without edit lists also keep the encoder's priming: MP3 in AVI ends 0.064 s late).
    EXPECT_NEAR(audio->End - std::max(0.0, audio->FirstPts), 2.0, 0.07);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, EncodeCaseTest,
    ::testing::Values(
        TEncodeCase{"H264AacCropPadNative", "h264_aac.mp4", "chain.mp4",
                    [](TOutputOptions& o) {
                        o.VideoCodec = "libx264";
                        o.AudioCodec = "aac";
                        o.VideoFilters = "nativeeq=10:20,nativehue=0:30,crop=300:220:10:10,pad=320:240:10:10:black,"
                                         "scale=240:180";
                    },
                    AV_CODEC_ID_H264, AV_CODEC_ID_AAC, 240, 180, 50},
        TEncodeCase{"Mpeg4XvidAvi", "h264_aac.mp4", "xvid.avi",
                    [](TOutputOptions& o) {
                        o.VideoCodec = "mpeg4";
                        o.VideoTag = "XVID";
                        o.AudioCodec = "libmp3lame";
                        o.FrameSize = "176x144";
                    },
                    AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3, 176, 144, 50, MKTAG('X', 'V', 'I', 'D')},
        TEncodeCase{"Deinterlaced", "h264_aac.mp4", "deinterlaced.mkv",
                    [](TOutputOptions& o) {
                        o.VideoCodec = "mpeg4";
                        o.AudioCodec = "libmp3lame";
                        o.ExtOptions = "deinterlace=1";
                    },
                    AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3, 320, 240, 50},
        TEncodeCase{"AudioOnlyMp3", "audio.wav", "sound.mp3", [](TOutputOptions&) {}, AV_CODEC_ID_NONE,
                    AV_CODEC_ID_MP3},
        TEncodeCase{"WavFromAac", "h264_aac.mp4", "sound.wav", [](TOutputOptions&) {}, AV_CODEC_ID_NONE,
                    AV_CODEC_ID_PCM_S16LE},
        TEncodeCase{"Vp9OpusWebm", "h264_aac.mp4", "clip.webm",
                    [](TOutputOptions& o) {
                        o.VideoCodec = "libvpx-vp9";
                        o.AudioCodec = "libopus";
                        o.ExtOptions = "deadline=realtime<CRLF>cpu-used=8";
                    },
                    AV_CODEC_ID_VP9, AV_CODEC_ID_OPUS, 320, 240, 50}),
    [](const ::testing::TestParamInfo<TEncodeCase>& AInfo) { return std::string(AInfo.param.Name); });

// A trim re-encoded: the output starts at the trim start, wherever the key frames are, and ends
// after its length.
TEST_F(EncodeTest, TrimWithReencoding) {
    const std::string output = FTemp.File("trim.mp4");
    TInputOptions in;
    in.TimeStart = 1300000;  // between two key frames of the clip
    TOutputOptions out;
    out.VideoCodec = "libx264";
    out.AudioCodec = "aac";
    out.TimeLength = 1500000;
    TBuiltTask built = BuildTask({{TestMedia("gop10.mp4"), in}}, output, out);
    RunToEnd(built);
    const TProbe probe = Probe(output);
    const TProbedStream* video = StreamOf(probe, AVMEDIA_TYPE_VIDEO);
    const TProbedStream* audio = StreamOf(probe, AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_NEAR(video->FirstPts, 0.0, 0.001);
    EXPECT_EQ(video->Packets, 38);  // pictures 1.30 .. 2.78 s of the input
    EXPECT_NEAR(video->End, 1.5, 0.05);
    EXPECT_NEAR(audio->End, 1.5, 0.05);
    // The sound between the key frame and the trim start is dropped with the pictures there: only
    // the encoder's priming lies before 0.
    EXPECT_NEAR(audio->FirstPts, 0.0, 0.03);
    // The first picture is the input's picture at 1.3 s, not the key frame before it: the test
    // pattern's counter makes the pictures differ, so compare with a picture decoded there.
    double first = -1;
    DecodePictures(output, [&](const AVFrame* AFrame) {
        if (first < 0) first = MeanLuma(AFrame);
    });
    double atStart = -1;
    int index = 0;
    DecodePictures(TestMedia("gop10.mp4"), [&](const AVFrame* AFrame) {
        if (index++ == 32) atStart = MeanLuma(AFrame);  // 1.28 s is picture 32, 1.32 s picture 33
    });
    EXPECT_NEAR(first, atStart, 2.0);
}

// Trim starts elsewhere: a picture that ends at or before the start (the one before a start on
// a picture boundary) is not in the output, the one on screen at the start is. The clip has a
// picture every 0.04 s.
TEST_F(EncodeTest, TrimKeepsOnlyThePicturesShownFromTheStart) {
    struct TCase {
        std::int64_t Start, Length;
        int Pictures;  // in the output
        int First;     // the input's picture the output starts with
    };
    const TCase cases[] = {
        {1000000, 2000000, 50, 25},  // on a boundary: pictures 1.00 .. 2.96 s
        {520606, 1719724, 44, 13},   // 0.52 s is on screen at 0.5206 s: pictures 0.52 .. 2.24 s
    };
    // The input's luma planes, to find which of them an output picture shows.
    auto luma = [](const AVFrame* AFrame) {
        std::vector<std::uint8_t> plane;
        for (int y = 0; y < AFrame->height; ++y)
            plane.insert(plane.end(), AFrame->data[0] + y * AFrame->linesize[0],
                         AFrame->data[0] + y * AFrame->linesize[0] + AFrame->width);
        return plane;
    };
    std::vector<std::vector<std::uint8_t>> inputPictures;
    DecodePictures(TestMedia("gop10.mp4"), [&](const AVFrame* AFrame) { inputPictures.push_back(luma(AFrame)); });
    auto nearestInputPicture = [&](const std::vector<std::uint8_t>& APlane) {
        int best = -1;
        double bestDifference = 1e18;
        for (size_t i = 0; i < inputPictures.size(); ++i) {
            if (inputPictures[i].size() != APlane.size()) continue;
            double difference = 0;
            for (size_t p = 0; p < APlane.size(); ++p) difference += std::abs(int(APlane[p]) - int(inputPictures[i][p]));
            if (difference < bestDifference) {
                bestDifference = difference;
                best = static_cast<int>(i);
            }
        }
        return best;
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Start);
        const std::string output = FTemp.File("trim" + std::to_string(c.Start) + ".mp4");
        TInputOptions in;
        in.TimeStart = c.Start;
        TOutputOptions out;
        out.VideoCodec = "libx264";
        out.AudioCodec = "aac";
        out.TimeLength = c.Length;
        TBuiltTask built = BuildTask({{TestMedia("gop10.mp4"), in}}, output, out);
        RunToEnd(built);
        const TProbe probe = Probe(output);
        const TProbedStream* video = StreamOf(probe, AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->Packets, c.Pictures);
        std::vector<std::uint8_t> first;
        DecodePictures(output, [&](const AVFrame* AFrame) {
            if (first.empty()) first = luma(AFrame);
        });
        EXPECT_EQ(nearestInputPicture(first), c.First);
    }
}

// Three inputs joined into one re-encoded file: every picture of every input is there once, the
// sound runs through, and nothing the encoders held back at a segment's end is lost. The second
// case joins inputs of other decoders (MPEG-4 part 2 in AVI) without sound: its MP3 is longer
// than its pictures, and the frame-rate synchronisation would rightly fill that gap.
TEST_F(EncodeTest, JoinOfThreeInputsKeepsEveryPicture) {
    struct TCase {
        std::vector<const char*> Inputs;
        bool Audio;
    };
    for (const TCase& c : {TCase{{"h264_aac.mp4", "gop10.mp4", "vidéo ünïcødé 日本.mp4"}, true},
                           TCase{{"h264_aac.mp4", "mpeg4_mp3.avi", "gop10.mp4"}, false}}) {
        SCOPED_TRACE(c.Inputs[1]);
        const std::string output = FTemp.File(std::string("join") + (c.Audio ? "a" : "v") + ".mp4");
        TOutputOptions out;
        out.VideoCodec = "libx264";
        out.AudioCodec = "aac";
        out.DisableAudio = !c.Audio;
        out.FrameSize = "320x240";
        out.Join = true;
        std::vector<TTaskInput> inputs;
        int sum = 0;
        for (const char* input : c.Inputs) {
            inputs.push_back({TestMedia(input), {}});
            sum += StreamOf(Probe(TestMedia(input)), AVMEDIA_TYPE_VIDEO)->Packets;
        }
        TBuiltTask built = BuildTask(inputs, output, out);
        RunToEnd(built);

        const TProbe probe = Probe(output);
        const TProbedStream* video = StreamOf(probe, AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(sum, 200);
        EXPECT_EQ(video->Packets, sum);
        EXPECT_EQ(DecodePictures(output, [](const AVFrame*) {}), sum);
        EXPECT_NEAR(video->End - video->FirstPts, 8.0, 0.05);
        EXPECT_EQ(built.Task->FramesDuplicated(), 0);
        EXPECT_EQ(built.Task->FramesDropped(), 0);
        const TProbedStream* audio = StreamOf(probe, AVMEDIA_TYPE_AUDIO);
        ASSERT_EQ(audio != nullptr, c.Audio);
        if (audio) {
            EXPECT_NEAR(audio->End - std::max(0.0, audio->FirstPts), 8.0, 0.1);
        }
    }
}

// Frame-rate synchronisation into a container of constant rate (AVI): pictures at 0 1 2.2 4.5
// 4.6 4.8 6 7 (in frames): 2.2 is encoded once, 4.5 is preceded by a duplicate, 4.8 is dropped.
TEST_F(EncodeTest, ConstantRateSyncDuplicatesAndDrops) {
    const std::string output = FTemp.File("sync.avi");
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.FrameRate = "25";
    TBuiltTask built = BuildTask({{TestMedia("irregular.mkv"), {}}}, output, out);
    RunToEnd(built);
    EXPECT_EQ(built.Task->FramesDuplicated(), 1);
    EXPECT_EQ(built.Task->FramesDropped(), 1);
    const TProbe probe = Probe(output);
    ASSERT_NE(StreamOf(probe, AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(StreamOf(probe, AVMEDIA_TYPE_VIDEO)->Packets, 8);
}

// "async" 1 with sound that starts 0.5 s after the picture: 0.5 s of silence is put before it.
// Without it the sound keeps its late start.
TEST_F(EncodeTest, AudioSyncInsertsSilenceAtTheStart) {
    for (const int method : {1, 0}) {
        SCOPED_TRACE(method);
        const std::string output = FTemp.File("async" + std::to_string(method) + ".mkv");
        TOutputOptions out;
        out.VideoCodec = "mpeg4";
        out.AudioCodec = "pcm_s16le";
        out.AudioSyncMethod = method;
        TBuiltTask built = BuildTask({{TestMedia("late_audio.mkv"), {}}}, output, out);
        RunToEnd(built);
        double first = 0;
        const std::vector<std::int16_t> samples = ReadPcm(output, first);
        ASSERT_FALSE(samples.empty());
        if (method == 1) {
            EXPECT_NEAR(first, 0.0, 0.001);
            EXPECT_NEAR(static_cast<double>(samples.size()) / 44100, 2.0, 0.01);
            const auto sound = std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return s != 0; });
            EXPECT_NEAR(static_cast<double>(sound - samples.begin()) / 44100, 0.5, 0.002);
        } else {
            EXPECT_NEAR(first, 0.5, 0.002);
            EXPECT_NEAR(static_cast<double>(samples.size()) / 44100, 1.5, 0.01);
        }
    }
}

// A picture size that changes in mid-stream: the scaler or the filter chain is rebuilt and every
// picture is encoded at the output's size; an output that was not set up for resizing stops with
// an assertion error after logging the change.
TEST_F(EncodeTest, SizeChangeInMidStream) {
    struct TCase {
        const char* Name;
        const char* FrameSize;
        const char* Filters;
        int Width;
        int Height;
        bool Fails;
    };
    for (const TCase& c : {TCase{"scaler", "256x192", "", 256, 192, false},
                           TCase{"filters", "", "nativeeq=5:5", 320, 240, false},
                           TCase{"not resizing", "", "", 320, 240, true}}) {
        SCOPED_TRACE(c.Name);
        TLogCapture log;
        const std::string output = FTemp.File(std::string(c.Name) + ".mp4");
        TOutputOptions out;
        out.VideoCodec = "libx264";
        out.FrameSize = c.FrameSize;
        out.VideoFilters = c.Filters;
        TBuiltTask built = BuildTask({{TestMedia("sizechange.h264"), {}}}, output, out);
        ASSERT_EQ(built.Error, "");
        built.Task->StartConvert(false);
        EXPECT_TRUE(log.Contains("Input Stream #0.0 frame size changed to 160x120, yuv420p"));
        if (c.Fails) {
            EXPECT_TRUE(built.Task->FatalException());
            EXPECT_NE(built.Task->FatalMessage().find("not set up for resizing"), std::string::npos)
                << built.Task->FatalMessage();
            continue;
        }
        ASSERT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
        int pictures = 0;
        DecodePictures(output, [&](const AVFrame* AFrame) {
            ++pictures;
            EXPECT_EQ(AFrame->width, c.Width);
            EXPECT_EQ(AFrame->height, c.Height);
        });
        EXPECT_EQ(pictures, 50);
    }
}

// The output hook: one that paints the picture changes what is encoded, and the preview bitmap
// shows the painted picture; one that paints but answers Update false leaves the encoded picture
// as it was, and the preview bitmap is a fresh conversion of the picture, not the painted bitmap.
TEST_F(EncodeTest, OutputHookChangesPicturesOnlyWithUpdate) {
    double original = 0;
    DecodePictures(TestMedia("h264_aac.mp4"), [&](const AVFrame* AFrame) { original += MeanLuma(AFrame) / 50; });
    for (const bool update : {true, false}) {
        SCOPED_TRACE(update);
        const std::string output = FTemp.File(update ? "white.mp4" : "unchanged.mp4");
        TOutputOptions out;
        out.VideoCodec = "libx264";
        out.DisableAudio = true;
        TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, output, out);
        ASSERT_EQ(built.Error, "");
        TCustomFFmpeg& task = *built.Task;
        int hooked = 0;
        task.OnOutputVideoHook = [&](TCustomFFmpeg* ASender, QImage& ABitmap, int AFrameNumber, std::int64_t APTS,
                                     bool& AUpdate, bool&) {
            EXPECT_EQ(ASender, &task);
            EXPECT_EQ(AFrameNumber, ++hooked);
            EXPECT_EQ(APTS, (AFrameNumber - 1) * 40000);
            ABitmap.fill(update ? Qt::white : Qt::black);
            AUpdate = update;
        };
        std::vector<QRgb> previews;
        task.PreviewInterval = 0;
        task.SetPostHooks({TPostHook::phBitmap});
        task.OnPreviewBitmap = [&](TCustomFFmpeg*, QImage& ABitmap, int, std::int64_t) {
            previews.push_back(ABitmap.pixel(ABitmap.width() / 2, ABitmap.height() / 2));
        };
        RunToEnd(built);
        EXPECT_EQ(hooked, 50);
        ASSERT_FALSE(previews.empty());
        for (const QRgb pixel : previews) {
            if (update) EXPECT_EQ(pixel, QColor(Qt::white).rgb());
            else EXPECT_NE(pixel, QColor(Qt::black).rgb());
        }
        double mean = 0;
        EXPECT_EQ(DecodePictures(output, [&](const AVFrame* AFrame) { mean += MeanLuma(AFrame) / 50; }), 50);
        if (update) EXPECT_NEAR(mean, 235, 2);
        else EXPECT_NEAR(mean, original, 2);
    }
}

// A hook that asks to be stopped is not called again; the input hook sees every decoded picture.
TEST_F(EncodeTest, HooksStopOnRequestAndSeeInputPictures) {
    const std::string output = FTemp.File("stop.mp4");
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.DisableAudio = true;
    TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, output, out);
    ASSERT_EQ(built.Error, "");
    int outputCalls = 0;
    std::vector<int> inputFrames;
    built.Task->OnOutputVideoHook = [&](TCustomFFmpeg*, QImage&, int, std::int64_t, bool&, bool& AStopHook) {
        AStopHook = ++outputCalls == 3;
    };
    built.Task->OnInputVideoHook = [&](TCustomFFmpeg*, QImage& ABitmap, int AFrameNumber, std::int64_t, bool& AUpdate,
                                       bool&) {
        EXPECT_EQ(ABitmap.width(), 320);
        inputFrames.push_back(AFrameNumber);
        AUpdate = false;
    };
    RunToEnd(built);
    EXPECT_EQ(outputCalls, 3);
    ASSERT_EQ(inputFrames.size(), 50u);
    EXPECT_EQ(inputFrames.front(), 1);
    EXPECT_EQ(inputFrames.back(), 50);
}

// Preview bitmaps come at most once per PreviewInterval (0.1 s), measured start to start, while
// the conversion runs at the input's own pace ("re").
TEST_F(EncodeTest, PreviewBitmapAtMostEveryInterval) {
    const std::string output = FTemp.File("preview.mp4");
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.DisableAudio = true;
    TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, output, out);
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    task.Frate_emu = true;
    task.SetPostHooks({TPostHook::phBitmap});
    std::vector<std::chrono::steady_clock::time_point> times;
    std::vector<int> frames;
    task.OnPreviewBitmap = [&](TCustomFFmpeg*, QImage& ABitmap, int AFrameNumber, std::int64_t) {
        EXPECT_EQ(ABitmap.width(), 320);
        times.push_back(std::chrono::steady_clock::now());
        frames.push_back(AFrameNumber);
    };
    RunToEnd(built);
    // About 2 s of pictures: between 10 and 20 previews, 0.1 s apart on average. Single gaps are
    // not compared: the engine takes its time before converting the picture, the handler after,
    // and a loaded machine stretches one conversion and shortens the next gap.
    ASSERT_GE(times.size(), 10u);
    EXPECT_LE(times.size(), 21u);
    EXPECT_GE((times.back() - times.front()) / (times.size() - 1), std::chrono::milliseconds(95));
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GT(frames[i], frames[i - 1]);
}

// Two-pass encoding: the first pass (into the null muxer, as a conversion to a size runs it)
// writes the statistics file named after the prefix and the stream's position, the second reads
// it. Each encoder keeps its statistics its own way: the MPEG family gives a line per frame,
// libx264 and libx265 write the file themselves, libvpx gives everything once it is drained and
// codes no packet in its first pass.
TEST_F(EncodeTest, TwoPassEncoding) {
    for (const char* codec : {"mpeg4", "libx264", "libx265", "libvpx-vp9"}) {
        SCOPED_TRACE(codec);
        const std::string prefix = FTemp.File(std::string("stats_") + codec);
        for (const int pass : {1, 2}) {
            const bool first = pass == 1;
            const std::string output = first ? "/dev/null" : FTemp.File(std::string(codec) + "_pass2.mkv");
            TOutputOptions out;
            out.VideoCodec = codec;
            out.VideoBitrate = 200000;
            out.DisableAudio = true;
            if (first) out.ForceFormat = "null";
            out.ExtOptions = "pass=" + std::to_string(pass) + "<CRLF>passlogfile=" + prefix;
            if (std::string(codec) == "libvpx-vp9") out.ExtOptions += "<CRLF>deadline=good<CRLF>cpu-used=5";
            TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, output, out);
            RunToEnd(built);
            EXPECT_GT(FileSizeOf(prefix + "-0.log"), 100) << pass;
            if (first) continue;
            const TProbe probe = Probe(output);
            ASSERT_NE(StreamOf(probe, AVMEDIA_TYPE_VIDEO), nullptr);
            EXPECT_EQ(StreamOf(probe, AVMEDIA_TYPE_VIDEO)->Packets, 50);
        }
    }
    // The second pass needs the first one's file.
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.ExtOptions = "pass=2<CRLF>passlogfile=" + FTemp.File("none");
    TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, FTemp.File("nolog.mkv"), out);
    ASSERT_EQ(built.Error, "");
    built.Task->StartConvert(false);
    EXPECT_EQ(built.Task->FatalMessage(),
              "Cannot read file: Error reading log file \"" + FTemp.File("none") + "-0.log\" for pass-2 encoding");
}

// A bitstream filter that fails on packets: without "xerror" each failure is logged and the
// packet is written unfiltered; with it the conversion ends with the failure.
TEST_F(EncodeTest, FailingBitstreamFilter) {
    const int packets = StreamOf(Probe(TestMedia("corrupt.mkv")), AVMEDIA_TYPE_VIDEO)->Packets;
    for (const bool exitOnError : {false, true}) {
        SCOPED_TRACE(exitOnError);
        TLogCapture log;
        // NUT stores packets exactly as given (no parsing of the corrupted pictures on reading).
        const std::string output = FTemp.File(exitOnError ? "bsf_x.nut" : "bsf.nut");
        TOutputOptions out = CopyOptions();
        // The filter parses every packet (to drop SEI units) and fails on the corrupted ones; the
        // corruption also hides the key frame from the demuxer, so every packet is copied.
        out.ExtOptions = std::string("vbsf=filter_units=remove_types=6<CRLF>copyinkf=1") + (exitOnError ? "<CRLF>xerror=1" : "");
        TBuiltTask built = BuildTask({{TestMedia("corrupt.mkv"), {}}}, output, out);
        ASSERT_EQ(built.Error, "");
        built.Task->StartConvert(false);
        const std::string failure = "filter_units failed for stream 0, codec copy";
        if (exitOnError) {
            EXPECT_TRUE(built.Task->FatalException());
            EXPECT_NE(built.Task->FatalMessage().find(failure), std::string::npos) << built.Task->FatalMessage();
            continue;
        }
        ASSERT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
        EXPECT_TRUE(log.Contains(failure));
        const TProbe probe = Probe(output);
        ASSERT_NE(StreamOf(probe, AVMEDIA_TYPE_VIDEO), nullptr);
        EXPECT_EQ(StreamOf(probe, AVMEDIA_TYPE_VIDEO)->Packets, packets);
    }
}

// Copied pictures are not decoded: previews cannot be made of them.
TEST_F(EncodeTest, CopyWithPreviewIsRefused) {
    const std::string output = FTemp.File("copy.mp4");
    TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, output, CopyOptions());
    ASSERT_EQ(built.Error, "");
    built.Task->SetPostHooks({TPostHook::phPreview});
    built.Task->StartConvert(false);
    EXPECT_EQ(built.Task->FatalMessage(), "-vcodec copy and PostHooks are incompatible (frames are not decoded)");
    built.Task.reset();
    EXPECT_FALSE(std::filesystem::exists(output));
}

// Text subtitles re-encoded into another text format keep their times (MP4 adds empty samples
// for the gaps between them).
TEST_F(EncodeTest, TextSubtitlesReencoded) {
    const TProbe input = Probe(TestMedia("two_audio_subs.mkv"));
    const TProbedStream* source = StreamOf(input, AVMEDIA_TYPE_SUBTITLE);
    ASSERT_NE(source, nullptr);
    for (const auto& [name, codec, id] : {std::tuple{"subs.mkv", "ass", AV_CODEC_ID_ASS},
                                          std::tuple{"subs.mp4", "mov_text", AV_CODEC_ID_MOV_TEXT}}) {
        SCOPED_TRACE(codec);
        const std::string output = FTemp.File(name);
        TOutputOptions out = CopyOptions();
        out.SubtitleCodec = codec;
        TBuiltTask built = BuildTask({{TestMedia("two_audio_subs.mkv"), {}}}, output, out);
        RunToEnd(built);
        const TProbe probe = Probe(output);
        const TProbedStream* subtitles = StreamOf(probe, AVMEDIA_TYPE_SUBTITLE);
        ASSERT_NE(subtitles, nullptr);
        EXPECT_EQ(subtitles->Codec, id);
        EXPECT_NEAR(subtitles->End, source->End, 0.001);
        if (id == AV_CODEC_ID_ASS) {
            EXPECT_EQ(subtitles->Packets, 2);
            EXPECT_NEAR(subtitles->FirstPts, source->FirstPts, 0.001);
        }
    }
}

// The audio hook sees every decoded block (interleaved) before the volume change and may change
// it; "vol" scales the samples (512: twice as loud, clipped).
TEST_F(EncodeTest, AudioHookAndVolume) {
    double first = 0;
    const std::vector<std::int16_t> source = ReadPcm(TestMedia("audio.wav"), first);
    ASSERT_FALSE(source.empty());
    for (const bool silence : {false, true}) {
        SCOPED_TRACE(silence);
        const std::string output = FTemp.File(silence ? "hooked.wav" : "louder.wav");
        TOutputOptions out;
        out.AudioVolume = silence ? 256 : 512;
        TBuiltTask built = BuildTask({{TestMedia("audio.wav"), {}}}, output, out);
        ASSERT_EQ(built.Error, "");
        int blocks = 0;
        if (silence)
            built.Task->OnAudioHook = [&](TCustomFFmpeg*, std::int64_t, void* ASample, int ASize, int ASampleRate,
                                          int AChannels, AVSampleFormat AFormat) {
                ++blocks;
                EXPECT_EQ(ASampleRate, 44100);
                EXPECT_EQ(AChannels, 1);
                EXPECT_EQ(AFormat, AV_SAMPLE_FMT_S16);
                std::memset(ASample, 0, static_cast<size_t>(ASize));
            };
        RunToEnd(built);
        const std::vector<std::int16_t> samples = ReadPcm(output, first);
        ASSERT_EQ(samples.size(), source.size());
        if (silence) {
            EXPECT_GT(blocks, 0);
            EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](std::int16_t s) { return s == 0; }));
        } else {
            for (size_t i = 0; i < samples.size(); i += 97)
                EXPECT_EQ(samples[i], std::clamp(source[i] * 2, -32768, 32767)) << i;
        }
    }
}

// "vhook" modules change every decoded picture (here: the luma plane inverted).
TEST_F(EncodeTest, FrameHookModuleChangesPictures) {
    double original = 0;
    DecodePictures(TestMedia("h264_aac.mp4"), [&](const AVFrame* AFrame) { original += MeanLuma(AFrame) / 50; });
    const std::string output = FTemp.File("inverted.mkv");
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.DisableAudio = true;
    out.ExtOptions = "qscale=2<CRLF>vhook=" + std::string(VIDORRA_HOOK_DIR) + "/libvidorra_invert_hook.so";
    TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, output, out);
    RunToEnd(built);
    double mean = 0;
    EXPECT_EQ(DecodePictures(output, [&](const AVFrame* AFrame) { mean += MeanLuma(AFrame) / 50; }), 50);
    EXPECT_NEAR(mean, 255 - original, 2);
}

// "vstats_file" gets one line per coded picture, with its PSNR under "psnr".
TEST_F(EncodeTest, VideoStatisticsFile) {
    const std::string stats = FTemp.File("vstats.log");
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    out.DisableAudio = true;
    out.ExtOptions = "psnr=1<CRLF>vstats_file=" + stats;
    TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, FTemp.File("vstats.avi"), out);
    RunToEnd(built);
    std::vector<std::string> lines;
    std::istringstream text(ReadFile(stats));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[0].rfind("frame=     1 q= ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("type= I"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[49].rfind("frame=    50 q= ", 0), 0u) << lines[49];
    EXPECT_NE(lines[49].find(" time= 2.000 "), std::string::npos) << lines[49];
    for (const std::string& line : lines) {
        const size_t psnr = line.find("PSNR= ");
        ASSERT_NE(psnr, std::string::npos) << line;
        EXPECT_GT(std::stod(line.substr(psnr + 6)), 20.0) << line;
        EXPECT_NE(line.find(" f_size= "), std::string::npos);
        EXPECT_NE(line.find(" avg_br= "), std::string::npos);
    }
}

// Without a user interface (no QGuiApplication) there is no preview window: the first preview
// fails and the request is withdrawn; the conversion goes on.
TEST_F(EncodeTest, PreviewWindowWithdrawnWithoutUserInterface) {
    TOutputOptions out;
    out.VideoCodec = "mpeg4";
    TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, FTemp.File("window.avi"), out);
    ASSERT_EQ(built.Error, "");
    built.Task->SetPostHooks({TPostHook::phPreview});
    RunToEnd(built);
    EXPECT_FALSE(built.Task->FPostHooks.Contains(TPostHook::phPreview));
    EXPECT_EQ(StreamOf(Probe(FTemp.File("window.avi")), AVMEDIA_TYPE_VIDEO)->Packets, 50);
}
