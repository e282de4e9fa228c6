// Sources as they come from phones, cameras and the web, converted the way the main window does
// it: probed with the encoder's decoder into jobs, built by the conversion building, converted by
// the encoder. Merges of any mix of sources, phone videos stored turned, several video tracks, a
// cover picture, odd picture sizes, a file with nothing to convert, and the start and length of
// what comes out.
#include <gtest/gtest.h>

#include <QColor>
#include <QFileInfo>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "ActionHistory.h"
#include "ConversionBuilder.h"
#include "ConversionTestSupport.h"
#include "EncoderAdapter.h"
#include "FFDecode.h"
#include "JobProbe.h"
#include "RecordingReporter.h"
#include "TestSupport.h"
#include "../Src/FFmpegEngineTestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// Small frames keep the conversions quick; each has the codecs and settings of its catalogue
// counterpart.
TFormat H264Format() {
    TFormat f = test::VideoFormat();
    f.Width = "640";
    f.Height = "360";
    return f;
}

TFormat Vp9Format() {
    TFormat f = test::VideoFormat();
    f.Title = "WebM VP9 Video";
    f.FormatExt = ".webm";
    f.VideoCodecName = "libvpx-vp9";
    f.Width = "640";
    f.Height = "360";
    f.VideoBitRate = "800000";
    f.AudioCodecName = "libopus";
    f.SampleRate = "48000";
    f.ExtraParam = "deadline=realtime<CRLF>cpu-used=8<CRLF>row-mt=1";
    return f;
}

TFormat Mpeg4Format() {
    TFormat f = test::VideoFormat();
    f.Title = "MP4 MPEG-4 Video";
    f.VideoCodecName = "mpeg4";
    f.Width = "640";
    f.Height = "480";
    f.FrameRate = "25000";
    f.VideoBitRate = "1200000";
    f.ExtraParam = "";
    return f;
}

struct TRun {
    bool Started = false;
    std::vector<TTerminateInfo> Notices;           // the task's, then the final one
    std::vector<std::string> Reports;              // what was reported with ReportError
    std::vector<std::vector<std::string>> Outputs;  // per task, as queued
    TJobList Jobs;
};

class RealSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestApplication();
        test::LoadEngineLibraries();
        FEncoder.SetVerbose(-1);
    }

    // Probes AClips into jobs and converts them with AFormat (merged with AMerge, the selected
    // job ACurrentJob); waits for the run's final notice.
    TRun Convert(const std::vector<std::string>& AClips, const TFormat& AFormat, bool AMerge = false,
                 int ACurrentJob = 0) {
        test::TWatchdog watchdog(180s, "a conversion of real sources hung");
        TRun run;
        test::TRecordingReporter reporter;
        test::TRecordingMessages messages;
        TActionHistory history;
        TCatalogue catalogue("", reporter);
        test::FillCatalogue(catalogue, {AFormat});
        for (const std::string& clip : AClips)
            EXPECT_TRUE(AddMediaFile(test::TestMedia(clip), FEncoder.Decoder(), catalogue, run.Jobs, history, messages))
                << clip;
        TFFEncoderConversion adapter(FEncoder);
        std::mutex lock;
        adapter.OnTerminate = [&](TConversionEncoder&, const TTerminateInfo& AInfo) {
            std::lock_guard guard(lock);
            run.Notices.push_back(AInfo);
        };
        TConversionState state;
        TConversionBuilder builder(state, adapter, reporter, history, messages);
        TConversionChoices choices;
        choices.OutputFolder = FOutput.Path();
        choices.Merge = AMerge;
        choices.CurrentJob = ACurrentJob;
        run.Started = builder.BuildConversion(run.Jobs, catalogue, choices);
        if (run.Started) {
            EXPECT_TRUE(test::PumpUntil(
                [&] {
                    std::lock_guard guard(lock);
                    return !run.Notices.empty() && run.Notices.back().TaskIndex < 0;
                },
                150s));
        }
        for (const auto& report : reporter.Reports) run.Reports.push_back(report.first);
        run.Outputs = state.TaskOutputFiles;
        adapter.ClearTasks();
        return run;
    }

    // Converts and expects every task to have converted; the output of task 0.
    std::string ConvertedOutput(const TRun& ARun) {
        EXPECT_TRUE(ARun.Started) << (ARun.Reports.empty() ? "" : ARun.Reports[0]);
        for (const TTerminateInfo& notice : ARun.Notices) {
            if (notice.TaskIndex >= 0) {
                EXPECT_FALSE(notice.Exception) << notice.ExceptionMsg;
            }
        }
        if (ARun.Outputs.empty() || ARun.Outputs[0].empty()) return {};
        return ARun.Outputs[0].back();
    }

    TFFEncoder FEncoder;
    test::TTempDir FOutput;
};

const test::TProbedStream* StreamOf(const test::TProbe& AProbe, AVMediaType AType) {
    for (const test::TProbedStream& s : AProbe.Streams)
        if (s.Type == AType) return &s;
    return nullptr;
}

// The picture of AFile shown at ASeconds (the first one at or after it), as a bitmap.
QImage PictureAt(const std::string& AFile, double ASeconds) {
    TFFDecoder decoder;
    if (!decoder.LoadFile(AFile)) return {};
    const auto at = static_cast<std::int64_t>(std::llround(ASeconds * 1e6));
    while (decoder.Decode())
        if (decoder.FrameInfo().PTS >= at) break;
    QImage bitmap;
    if (!decoder.FrameInfo().Ready || !decoder.CopyToBitmap(bitmap)) return {};
    return bitmap;
}

// The bounding box of the bright pixels (the test pattern's white disc).
QRect BrightArea(const QImage& AImage) {
    QRect area;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x)
            if (qGray(AImage.pixel(x, y)) > 128) area |= QRect(x, y, 1, 1);
    return area;
}

// The mean of the absolute sample values of AFile's first audio channel between AFrom and ATo
// seconds (samples of 1.0 at full scale); -1 without sound there.
double SoundLevel(const std::string& AFile, double AFrom, double ATo) {
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFile), nullptr, nullptr) < 0) return -1;
    TInputContextPtr ctx(raw);
    if (av::avformat_find_stream_info(ctx.get(), nullptr) < 0) return -1;
    const int index = av::av_find_best_stream(ctx.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) return -1;
    AVStream* st = ctx->streams[index];
    const AVCodec* codec = av::avcodec_find_decoder(st->codecpar->codec_id);
    TCodecContextPtr dec(av::avcodec_alloc_context3(codec));
    av::avcodec_parameters_to_context(dec.get(), st->codecpar);
    dec->pkt_timebase = st->time_base;
    if (av::avcodec_open2(dec.get(), codec, nullptr) < 0) return -1;
    TPacketPtr packet = MakePacket();
    TFramePtr frame = MakeFrame();
    double sum = 0;
    std::int64_t count = 0;
    auto take = [&] {
        while (av::avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            const double start = frame->pts == AV_NOPTS_VALUE ? 0 : frame->pts * av_q2d(st->time_base);
            const auto format = static_cast<AVSampleFormat>(frame->format);
            const bool planar = av::av_sample_fmt_is_planar(format);
            const int step = planar ? 1 : frame->ch_layout.nb_channels;
            for (int i = 0; i < frame->nb_samples; ++i) {
                const double t = start + static_cast<double>(i) / frame->sample_rate;
                if (t < AFrom || t >= ATo) continue;
                const int at = i * step;
                double v = 0;
                switch (av::av_get_packed_sample_fmt(format)) {
                    case AV_SAMPLE_FMT_FLT: v = reinterpret_cast<const float*>(frame->data[0])[at]; break;
                    case AV_SAMPLE_FMT_S16: v = reinterpret_cast<const std::int16_t*>(frame->data[0])[at] / 32768.0; break;
                    case AV_SAMPLE_FMT_S32: v = reinterpret_cast<const std::int32_t*>(frame->data[0])[at] / 2147483648.0; break;
                    default: return;
                }
                sum += std::fabs(v);
                ++count;
            }
            av::av_frame_unref(frame.get());
        }
    };
    while (av::av_read_frame(ctx.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) av::avcodec_send_packet(dec.get(), packet.get());
        av::av_packet_unref(packet.get());
        take();
    }
    av::avcodec_send_packet(dec.get(), nullptr);
    take();
    return count ? sum / static_cast<double>(count) : -1;
}

// ---- merging ----

struct TMergeCase {
    const char* Name;
    std::vector<std::string> Clips;  // 1 s each; one of them without sound
    int Silent;                      // its place
    int Selected;                    // the job whose settings the merged output takes
    TFormat (*Format)();
};

void PrintTo(const TMergeCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class MergeTest : public RealSourceTest, public ::testing::WithParamInterface<TMergeCase> {};

// Sources of three sizes and proportions, one without sound: one output as long as the three,
// every segment's disc still round (its proportions kept, with black bars), the sound of each
// segment where it belongs and silence for the one without.
TEST_P(MergeTest, EveryMixOfSourcesMergesIntoOne) {
    const TMergeCase& c = GetParam();
    std::vector<std::string> clips;
    for (const std::string& clip : c.Clips) clips.push_back("real/" + clip);
    const TRun run = Convert(clips, c.Format(), true, c.Selected);
    const std::string output = ConvertedOutput(run);
    ASSERT_FALSE(output.empty());
    EXPECT_TRUE(run.Reports.empty());

    const test::TProbe probe = test::Probe(output);
    ASSERT_TRUE(probe.Opened);
    const test::TProbedStream* video = StreamOf(probe, AVMEDIA_TYPE_VIDEO);
    const test::TProbedStream* audio = StreamOf(probe, AVMEDIA_TYPE_AUDIO);
    ASSERT_NE(video, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(video->Width, 640);
    EXPECT_EQ(video->Height, 360);
    // The sum of the three within a frame.
    EXPECT_NEAR(video->End - video->FirstPts, 3.0, 1.0 / 30 + 0.001);
    EXPECT_NEAR(audio->End - std::max(0.0, audio->FirstPts), 3.0, 0.05);

    for (int segment = 0; segment < 3; ++segment) {
        SCOPED_TRACE("segment " + std::to_string(segment));
        const QImage picture = PictureAt(output, segment + 0.5);
        ASSERT_FALSE(picture.isNull());
        const QRect disc = BrightArea(picture);
        ASSERT_GT(disc.height(), 40);
        EXPECT_NEAR(static_cast<double>(disc.width()) / disc.height(), 1.0, 0.05)
            << disc.width() << "x" << disc.height();
        const double level = SoundLevel(output, segment + 0.2, segment + 0.8);
        if (segment == c.Silent) {
            EXPECT_LT(level, 0.001);
        } else {
            EXPECT_GT(level, 0.05);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mixes, MergeTest,
    ::testing::Values(
        TMergeCase{"SilentFirstIntoH264", {"merge_640x480_silent.mp4", "merge_350x262.mp4", "merge_854x480.mp4"}, 0, 2,
                   H264Format},
        TMergeCase{"SilentInTheMiddleIntoH264", {"merge_350x262.mp4", "merge_640x480_silent.mp4", "merge_854x480.mp4"},
                   1, 1, H264Format},
        TMergeCase{"SilentLastIntoH264", {"merge_854x480.mp4", "merge_350x262.mp4", "merge_640x480_silent.mp4"}, 2, 1,
                   H264Format},
        TMergeCase{"SilentFirstIntoVp9", {"merge_640x480_silent.mp4", "merge_350x262.mp4", "merge_854x480.mp4"}, 0, 1,
                   Vp9Format},
        TMergeCase{"SilentInTheMiddleIntoVp9", {"merge_350x262.mp4", "merge_640x480_silent.mp4", "merge_854x480.mp4"},
                   1, 2, Vp9Format},
        TMergeCase{"SilentLastIntoVp9", {"merge_854x480.mp4", "merge_350x262.mp4", "merge_640x480_silent.mp4"}, 2, 0,
                   Vp9Format}),
    [](const ::testing::TestParamInfo<TMergeCase>& AInfo) { return std::string(AInfo.param.Name); });

// A source without pictures in a merge with video: the output has video, black for that segment.
TEST_F(RealSourceTest, ASegmentWithoutPicturesIsBlack) {
    const TRun run = Convert({"audio.mp3", "real/merge_350x262.mp4"}, H264Format(), true, 1);
    const std::string output = ConvertedOutput(run);
    ASSERT_FALSE(output.empty());
    const test::TProbe probe = test::Probe(output);
    const test::TProbedStream* video = StreamOf(probe, AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_NEAR(video->End - video->FirstPts, 3.0, 1.0 / 30 + 0.03);  // the MP3 lasts 2.04 s
    EXPECT_TRUE(BrightArea(PictureAt(output, 1.0)).isEmpty());
    EXPECT_FALSE(BrightArea(PictureAt(output, 2.6)).isEmpty());
    EXPECT_GT(SoundLevel(output, 0.2, 1.8), 0.05);
    EXPECT_GT(SoundLevel(output, 2.2, 2.8), 0.05);
}

// ---- turned, several tracks, a cover ----

// A phone's portrait video stored sideways: the job is sized upright (so a landscape format gets
// side bars) and the picture comes out upright, the red patch of the stored picture's top left
// corner where the turn puts it.
TEST_F(RealSourceTest, PortraitVideosComeOutUpright) {
    struct TCase {
        const char* Clip;
        QPoint Red;
    };
    // The upright 180x320 picture lies in a 640x360 frame from x 219 to 421.
    for (const TCase& c : {TCase{"real/rotated_90.mp4", QPoint(235, 340)}, TCase{"real/rotated_270.mp4", QPoint(405, 20)}}) {
        SCOPED_TRACE(c.Clip);
        const TRun run = Convert({c.Clip}, H264Format());
        ASSERT_EQ(run.Jobs.size(), 1u);
        EXPECT_EQ(run.Jobs[0].SourceWidth, 180);
        EXPECT_EQ(run.Jobs[0].SourceHeight, 320);
        const QImage picture = PictureAt(ConvertedOutput(run), 0.5);
        ASSERT_EQ(picture.size(), QSize(640, 360));
        const QColor red = picture.pixelColor(c.Red);
        EXPECT_GT(red.red(), 180);
        EXPECT_LT(red.green(), 80);
        const QColor middle = picture.pixelColor(320, 180);
        EXPECT_NEAR(middle.red(), 128, 30);
        EXPECT_NEAR(middle.green(), 128, 30);
        EXPECT_LT(qGray(picture.pixel(100, 180)), 30);  // a side bar
        EXPECT_LT(qGray(picture.pixel(540, 180)), 30);
    }
}

// Where the picture and its red patch lie in a converted picture: the picture is what is not
// black, the patch's corner is given in halves of the picture (0 left or top, 1 right or bottom).
struct TPictureLayout {
    QRect Picture;
    QPoint RedCorner{-1, -1};
};

TPictureLayout LayoutOf(const QImage& AImage) {
    TPictureLayout layout;
    QRect red;
    for (int y = 0; y < AImage.height(); ++y)
        for (int x = 0; x < AImage.width(); ++x) {
            const QColor c = AImage.pixelColor(x, y);
            if (qGray(c.rgb()) > 40 || c.red() > 100) layout.Picture |= QRect(x, y, 1, 1);
            if (c.red() > 150 && c.green() < 90 && c.blue() < 90) red |= QRect(x, y, 1, 1);
        }
    if (!red.isEmpty() && !layout.Picture.isEmpty())
        layout.RedCorner = QPoint(red.center().x() > layout.Picture.center().x() ? 1 : 0,
                                  red.center().y() > layout.Picture.center().y() ? 1 : 0);
    return layout;
}

// Turned pictures with one or two video tracks (the other track larger, turned the same way,
// before or after the taken one): converted into a format's fixed frame through the conversion
// building, and by the engine alone without a frame size (the source's size kept), every case
// comes out upright: the taken track's upright proportions, the stored top left corner where
// the turn puts it.
TEST_F(RealSourceTest, TurnedPicturesWithSeveralTracksComeOutUpright) {
    struct TTurn {
        int Degrees;
        QPoint RedCorner;  // where the stored top left corner is shown
    };
    const TTurn turns[] = {{90, {0, 1}}, {180, {1, 1}}, {270, {1, 0}}};
    for (const TTurn& turn : turns) {
        const bool sidesSwap = turn.Degrees != 180;
        const QSize upright = sidesSwap ? QSize(96, 160) : QSize(160, 96);
        for (const char* layout : {"one", "first", "second"}) {
            const std::string clip = "turned/rot" + std::to_string(turn.Degrees) + "_" + layout + ".mp4";
            for (const bool fixedFrame : {true, false}) {
                SCOPED_TRACE(clip + (fixedFrame ? " into 640x360" : " at its own size"));
                std::string output;
                QSize frame = upright;
                if (fixedFrame) {
                    const TRun run = Convert({clip}, H264Format());
                    ASSERT_EQ(run.Jobs.size(), 1u);
                    EXPECT_EQ(QSize(run.Jobs[0].SourceWidth, run.Jobs[0].SourceHeight), upright);
                    output = ConvertedOutput(run);
                    frame = QSize(640, 360);
                } else {
                    TOutputOptions options;
                    options.VideoCodec = "libx264";
                    options.AudioCodec = "aac";
                    output = FOutput.File(std::string("source_size_") + layout + ".mp4");
                    test::TBuiltTask built = test::BuildTask({{test::TestMedia(clip), {}}}, output, options);
                    ASSERT_EQ(built.Error, "");
                    built.Task->StartConvert(false);
                    EXPECT_TRUE(built.Task->Finished()) << built.Task->FatalMessage();
                }
                const QImage picture = PictureAt(output, 0.2);
                ASSERT_EQ(picture.size(), frame);
                const TPictureLayout found = LayoutOf(picture);
                // The picture fills the frame's height (a portrait one between side bars) with
                // its upright proportions.
                EXPECT_EQ(found.Picture.height(), frame.height());
                EXPECT_NEAR(static_cast<double>(found.Picture.width()) / found.Picture.height(),
                            static_cast<double>(upright.width()) / upright.height(), 0.03);
                EXPECT_EQ(found.RedCorner, turn.RedCorner);
            }
        }
    }
}

// Two video tracks: the job is sized from the track that is converted (the 4:3 one with the
// most pictures), so its bars fit and the disc stays round.
TEST_F(RealSourceTest, ASecondVideoTrackIsSizedAsConverted) {
    const TRun run = Convert({"real/two_video_tracks.mp4"}, H264Format());
    ASSERT_EQ(run.Jobs.size(), 1u);
    EXPECT_EQ(run.Jobs[0].SourceWidth, 320);
    EXPECT_EQ(run.Jobs[0].SourceHeight, 240);
    const std::string output = ConvertedOutput(run);
    const QRect disc = BrightArea(PictureAt(output, 0.5));
    ASSERT_GT(disc.height(), 40);
    EXPECT_NEAR(static_cast<double>(disc.width()) / disc.height(), 1.0, 0.05);
    const test::TProbe probe = test::Probe(output);
    ASSERT_NE(StreamOf(probe, AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_NEAR(StreamOf(probe, AVMEDIA_TYPE_VIDEO)->End, 1.0, 1.0 / 30 + 0.001);
}

// An MP3 with a cover picture into a video format: its sound is converted, the cover is not
// taken for a video.
TEST_F(RealSourceTest, AnMp3WithACoverConvertsItsSound) {
    const TRun run = Convert({"real/cover.mp3"}, H264Format());
    ASSERT_EQ(run.Jobs.size(), 1u);
    EXPECT_TRUE(run.Jobs[0].isSourceAudioFormat);
    EXPECT_EQ(run.Jobs[0].SourceWidth, -1);
    const test::TProbe probe = test::Probe(ConvertedOutput(run));
    ASSERT_TRUE(probe.Opened);
    ASSERT_EQ(probe.Streams.size(), 1u);
    EXPECT_EQ(probe.Streams[0].Type, AVMEDIA_TYPE_AUDIO);
    EXPECT_NEAR(probe.Streams[0].End - std::max(0.0, probe.Streams[0].FirstPts), 2.0, 0.05);
}

// ---- odd sizes ----

// Pictures of odd sizes, which 4:2:0 formats cannot pad to odd sizes, into three formats.
TEST_F(RealSourceTest, OddPictureSizesConvert) {
    for (const TFormat& format : {H264Format(), Mpeg4Format(), Vp9Format()}) {
        for (const char* clip : {"real/odd_161x121.avi", "real/odd_175x143.mkv"}) {
            SCOPED_TRACE(format.Title + " " + clip);
            const TRun run = Convert({clip}, format);
            const test::TProbe probe = test::Probe(ConvertedOutput(run));
            const test::TProbedStream* video = StreamOf(probe, AVMEDIA_TYPE_VIDEO);
            ASSERT_NE(video, nullptr);
            EXPECT_EQ(std::to_string(video->Width), format.Width);
            EXPECT_EQ(std::to_string(video->Height), format.Height);
            EXPECT_NEAR(video->End - video->FirstPts, 1.0, 0.05);
        }
    }
}

// ---- nothing to convert, start and length ----

// A file whose streams hold nothing: the task fails with a text that says so and leaves no file.
TEST_F(RealSourceTest, AnOutputThatWouldBeEmptyIsAFailureWithoutAFile) {
    const TRun run = Convert({"real/init_segment_only.mp4"}, H264Format());
    ASSERT_TRUE(run.Started);
    ASSERT_EQ(run.Notices.size(), 2u);
    EXPECT_TRUE(run.Notices[0].Exception);
    EXPECT_FALSE(run.Notices[0].Finished);
    EXPECT_NE(run.Notices[0].ExceptionMsg.find("No picture and no sound could be converted from \""), std::string::npos)
        << run.Notices[0].ExceptionMsg;
    ASSERT_EQ(run.Outputs.size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(run.Outputs[0][0])));
}

// A transport stream whose pictures start after the libraries' usual look: the job knows their
// size and the conversion has them.
TEST_F(RealSourceTest, PicturesThatStartLateAreConverted) {
    const TRun run = Convert({"real/late_video.ts"}, Mpeg4Format());
    ASSERT_EQ(run.Jobs.size(), 1u);
    EXPECT_EQ(run.Jobs[0].SourceWidth, 320);
    EXPECT_TRUE(run.Reports.empty()) << run.Reports[0];
    const test::TProbe probe = test::Probe(ConvertedOutput(run));
    ASSERT_NE(StreamOf(probe, AVMEDIA_TYPE_VIDEO), nullptr);
    ASSERT_NE(StreamOf(probe, AVMEDIA_TYPE_AUDIO), nullptr);
}

// What comes out starts where the source starts and lasts as long: sound alone from a decoder
// that works on several packets at once (FLAC), and pictures at one a second cut by an edit list,
// whose last picture lasts a second.
TEST_F(RealSourceTest, OutputsStartAndLastAsTheirSources) {
    {
        SCOPED_TRACE("FLAC sound");
        const std::string output = ConvertedOutput(Convert({"real/audio_only.flac"}, H264Format()));
        const test::TProbe probe = test::Probe(output);
        ASSERT_EQ(probe.Streams.size(), 1u);
        // The first packet starts at 0 less the encoder's priming (one frame of 1024 samples,
        // which the file's edit list hides), the sound is there from the start, and it lasts as
        // long as the source within one frame.
        EXPECT_NEAR(probe.Streams[0].FirstPts, -1024.0 / 44100, 0.001);
        EXPECT_GT(SoundLevel(output, 0.0, 0.05), 0.05);
        EXPECT_NEAR(probe.Duration, 2.0, 1024.0 / 44100);
    }
    {
        SCOPED_TRACE("edit list");
        const test::TProbe source = test::Probe(test::TestMedia("real/edit_list.mp4"));
        const std::string output = ConvertedOutput(Convert({"real/edit_list.mp4"}, Mpeg4Format()));
        const test::TProbe probe = test::Probe(output);
        const test::TProbedStream* video = StreamOf(probe, AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        EXPECT_NEAR(video->FirstPts, 0.0, 0.001);
        // Within one of the source's pictures (a second) of its length, and no shorter than its
        // last picture's end (14 s) by more than a frame of the output.
        EXPECT_NEAR(video->End, source.Duration, 1.0);
        EXPECT_GE(video->End, 14.0 - 1.0 / 25);
    }
}

}  // namespace
}  // namespace vidorra
