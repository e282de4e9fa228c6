// Formats that keep the picture and the sound as they are, converted as the main window does it
// (probe, building, encoder): each container takes the copied streams or converts (or leaves out)
// what it cannot carry with a line in the events log; a cut starts at the key picture before the
// chosen start with the sound in step; a merge joins files whose streams match and refuses the
// others before anything is written; edits that need encoding are refused.
#include <gtest/gtest.h>

#include <QDir>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "ActionHistory.h"
#include "ConversionBuilder.h"
#include "ConversionTestSupport.h"
#include "EncoderAdapter.h"
#include "FFDecode.h"
#include "JobProbe.h"
#include "KeepAsIs.h"
#include "RecordingReporter.h"
#include "TestSupport.h"
#include "TrackChoice.h"
#include "../Src/FFmpegEngineTestSupport.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// One sound frame of the clips' codecs (1024 or 1152 samples at 44.1 or 48 kHz), in seconds.
constexpr double SoundFrame = 0.027;

TFormat KeepFormat(const std::string& ATitle, const std::string& AExt) {
    TFormat f;
    f.Category = "keep";
    f.Title = ATitle;
    f.Description = "copied as they are";
    f.Icon = "keep";
    f.FormatExt = AExt;
    f.IsAudioFormat = "0";
    f.VideoCodecName = CopyCodecName;
    f.AudioCodecName = CopyCodecName;
    f.Width = f.Height = f.FrameRate = f.VideoBitRate = f.SampleRate = f.Channel = f.AudioBitRate = "0";
    return f;
}

struct TKeptRun {
    bool Started = false;
    std::vector<TTerminateInfo> Notices;
    std::vector<std::string> Reports;
    std::vector<std::pair<std::string, std::string>> Shown;  // messages: kind, text
    std::vector<std::string> History;
    std::string Output;  // the first task's file
};

struct TJobEdit {
    std::int64_t Start = 0;  // microseconds; 0 with End 0: the whole file
    std::int64_t End = 0;
};

// Every decoded picture of the first video stream: its time and a print of its planes.
struct TDecoded {
    std::vector<double> Times;
    std::vector<std::uint64_t> Prints;
    int Errors = 0;
};

std::uint64_t PrintOf(const AVFrame* AFrame) {
    std::uint64_t hash = 1469598103934665603ull;
    const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(AFrame->format));
    for (int p = 0; p < 3 && AFrame->data[p]; ++p) {
        const int height = p == 0 ? AFrame->height : -((-AFrame->height) >> desc->log2_chroma_h);
        const int width = p == 0 ? AFrame->width : -((-AFrame->width) >> desc->log2_chroma_w);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) hash = (hash ^ AFrame->data[p][y * AFrame->linesize[p] + x]) * 1099511628211ull;
    }
    return hash;
}

TDecoded DecodePictures(const std::string& AFile) {
    TDecoded decoded;
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFile), nullptr, nullptr) < 0) return decoded;
    TInputContextPtr ctx(raw);
    if (av::avformat_find_stream_info(ctx.get(), nullptr) < 0) return decoded;
    const int index = av::av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return decoded;
    AVStream* st = ctx->streams[index];
    const AVCodec* codec = av::avcodec_find_decoder(st->codecpar->codec_id);
    TCodecContextPtr dec(av::avcodec_alloc_context3(codec));
    av::avcodec_parameters_to_context(dec.get(), st->codecpar);
    dec->pkt_timebase = st->time_base;
    dec->thread_count = 1;
    if (av::avcodec_open2(dec.get(), codec, nullptr) < 0) return decoded;
    const double start = ctx->start_time == AV_NOPTS_VALUE ? 0 : ctx->start_time / 1e6;
    TPacketPtr packet = MakePacket();
    TFramePtr frame = MakeFrame();
    auto take = [&] {
        while (av::avcodec_receive_frame(dec.get(), frame.get()) == 0) {
            if (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT)) ++decoded.Errors;
            decoded.Times.push_back(frame->best_effort_timestamp * av_q2d(st->time_base) - start);
            decoded.Prints.push_back(PrintOf(frame.get()));
            av::av_frame_unref(frame.get());
        }
    };
    while (av::av_read_frame(ctx.get(), packet.get()) >= 0) {
        if (packet->stream_index == index && av::avcodec_send_packet(dec.get(), packet.get()) < 0) ++decoded.Errors;
        av::av_packet_unref(packet.get());
        take();
    }
    av::avcodec_send_packet(dec.get(), nullptr);
    take();
    return decoded;
}

// The display matrix of the file's first video stream (a turned picture); empty without one.
std::vector<std::uint8_t> DisplayMatrixOf(const std::string& AFile) {
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFile), nullptr, nullptr) < 0) return {};
    TInputContextPtr ctx(raw);
    if (av::avformat_find_stream_info(ctx.get(), nullptr) < 0) return {};
    const int index = av::av_find_best_stream(ctx.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return {};
    std::size_t size = 0;
    const std::uint8_t* matrix = av::av_stream_get_side_data(ctx->streams[index], AV_PKT_DATA_DISPLAYMATRIX, &size);
    return matrix ? std::vector<std::uint8_t>(matrix, matrix + size) : std::vector<std::uint8_t>{};
}

const test::TProbedStream* StreamOf(const test::TProbe& AProbe, AVMediaType AType) {
    for (const test::TProbedStream& s : AProbe.Streams)
        if (s.Type == AType) return &s;
    return nullptr;
}

bool HasLineWith(const std::vector<std::string>& ALines, const std::string& AText) {
    return std::any_of(ALines.begin(), ALines.end(),
                       [&](const std::string& ALine) { return ALine.find(AText) != std::string::npos; });
}

class KeepAsIsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::TestApplication();
        test::LoadEngineLibraries();
        FEncoder.SetVerbose(-1);
    }

    TKeptRun Convert(const std::vector<std::string>& AClips, const TFormat& AFormat, TJobEdit AEdit = {},
                     bool AMerge = false) {
        test::TWatchdog watchdog(180s, "a conversion without encoding hung");
        TKeptRun run;
        test::TRecordingReporter reporter;
        test::TRecordingMessages messages;
        TActionHistory history;
        TCatalogue catalogue("", reporter);
        test::FillCatalogue(catalogue, {AFormat});
        TJobList jobs;
        for (const std::string& clip : AClips)
            EXPECT_TRUE(AddMediaFile(test::TestMedia(clip), FEncoder.Decoder(), catalogue, jobs, history, messages)) << clip;
        if (AEdit.End > 0)
            for (TVideoFile& job : jobs) {
                job.TimeStart = AEdit.Start;
                job.TimeEnd = AEdit.End;
            }
        TFFEncoderConversion adapter(FEncoder);
        std::mutex lock;
        adapter.OnTerminate = [&](TConversionEncoder&, const TTerminateInfo& AInfo) {
            std::lock_guard guard(lock);
            run.Notices.push_back(AInfo);
        };
        TConversionState state;
        TConversionBuilder builder(state, adapter, reporter, history, messages);
        builder.ProbeTracks = [this](const std::string& ASource) {
            std::string error;
            return ProbeSourceTracks(ASource, FProbe, error);
        };
        TConversionChoices choices;
        choices.OutputFolder = FOutput.Path();
        choices.Merge = AMerge;
        run.Started = builder.BuildConversion(jobs, catalogue, choices);
        if (run.Started) {
            EXPECT_TRUE(test::PumpUntil(
                [&] {
                    std::lock_guard guard(lock);
                    return !run.Notices.empty() && run.Notices.back().TaskIndex < 0;
                },
                150s));
            for (const TTerminateInfo& notice : run.Notices)
                if (notice.TaskIndex >= 0) {
                    EXPECT_FALSE(notice.Exception) << notice.ExceptionMsg;
                }
        }
        for (const auto& report : reporter.Reports) run.Reports.push_back(report.first);
        run.Shown = messages.Shown;
        run.History = history.Lines();
        if (!state.TaskOutputFiles.empty() && !state.TaskOutputFiles[0].empty()) run.Output = state.TaskOutputFiles[0].back();
        adapter.ClearTasks();
        return run;
    }

    TFFEncoder FEncoder;
    TFFDecoder FProbe;
    test::TTempDir FOutput;
};

// Each container takes the picture as it is (every picture decodes to the source's, bit for bit),
// copies the sound and subtitles it carries and converts or leaves out the others, each with its
// line.
TEST_F(KeepAsIsTest, EachContainerCopiesWhatItCarriesAndNamesWhatItConverts) {
    struct TCase {
        std::string Title, Ext, Clip;
        AVCodecID Audio;        // of the output
        AVCodecID Subtitle;     // AV_CODEC_ID_NONE: none kept
        std::vector<std::string> Lines;  // in the events log
    };
    const std::vector<TCase> cases = {
        {"Same as source (MKV)", ".mkv", "keep/bframes_pcm.mkv", AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_SUBRIP, {}},
        {"Same as source (MP4)", ".mp4", "keep/bframes_pcm.mkv", AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT,
         {"bframes_pcm.mkv: Audio track 1 (pcm_s16le) is converted: mp4 files cannot carry pcm_s16le, so it becomes aac",
          "bframes_pcm.mkv: Subtitle track 1 (eng, subrip) is converted: mp4 files cannot carry subrip, so it becomes "
          "mov_text"}},
        {"Same as source (MOV)", ".mov", "keep/bframes_pcm.mkv", AV_CODEC_ID_PCM_S16LE, AV_CODEC_ID_MOV_TEXT,
         {"Subtitle track 1 (eng, subrip) is converted: mov files cannot carry subrip, so it becomes mov_text"}},
        {"Same as source (MPEG-TS)", ".ts", "keep/bframes_pcm.mkv", AV_CODEC_ID_MP2, AV_CODEC_ID_NONE,
         {"Audio track 1 (pcm_s16le) is converted: mpegts files cannot carry pcm_s16le, so it becomes mp2",
          "Subtitle track 1 (eng, subrip) is left out"}},
        // DVD pictures are not for MP4; the first sound track is AAC and copied.
        {"Same as source (MP4)", ".mp4", "tracks.mkv", AV_CODEC_ID_AAC, AV_CODEC_ID_MOV_TEXT,
         {"tracks.mkv: Subtitle track 3 (deu, dvd_subtitle) is left out: mp4 files cannot carry bitmap subtitles"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Title + " from " + c.Clip);
        const TKeptRun run = Convert({c.Clip}, KeepFormat(c.Title, c.Ext));
        ASSERT_TRUE(run.Started) << (run.Reports.empty() ? "" : run.Reports[0]);
        const test::TProbe source = test::Probe(test::TestMedia(c.Clip));
        const test::TProbe output = test::Probe(run.Output);
        ASSERT_TRUE(output.Opened) << run.Output;
        const test::TProbedStream* video = StreamOf(output, AVMEDIA_TYPE_VIDEO);
        ASSERT_NE(video, nullptr);
        EXPECT_EQ(video->Packets, StreamOf(source, AVMEDIA_TYPE_VIDEO)->Packets);
        const TDecoded pictures = DecodePictures(run.Output);
        EXPECT_EQ(pictures.Errors, 0);
        EXPECT_EQ(pictures.Prints, DecodePictures(test::TestMedia(c.Clip)).Prints);
        const test::TProbedStream* audio = StreamOf(output, AVMEDIA_TYPE_AUDIO);
        ASSERT_NE(audio, nullptr);
        EXPECT_EQ(audio->Codec, c.Audio) << av::avcodec_get_name(audio->Codec);
        const test::TProbedStream* subtitle = StreamOf(output, AVMEDIA_TYPE_SUBTITLE);
        EXPECT_EQ(subtitle ? subtitle->Codec : AV_CODEC_ID_NONE, c.Subtitle);
        for (const std::string& line : c.Lines) EXPECT_TRUE(HasLineWith(run.History, line)) << line;
        if (c.Lines.empty()) {
            EXPECT_FALSE(HasLineWith(run.History, " is converted: ")) << "a copy said it converts";
        }
        QFile::remove(QString::fromStdString(run.Output));
    }
}

// A cut between key pictures starts at the key picture before the chosen start: the first picture
// is the source's, bit for bit, every picture after it too, the sound starts with it, and the
// events log says where the cut fell; a turned picture stays turned. B-frames, open GOPs, a turned
// phone video with a varying rate.
TEST_F(KeepAsIsTest, CutStartsAtTheKeyPictureBeforeTheStartWithTheSoundInStep) {
    struct TCase {
        std::string Clip, Title, Ext;
        double Start, End;  // chosen, seconds
        std::string KeyText;  // where the cut falls
    };
    const std::vector<TCase> cases = {
        {"keep/bframes_pcm.mkv", "Same as source (MKV)", ".mkv", 2.5, 5.5, "00:00:02.00"},
        {"keep/bframes_pcm.mkv", "Same as source (MP4)", ".mp4", 2.5, 5.5, "00:00:02.00"},
        {"keep/open_gop.ts", "Same as source (MKV)", ".mkv", 2.5, 6.0, "00:00:02.01"},
        {"chunks/vfr_phone.mp4", "Same as source (MP4)", ".mp4", 5.0, 9.0, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Clip + " into " + c.Title);
        std::string error;
        const std::optional<std::int64_t> key =
            KeyPictureAtOrBefore(test::TestMedia(c.Clip), std::llround(c.Start * 1e6), error);
        ASSERT_TRUE(key) << error;
        EXPECT_LT(*key, std::llround(c.Start * 1e6));
        const double keySeconds = static_cast<double>(*key) / 1e6;
        if (!c.KeyText.empty()) {
            EXPECT_EQ(CutTimeText(*key), c.KeyText);
        }

        const TKeptRun run = Convert({c.Clip}, KeepFormat(c.Title, c.Ext),
                                     {std::llround(c.Start * 1e6), std::llround(c.End * 1e6)});
        ASSERT_TRUE(run.Started) << (run.Reports.empty() ? "" : run.Reports[0]);
        EXPECT_TRUE(HasLineWith(run.History, "starts at the key frame " + CutTimeText(*key) + ", before its chosen start"));

        // A turned picture stays turned.
        EXPECT_EQ(DisplayMatrixOf(run.Output), DisplayMatrixOf(test::TestMedia(c.Clip)));
        const TDecoded source = DecodePictures(test::TestMedia(c.Clip));
        const TDecoded output = DecodePictures(run.Output);
        EXPECT_EQ(output.Errors, 0);
        ASSERT_FALSE(output.Prints.empty());
        // The first picture is the source's key picture; every one after it follows the source's
        // pictures in showing order, bit for bit.
        const auto first = std::find(source.Prints.begin(), source.Prints.end(), output.Prints.front());
        ASSERT_NE(first, source.Prints.end()) << "the first picture is none of the source's";
        const auto at = static_cast<std::size_t>(first - source.Prints.begin());
        EXPECT_NEAR(source.Times[at], keySeconds, 0.001);
        ASSERT_LE(at + output.Prints.size(), source.Prints.size());
        // Up to the chosen end: a picture decoded before the end and shown after it is kept for
        // the ones that lean on it, and those shown after it are not the cut's.
        for (std::size_t i = 0; i < output.Prints.size() && output.Times[i] - output.Times[0] < c.End - keySeconds; ++i)
            ASSERT_EQ(output.Prints[i], source.Prints[at + i]) << "picture " << i << " differs from the source's";
        // It ends at the chosen end, give or take the reordered pictures around it.
        EXPECT_NEAR(output.Times.back() - output.Times.front(), c.End - keySeconds, 0.2);

        const test::TProbe probe = test::Probe(run.Output);
        const test::TProbedStream* video = StreamOf(probe, AVMEDIA_TYPE_VIDEO);
        const test::TProbedStream* audio = StreamOf(probe, AVMEDIA_TYPE_AUDIO);
        ASSERT_TRUE(video && audio);
        EXPECT_NEAR(audio->FirstPts, video->FirstPts, SoundFrame);
        QFile::remove(QString::fromStdString(run.Output));
    }
}

// "Merge into one file" joins files whose streams match, every picture copied; files that differ
// are named with what differs and nothing is written.
TEST_F(KeepAsIsTest, MergeJoinsMatchingFilesAndRefusesOthersBeforeWriting) {
    const TFormat mkv = KeepFormat("Same as source (MKV)", ".mkv");
    const TKeptRun joined = Convert({"keep/join_a.mp4", "keep/join_b.mp4"}, mkv, {}, true);
    ASSERT_TRUE(joined.Started) << (joined.Reports.empty() ? "" : joined.Reports[0]);
    const test::TProbe a = test::Probe(test::TestMedia("keep/join_a.mp4"));
    const test::TProbe b = test::Probe(test::TestMedia("keep/join_b.mp4"));
    const test::TProbe out = test::Probe(joined.Output);
    ASSERT_NE(StreamOf(out, AVMEDIA_TYPE_VIDEO), nullptr);
    EXPECT_EQ(StreamOf(out, AVMEDIA_TYPE_VIDEO)->Bytes,
              StreamOf(a, AVMEDIA_TYPE_VIDEO)->Bytes + StreamOf(b, AVMEDIA_TYPE_VIDEO)->Bytes);
    const TDecoded decoded = DecodePictures(joined.Output);
    EXPECT_EQ(decoded.Errors, 0);
    EXPECT_EQ(decoded.Prints.size(), 200u);  // 4 s of 25 pictures each
    EXPECT_TRUE(std::is_sorted(decoded.Times.begin(), decoded.Times.end()));
    QFile::remove(QString::fromStdString(joined.Output));

    const TKeptRun refused = Convert({"keep/join_a.mp4", "keep/join_other.mp4"}, mkv, {}, true);
    EXPECT_FALSE(refused.Started);
    ASSERT_EQ(refused.Shown.size(), 1u);
    EXPECT_EQ(refused.Shown[0].first, "warning");
    EXPECT_EQ(refused.Shown[0].second,
              "\"Merge into one file\" with \"Same as source (MKV)\" joins files whose picture and sound match "
              "\"join_a.mp4\", and these do not (nothing was written):\n"
              "\"join_other.mp4\": picture size 352x288, not 320x240; sound rate 48000 Hz, not 44100 Hz");
    EXPECT_TRUE(QDir(QString::fromStdString(FOutput.Path())).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// An edit that needs encoding is refused with a format that keeps the streams, before anything is
// queued; the same edits convert with a format that encodes.
TEST_F(KeepAsIsTest, EditsThatNeedEncodingAreRefused) {
    struct TCase {
        std::string Name;
        std::function<void(TVideoFile&)> Edit;
        std::string Refusal, Action;
    };
    const std::vector<TCase> cases = {
        {"crop", [](TVideoFile& J) { J.CropLeft = 8; }, "Cropping needs", "crop"},
        {"aspect", [](TVideoFile& J) { J.AspectRatio = 2; }, "Cropping needs", "crop"},
        {"saturation", [](TVideoFile& J) { J.Saturation = 10; }, "Picture adjustment needs", "adjust the picture"},
        {"size", [](TVideoFile& J) { J.TargetSize = 5000000; }, "Fitting into a size needs", "fit into a size"},
        {"loudness", [](TVideoFile& J) { J.Loudness = -23; }, "Even loudness needs", "even the loudness"},
        {"burned subtitles", [](TVideoFile& J) { J.Tracks.BurnSubtitle = 1; },
         "Drawing subtitles into the picture needs", "draw subtitles into the picture"},
    };
    const TFormat keep = KeepFormat("Same as source (MKV)", ".mkv");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        test::TRecordingReporter reporter;
        test::TRecordingMessages messages;
        test::TRecordingEncoder encoder;
        TActionHistory history;
        TCatalogue catalogue("", reporter);
        test::FillCatalogue(catalogue, {keep});
        TJobList jobs(1);
        jobs[0].Source = test::TestMedia("keep/join_a.mp4");
        jobs[0].SourceTitleExt = "join_a.mp4";
        jobs[0].DestinationTitle = "join_a";
        jobs[0].SourceWidth = 320;
        jobs[0].SourceHeight = 240;
        c.Edit(jobs[0]);
        TConversionState state;
        TConversionBuilder builder(state, encoder, reporter, history, messages);
        TConversionChoices choices;
        choices.OutputFolder = FOutput.Path();
        EXPECT_FALSE(builder.BuildConversion(jobs, catalogue, choices));
        EXPECT_TRUE(encoder.Calls.empty());
        ASSERT_EQ(messages.Shown.size(), 1u);
        EXPECT_EQ(messages.Shown[0].second, "\"join_a.mp4\": " + c.Refusal +
                                                " encoding: \"Same as source (MKV)\" keeps the picture and the sound "
                                                "as they are. Choose another format to " + c.Action + ".");
    }
}

}  // namespace
}  // namespace vidorra
