// The task engine converting inline (no worker): stream-copy remuxes of the test clips, trims,
// joins, set-up and building errors, the refusal to write over an input, and progress reports.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "FFmpegEngineTestSupport.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineLibraries(); }
    TTempDir FTemp;
};

struct TRemuxCase {
    const char* Input;
    const char* Output;
    std::vector<AVCodecID> Codecs;  // of the output streams, in order
    bool NoSubtitles = false;       // the output container cannot hold the input's subtitles
};

void PrintTo(const TRemuxCase& ACase, std::ostream* AStream) { *AStream << ACase.Input << " -> " << ACase.Output; }

class RemuxTest : public EngineTest, public ::testing::WithParamInterface<TRemuxCase> {};

}  // namespace

// Every stream the output format takes is copied unchanged: codecs, packet count and duration.
TEST_P(RemuxTest, StreamCopyKeepsStreamsAndDuration) {
    // Runs once per row of FixtureContainers, on the fixture's fresh temporary directory.
    const TRemuxCase& c = GetParam();
    const std::string output = FTemp.File(c.Output);
    TOutputOptions options = CopyOptions();
    // Only the mkv_to.mp4 row sets NoSubtitles; that output then holds no subtitle stream, as its
    // two expected codecs show.
    options.DisableSubtitle = c.NoSubtitles;
    // One input with default input options, written to the temporary output with the copy
    // settings.
    TBuiltTask built = BuildTask({{TestMedia(c.Input), {}}}, output, options);
    ASSERT_EQ(built.Error, "");
    // StartConvert(false) converts inline, so the task has ended when it returns and its state can
    // be checked at once.
    built.Task->StartConvert(false);
    EXPECT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
    // A successful run sets both Finished and Terminated; the failure suite below expects
    // Terminated with Finished left false.
    EXPECT_TRUE(built.Task->Finished());
    EXPECT_TRUE(built.Task->Terminated());

    const TProbe in = Probe(TestMedia(c.Input));
    TProbe out = Probe(output);
    ASSERT_TRUE(out.Opened);
    // MP4 writes chapters as a text track of its own; only the media streams count here.
    std::erase_if(out.Streams, [](const TProbedStream& s) { return s.Type == AVMEDIA_TYPE_DATA; });
    // For mkv_to.mkv the list is H264, AAC, SubRip: three streams, though the clip also holds a
    // second, MP3 audio stream (see StreamMapsChooseTheSources), so without maps only the AAC
    // audio is taken.
    ASSERT_EQ(out.Streams.size(), c.Codecs.size());
    for (size_t i = 0; i < c.Codecs.size(); ++i) {
        EXPECT_EQ(out.Streams[i].Codec, c.Codecs[i]) << "stream " << i;
        // The same stream of the input: the first one of that codec.
        const auto source = std::find_if(in.Streams.begin(), in.Streams.end(),
                                          [&](const TProbedStream& s) { return s.Codec == c.Codecs[i]; });
        // The codec must exist in the input; for the Matroska clip AAC matches its first audio
        // stream, not the MP3 one.
        ASSERT_NE(source, in.Streams.end());
        // Equal packet counts mean the copy neither dropped nor added a packet.
        EXPECT_EQ(out.Streams[i].Packets, source->Packets) << "stream " << i;
        // Comparing End minus FirstPts rather than raw times lets the output's stamps be shifted
        // against the input's while the span, within 0.05 s, stays the same.
        EXPECT_NEAR(out.Streams[i].End - out.Streams[i].FirstPts, source->End - source->FirstPts, 0.05) << "stream " << i;
    }
    // Skipped when the input's probe gives no positive container duration; the per-stream spans
    // above are still checked.
    if (in.Duration > 0) {
        EXPECT_NEAR(out.Duration, in.Duration, 0.05);
    }
}

// Rows cover MP4, MOV, AVI, Matroska, MP3, WAV and raw H.264 outputs, same-container rewrites
// among them, and the last row puts non-ASCII characters in both the input and the output path.
INSTANTIATE_TEST_SUITE_P(
    FixtureContainers, RemuxTest,
    ::testing::Values(TRemuxCase{"h264_aac.mp4", "mp4_to.mkv", {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}},
                      TRemuxCase{"h264_aac.mp4", "mp4_to.mov", {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}},
                      TRemuxCase{"mpeg4_mp3.avi", "avi_to.mp4", {AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3}},
                      TRemuxCase{"mpeg4_mp3.avi", "avi_to.avi", {AV_CODEC_ID_MPEG4, AV_CODEC_ID_MP3}},
                      TRemuxCase{"two_audio_subs.mkv", "mkv_to.mkv",
                                 {AV_CODEC_ID_H264, AV_CODEC_ID_AAC, AV_CODEC_ID_SUBRIP}},
                      TRemuxCase{"two_audio_subs.mkv", "mkv_to.mp4", {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}, true},
                      TRemuxCase{"audio.mp3", "mp3_to.mp3", {AV_CODEC_ID_MP3}},
                      TRemuxCase{"audio.wav", "wav_to.wav", {AV_CODEC_ID_PCM_S16LE}},
                      TRemuxCase{"audio.wav", "wav_to.mkv", {AV_CODEC_ID_PCM_S16LE}},
                      TRemuxCase{"raw.h264", "raw_to.h264", {AV_CODEC_ID_H264}},
                      TRemuxCase{"vidéo ünïcødé 日本.mp4", "ünïcødé out.mp4", {AV_CODEC_ID_H264, AV_CODEC_ID_AAC}}));

// A remux of the Matroska clip keeps its metadata, stream languages and chapters.
TEST_F(EngineTest, RemuxCopiesMetadataLanguagesAndChapters) {
    const std::string output = FTemp.File("meta.mkv");
    // Default input options and the copy settings, as in the mkv_to.mkv remux row.
    TBuiltTask built = BuildTask({{TestMedia("two_audio_subs.mkv"), {}}}, output, CopyOptions());
    ASSERT_EQ(built.Error, "");
    built.Task->StartConvert(false);
    ASSERT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
    const TProbe out = Probe(output);
    // Title and chapter count are read back from the written file.
    EXPECT_EQ(out.Title, "Vidorra test clip");
    EXPECT_EQ(out.Chapters, 2);
    // Three streams as in the mkv_to.mkv row: video, the AAC audio and the subtitles, so index 1
    // is the audio whose language must stay "eng".
    ASSERT_EQ(out.Streams.size(), 3u);
    EXPECT_EQ(out.Streams[1].Language, "eng");
}

// The application's trim: the input is sought to its start, the output limited to a length.
TEST_F(EngineTest, TrimByInputStartAndOutputLength) {
    const std::string output = FTemp.File("trim.mp4");
    TInputOptions in;
    // Times are in AV_TIME_BASE units (microseconds), so 1200000 is 1.2 s.
    in.TimeStart = 1200000;  // on a key frame of the clip
    TOutputOptions out = CopyOptions();
    // 1500000 is 1.5 s of output, counted from the seek point.
    out.TimeLength = 1500000;
    TBuiltTask built = BuildTask({{TestMedia("gop10.mp4"), in}}, output, out);
    ASSERT_EQ(built.Error, "");
    // Known right after building: with a length limit the total output duration is the limit
    // itself, 1.5 s, not the clip's 4 s.
    EXPECT_EQ(built.Task->TotalOutputDuration(), 1500000);
    built.Task->StartConvert(false);
    ASSERT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();

    const TProbe probe = Probe(output);
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_NEAR(probe.Duration, 1.5, 0.05);
    // Video starts on the key frame at the seek point; the library's seek puts audio up to a few
    // frames earlier (its pre-roll), which stays before 0.
    EXPECT_NEAR(probe.Streams[0].FirstPts, 0.0, 0.001);
    EXPECT_GT(probe.Streams[1].FirstPts, -0.1);
    EXPECT_LE(probe.Streams[1].FirstPts, 0.0);
    // Both streams end at the 1.5 s limit, within 0.05 s.
    for (const TProbedStream& s : probe.Streams) EXPECT_NEAR(s.End, 1.5, 0.05) << MediaTypeName(s.Type);
    // The clip has 100 frames in 4 s (see the progress test), so frames fall every 0.04 s and 0 ..
    // 1.48 s holds 1.48 / 0.04 + 1 = 38 packets.
    EXPECT_EQ(probe.Streams[0].Packets, 38);  // frames at 0 .. 1.48 s
}

// An output start without an input seek: packets before it are read but not written, and the
// output starts at 0.
TEST_F(EngineTest, OutputStartDropsTheBeginning) {
    const std::string output = FTemp.File("ss.mkv");
    TOutputOptions out = CopyOptions();
    // 2000000 is 2 s, set on the output rather than the input, so the file is read from its
    // beginning.
    out.TimeStart = 2000000;
    TBuiltTask built = BuildTask({{TestMedia("gop10.mp4"), {}}}, output, out);
    ASSERT_EQ(built.Error, "");
    built.Task->StartConvert(false);
    ASSERT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
    const TProbe probe = Probe(output);
    ASSERT_EQ(probe.Streams.size(), 2u);
    // Stamps are shifted down by the 2 s start, so the first kept video packet lands near 0
    // (within 0.03 s).
    EXPECT_NEAR(probe.Streams[0].FirstPts, 0.0, 0.03);
    // The 4 s clip minus the 2 s dropped leaves about 2 s.
    EXPECT_NEAR(probe.Duration, 2.0, 0.06);
}

// Three inputs joined by stream copy: one file as long as the three, progress naming each input.
TEST_F(EngineTest, JoinOfThreeInputsInCopyMode) {
    const std::string output = FTemp.File("joined.mp4");
    TOutputOptions out = CopyOptions();
    out.Join = true;
    const std::string clip = TestMedia("h264_aac.mp4");
    // The same clip three times, each with default input options.
    TBuiltTask built = BuildTask({{clip, {}}, {clip, {}}, {clip, {}}}, output, out);
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    EXPECT_TRUE(task.JoinMode());
    // With Join set the task counts three output files for the single path given, one per input.
    EXPECT_EQ(task.OutputFileCount(), 3);
    const TProbe in = Probe(clip);
    // The total is known before converting: three times the clip's probed duration, to within 1 ms
    // once turned from AV_TIME_BASE units into seconds.
    EXPECT_NEAR(static_cast<double>(task.TotalOutputDuration()) / AV_TIME_BASE, 3 * in.Duration, 0.001);

    std::vector<int> fileIndexes;
    task.ReportInterval = 0;
    // Only the file index of each report is used; the other values are ignored here.
    task.OnProgress = [&](TCustomFFmpeg*, int AFileIndex, int, int, float, float, std::int64_t, std::int64_t, std::int64_t) {
        // Appends an index only when it differs from the last one kept, so reports 0,0,1,1,2,2,-1
        // collapse to 0,1,2,-1.
        if (fileIndexes.empty() || fileIndexes.back() != AFileIndex) fileIndexes.push_back(AFileIndex);
    };
    task.StartConvert(false);
    ASSERT_FALSE(task.FatalException()) << task.FatalMessage();
    EXPECT_TRUE(task.Finished());
    // The inputs report in order, then one final report with index -1, the same mark the progress
    // test checks on its last report.
    EXPECT_EQ(fileIndexes, (std::vector<int>{0, 1, 2, -1}));

    const TProbe probe = Probe(output);
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_NEAR(probe.Duration, 3 * in.Duration, 0.1);
    // Copy mode keeps every packet, so each stream holds exactly three times the clip's count.
    EXPECT_EQ(probe.Streams[0].Packets, 3 * in.Streams[0].Packets);
    EXPECT_EQ(probe.Streams[1].Packets, 3 * in.Streams[1].Packets);
}

// Building and start-up failures: each with its message, and never an output file left behind.
struct TFailureCase {
    // Becomes the row's test name through the generator at the end of Cases, and is what PrintTo
    // shows.
    const char* Name;
    std::vector<std::string> Inputs;  // clip names; "" for a file that does not exist
    TInputOptions InputOptions;
    TOutputOptions OutputOptions;
    // False passes an empty output path to BuildTask.
    bool WithOutput;
    // Copied into the output options, and also makes the body try a second output.
    bool Join;
    const char* Message;      // expected in the building error or the task's fatal message
};

class EngineFailureTest : public EngineTest, public ::testing::WithParamInterface<TFailureCase> {};

void PrintTo(const TFailureCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

TEST_P(EngineFailureTest, FailsWithItsMessageAndLeavesNoOutput) {
    const TFailureCase& c = GetParam();
    std::vector<TTaskInput> inputs;
    for (const std::string& name : c.Inputs)
        inputs.push_back({name.empty() ? FTemp.File("missing.mp4") : TestMedia(name), c.InputOptions});
    const std::string output = FTemp.File("failed.mp4");
    TOutputOptions out = c.OutputOptions;
    out.Join = c.Join;
    TBuiltTask built = BuildTask(inputs, c.WithOutput ? output : "", out);
    // A building error ends the case here; the later steps run only while the message is still
    // empty.
    std::string message = built.Error;
    // Only the join row gets here with an empty message: building accepted the first output, and a
    // second one must be refused.
    if (message.empty() && c.Join) {
        // A second output of a joined task.
        TOutputOptions second = CopyOptions();
        // The second path gets its options first, then CreateOutputFile must return a negative
        // result whose text LastErrMsg holds.
        built.Task->ApplyOutputOptions(second, FTemp.File("second.mp4"));
        if (built.Task->CreateOutputFile(FTemp.File("second.mp4"), false) < 0) message = built.Task->LastErrMsg();
    }
    // Errors found only once converting starts: StartConvert must return nullptr and leave the
    // task Terminated, not Finished, with a fatal message.
    if (message.empty()) {
        int terminations = 0;
        // Counts OnTerminate calls; a failed start must raise it exactly once.
        built.Task->OnTerminate = [&](TCustomFFmpeg*) { ++terminations; };
        EXPECT_EQ(built.Task->StartConvert(false), nullptr);
        EXPECT_TRUE(built.Task->FatalException());
        EXPECT_FALSE(built.Task->Finished());
        EXPECT_TRUE(built.Task->Terminated());
        EXPECT_EQ(terminations, 1);
        message = built.Task->FatalMessage();
    }
    // The expected text only has to appear somewhere in the message, so rows may give just a
    // prefix such as "Error opening filters: ".
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    // Destroying the task first means the checks see the files as they are after all of the task's
    // work, its teardown included.
    built.Task.reset();
    // Holds for NothingToConvert too, whose row expects no bare header to be left behind.
    EXPECT_FALSE(std::filesystem::exists(output));
    EXPECT_FALSE(std::filesystem::exists(FTemp.File("second.mp4")));
}

namespace {
// Input options with only the forced format set.
TInputOptions ForcedFormat(const char* AFormat) {
    TInputOptions options;
    options.ForceFormat = AFormat;
    return options;
}
// The copy settings with one change applied, so each row states only where it differs from stream
// copy.
TOutputOptions WithCopy(std::function<void(TOutputOptions&)> AChange) {
    TOutputOptions options = CopyOptions();
    AChange(options);
    return options;
}
}  // namespace

// Messages may come from building, from the extra join output, or from the task's fatal message;
// the body accepts any of the three.
INSTANTIATE_TEST_SUITE_P(
    Cases, EngineFailureTest,
    ::testing::Values(
        TFailureCase{"NoInput", {}, {}, CopyOptions(), true, false, "At least one input file must be specified"},
        TFailureCase{"NoOutput", {"h264_aac.mp4"}, {}, CopyOptions(), false, false,
                     "At least one output file must be specified"},
        TFailureCase{"MissingInputFile", {""}, {}, CopyOptions(), true, false, "No such file or directory"},
        TFailureCase{"UnknownForcedFormat", {"h264_aac.mp4"}, ForcedFormat("nosuchformat"), CopyOptions(), true, false,
                     "Unknown input format: \"nosuchformat\""},
        TFailureCase{"UnknownOutputFormat", {"h264_aac.mp4"}, {},
                     WithCopy([](TOutputOptions& o) { o.ForceFormat = "nosuchformat"; }), true, false,
                     "Requested output format 'nosuchformat' is not a suitable output format"},
        TFailureCase{"UnknownEncoder", {"h264_aac.mp4"}, {},
                     WithCopy([](TOutputOptions& o) { o.VideoCodec = "nosuchcodec"; }), true, false,
                     "new_video_stream fail: Unknown encoder 'nosuchcodec'"},
        TFailureCase{"SecondOutputInJoinMode", {"h264_aac.mp4", "h264_aac.mp4"}, {}, CopyOptions(), true, true,
                     "Cannot join more than one output file."},
        TFailureCase{"StreamMapsMismatch", {"h264_aac.mp4"}, {},
                     WithCopy([](TOutputOptions& o) { o.ExtOptions = "map=0:0"; }), true, false,
                     "Number of stream maps must match number of output streams"},
        TFailureCase{"CropDoesNotFitTheScaledSize", {"h264_aac.mp4"}, {},
                     WithCopy([](TOutputOptions& o) {
                         // An encoder takes the place of the copy for video, so its frames are
                         // decoded and can pass through the filters.
                         o.VideoCodec = "mpeg4";
                         // The clip is 320x240 (see FormatDefaultsForMp4), where a 300x220 crop at
                         // offset 10,10, needing 310x230, would fit; it is the 160x120 frame size
                         // that makes the filter graph fail.
                         o.FrameSize = "160x120";
                         o.VideoFilters = "crop=300:220:10:10";
                     }),
                     true, false, "Error opening filters: "},
        TFailureCase{"UnknownFilter", {"h264_aac.mp4"}, {},
                     WithCopy([](TOutputOptions& o) {
                         o.VideoCodec = "mpeg4";
                         o.VideoFilters = "nosuchfilter=1";
                     }),
                     true, false, "Error opening filters: No such filter: 'nosuchfilter'"},
        // Refusals of the libraries carry their own reason after the engine's text.
        TFailureCase{"SampleRateTheEncoderRefuses", {"h264_aac.mp4"}, {},
                     WithCopy([](TOutputOptions& o) {
                         // The flv container is forced; 48000 is not among the three rates the
                         // adpcm_swf refusal lists, so the encoder will not open.
                         o.ForceFormat = "flv";
                         o.AudioCodec = "adpcm_swf";
                         o.AudioSampleRate = 48000;
                     }),
                     true, false,
                     "Error while opening encoder for output stream #0.1 (Audio) - maybe incorrect parameters such as "
                     "bit_rate, rate, width or height. Please check error log message to find out more detail "
                     "information. Reason (adpcm_swf): Sample rate must be 11025, 22050 or 44100"},
        TFailureCase{"PictureSizeTheEncoderRefuses", {"h264_aac.mp4"}, {},
                     WithCopy([](TOutputOptions& o) {
                         // 320x240 is the size the refusal names as not valid for H.263.
                         o.VideoCodec = "h263";
                         o.FrameSize = "320x240";
                     }),
                     true, false, "Reason (h263): The specified picture size of 320x240 is not valid for the H.263 codec."},
        TFailureCase{"CodecTheContainerRefuses", {"h264_aac.mp4"}, {},
                     WithCopy([](TOutputOptions& o) {
                         // 44100 is a rate adpcm_swf accepts, so the encoder opens and the failure
                         // comes from the mp4 container, taken from the output name failed.mp4,
                         // when its header is written.
                         o.AudioCodec = "adpcm_swf";
                         o.AudioSampleRate = 44100;
                     }),
                     true, false,
                     "Could not write header for output file #0 (incorrect codec parameters ?). Reason (mp4): Could "
                     "not find tag for codec adpcm_swf"},
        // An initialisation segment describes its streams but holds no sample: nothing comes out,
        // and a file holding a bare header is not left behind as a conversion.
        TFailureCase{"NothingToConvert", {"real/init_segment_only.mp4"}, {},
                     WithCopy([](TOutputOptions& o) { o.VideoCodec = "mpeg4"; }), true, false,
                     "No picture and no sound could be converted from \""}),
    [](const ::testing::TestParamInfo<TFailureCase>& AInfo) { return std::string(AInfo.param.Name); });

// An output that names one of the task's inputs, through another spelling or a link, is refused
// before anything is opened for writing: the source stays intact.
TEST_F(EngineTest, OutputOverAnInputIsRefused) {
    // sub has to exist for the "sub/../source.mp4" spelling to resolve on the file system.
    std::filesystem::create_directory(FTemp.File("sub"));
    const std::string source = FTemp.File("source.mp4");
    // A copy, so the shared test clip is never the file at risk.
    std::filesystem::copy_file(TestMedia("h264_aac.mp4"), source);
    // link.mp4 is a symbolic link to source.mp4, the third spelling.
    ASSERT_EQ(::symlink(source.c_str(), FTemp.File("link.mp4").c_str()), 0);
    // Contents kept to compare byte for byte after each refused attempt.
    const std::string original = ReadFile(source);

    // Three different strings that all name source.mp4.
    for (const std::string& output : {FTemp.Path() + "/./source.mp4", FTemp.File("sub/../source.mp4"), FTemp.File("link.mp4")}) {
        // source is the second input, index 1, after the plain test clip at index 0.
        TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}, {source, {}}}, output, CopyOptions());
        EXPECT_EQ(built.Error, "Output file is the same as input file #1: " + source) << output;
        // The refusal comes before any output file is added.
        EXPECT_EQ(built.Task->OutputFileCount(), 0);
        built.Task.reset();
        EXPECT_EQ(ReadFile(source), original) << output;
    }
}

// Progress of an inline conversion: the values grow with the output and a final report ends it.
TEST_F(EngineTest, ProgressReportsGrowToTheOutputDuration) {
    const std::string output = FTemp.File("progress.mkv");
    TBuiltTask built = BuildTask({{TestMedia("gop10.mp4"), {}}}, output, CopyOptions());
    ASSERT_EQ(built.Error, "");
    TCustomFFmpeg& task = *built.Task;
    task.ReportInterval = 0;
    std::vector<TProgressInfo> reports;
    // The sender must be the task itself; each report is stored whole.
    task.OnProgress = [&](TCustomFFmpeg* ASender, int AFileIndex, int AFrame, int AFPS, float AQuality, float ABitRate,
                          std::int64_t ASize, std::int64_t ADuration, std::int64_t ATotal) {
        EXPECT_EQ(ASender, &task);
        // The leading 0 fills TProgressInfo's first field, which this test does not check.
        reports.push_back({0, AFileIndex, AFrame, AFPS, AQuality, ABitRate, ASize, ADuration, ATotal});
    };
    task.StartConvert(false);
    ASSERT_FALSE(task.FatalException()) << task.FatalMessage();
    ASSERT_GT(reports.size(), 10u);
    // Before the first packet is written the duration reads 10^16 (nothing known yet).
    while (!reports.empty() && reports.front().CurrentDuration == 10000000000000000) reports.erase(reports.begin());
    // Duration and frame number never go down from one report to the next.
    for (size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].CurrentDuration, reports[i - 1].CurrentDuration) << i;
        EXPECT_GE(reports[i].FrameNumber, reports[i - 1].FrameNumber) << i;
    }
    const TProgressInfo& last = reports.back();
    // -1 marks the final report; the first kept report names input 0.
    EXPECT_EQ(last.FileIndex, -1);
    EXPECT_EQ(reports.front().FileIndex, 0);
    // The 4 s clip has 100 frames, all copied.
    EXPECT_EQ(last.FrameNumber, 100);
    EXPECT_FLOAT_EQ(last.Quality, -1);  // copied video
    // The final duration matches the written file's duration within 0.05 s.
    EXPECT_NEAR(static_cast<double>(last.CurrentDuration) / AV_TIME_BASE, Probe(output).Duration, 0.05);
    // The final size equals the size of the file on disk, so it is taken after everything has been
    // written.
    EXPECT_EQ(last.CurrentSize, static_cast<std::int64_t>(std::filesystem::file_size(output)));
    EXPECT_NEAR(static_cast<double>(last.TotalDuration) / AV_TIME_BASE, 4.0, 0.05);
    EXPECT_GT(last.BitRate, 0);
}

// An audio-only output reports no frame, fps or quality.
TEST_F(EngineTest, AudioOnlyProgressHasNoVideoValues) {
    const std::string output = FTemp.File("audio.mp3");
    TBuiltTask built = BuildTask({{TestMedia("audio.mp3"), {}}}, output, CopyOptions());
    ASSERT_EQ(built.Error, "");
    // Overwritten by each report, so after the run it holds the last one.
    TProgressInfo last;
    built.Task->OnProgress = [&](TCustomFFmpeg*, int AFileIndex, int AFrame, int AFPS, float AQuality, float,
                                 std::int64_t, std::int64_t ADuration, std::int64_t) {
        // Bit rate, size and total are not checked and are stored as 0.
        last = {0, AFileIndex, AFrame, AFPS, AQuality, 0, 0, ADuration, 0};
    };
    built.Task->StartConvert(false);
    ASSERT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
    EXPECT_EQ(last.FileIndex, -1);
    // With no video stream the frame, fps and quality values all read -1.
    EXPECT_EQ(last.FrameNumber, -1);
    EXPECT_EQ(last.FPS, -1);
    EXPECT_FLOAT_EQ(last.Quality, -1);
    // audio.mp3 lasts about 2 s.
    EXPECT_NEAR(static_cast<double>(last.CurrentDuration) / AV_TIME_BASE, 2.0, 0.06);
}

// Encoder choice and the parameters negotiated against what the chosen encoder supports.
struct TEncoderCase {
    const char* Name;
    const char* Output;
    std::function<void(TOutputOptions&)> Options;
    std::function<void(const TCustomFFmpeg&, const TLogCapture&)> Check;
};

class EncoderChoiceTest : public EngineTest, public ::testing::WithParamInterface<TEncoderCase> {};

void PrintTo(const TEncoderCase& ACase, std::ostream* AStream) { *AStream << ACase.Name; }

TEST_P(EncoderChoiceTest, NegotiatesWithTheEncoder) {
    const TEncoderCase& c = GetParam();
    // Created before building, so the log lines written while the encoders are set up are
    // captured.
    TLogCapture log;
    // Default options rather than the copy settings, so the engine picks the encoders unless a row
    // names one.
    TOutputOptions options;
    c.Options(options);
    // Only builds; no conversion runs, so each check reads the encoder settings negotiated at
    // set-up.
    TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, FTemp.File(c.Output), options);
    ASSERT_EQ(built.Error, "");
    c.Check(*built.Task, log);
}

namespace {
// Encoder of stream AIndex in output file 0; it is dereferenced, so it suits no copied stream,
// which has none.
const AVCodecContext& Encoder(const TCustomFFmpeg& ATask, int AIndex) { return *ATask.OutputStream(0, AIndex).Encoder(); }
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Cases, EncoderChoiceTest,
    ::testing::Values(
        TEncoderCase{"FormatDefaultsForMp4", "out.mp4", [](TOutputOptions&) {},
                     [](const TCustomFFmpeg& ATask, const TLogCapture&) {
                         ASSERT_EQ(ATask.OutputStreamCount(0), 2);
                         EXPECT_EQ(Encoder(ATask, 0).codec_id, AV_CODEC_ID_H264);
                         EXPECT_EQ(Encoder(ATask, 1).codec_id, AV_CODEC_ID_AAC);
                         // The mp4 output sets the global-header flag on both encoders.
                         EXPECT_TRUE(Encoder(ATask, 0).flags & AV_CODEC_FLAG_GLOBAL_HEADER);
                         EXPECT_TRUE(Encoder(ATask, 1).flags & AV_CODEC_FLAG_GLOBAL_HEADER);
                         EXPECT_EQ(Encoder(ATask, 0).width, 320);
                         EXPECT_EQ(Encoder(ATask, 0).height, 240);
                         // Time bases follow the rates: 1/25 for the video, 1/44100 for the audio.
                         EXPECT_EQ(av_cmp_q(Encoder(ATask, 0).time_base, AVRational{1, 25}), 0);
                         EXPECT_EQ(Encoder(ATask, 1).sample_rate, 44100);
                         EXPECT_EQ(av_cmp_q(Encoder(ATask, 1).time_base, AVRational{1, 44100}), 0);
                     }},
        TEncoderCase{"NoGlobalHeaderForAvi", "out.avi",
                     [](TOutputOptions& o) { o.VideoCodec = "mpeg4"; o.AudioCodec = "mp2"; },
                     [](const TCustomFFmpeg& ATask, const TLogCapture&) {
                         // No global-header flag for AVI, unlike the mp4 row.
                         EXPECT_FALSE(Encoder(ATask, 0).flags & AV_CODEC_FLAG_GLOBAL_HEADER);
                         EXPECT_EQ(Encoder(ATask, 0).pix_fmt, AV_PIX_FMT_YUV420P);
                         EXPECT_EQ(Encoder(ATask, 1).sample_fmt, AV_SAMPLE_FMT_S16);  // mp2 takes s16 only
                     }},
        TEncoderCase{"MjpegTakesFullRangeYuv", "out.avi", [](TOutputOptions& o) { o.VideoCodec = "mjpeg"; },
                     [](const TCustomFFmpeg& ATask, const TLogCapture&) {
                         // mjpeg gets the full-range YUVJ420P instead of the YUV420P of the mpeg4
                         // row.
                         EXPECT_EQ(Encoder(ATask, 0).pix_fmt, AV_PIX_FMT_YUVJ420P);
                     }},
        TEncoderCase{"UnsupportedRateBecomesTheClosest", "out.ac3",
                     [](TOutputOptions& o) { o.AudioCodec = "ac3"; o.AudioSampleRate = 22050; },
                     [](const TCustomFFmpeg& ATask, const TLogCapture& ALog) {
                         // The ac3 encoder does not offer 22050; 32000 is the closest it supports,
                         // and the substitution is logged.
                         EXPECT_EQ(Encoder(ATask, 0).sample_rate, 32000);
                         EXPECT_TRUE(ALog.Contains("Requested sampling rate unsupported using closest supported (32000)"));
                     }},
        TEncoderCase{"FrameRateOfTheEncoderList", "out.mpg", [](TOutputOptions& o) { o.VideoCodec = "mpeg2video"; o.FrameRate = "24.8"; },
                     [](const TCustomFFmpeg& ATask, const TLogCapture&) {
                         // 24.8 is nearer to 25 (0.2 away) than to 24 (0.8 away), so the time base
                         // becomes 1/25.
                         EXPECT_EQ(av_cmp_q(Encoder(ATask, 0).time_base, AVRational{1, 25}), 0);
                     }},
        TEncoderCase{"StreamCopyHasNoEncoder", "out.mkv", [](TOutputOptions& o) { o = CopyOptions(); },
                     [](const TCustomFFmpeg& ATask, const TLogCapture&) {
                         ASSERT_EQ(ATask.OutputStreamCount(0), 2);
                         EXPECT_TRUE(ATask.OutputStream(0, 0).stream_copy);
                         // A copied stream is marked stream_copy and gets no encoder at all.
                         EXPECT_EQ(ATask.OutputStream(0, 0).Encoder(), nullptr);
                     }}),
    [](const ::testing::TestParamInfo<TEncoderCase>& AInfo) { return std::string(AInfo.param.Name); });

// Encoder names that cannot be used: each of the three texts.
TEST_F(EngineTest, EncoderNamesThatCannotBeUsed) {
    struct TCase {
        const char* Codec;
        const char* Message;
    };
    // Three ways an audio encoder name fails: a name no library knows, a video encoder, and an
    // experimental encoder that needs the strict option.
    for (const TCase& c : {TCase{"nosuchcodec", "new_audio_stream fail: Unknown encoder 'nosuchcodec'"},
                           TCase{"mpeg4", "new_audio_stream fail: Invalid encoder type 'mpeg4'"},
                           TCase{"vorbis", "new_audio_stream fail: Encoder 'vorbis' is experimental and might produce bad results.\r\n"
                                           "Add '-strict experimental' if you want to use it.\r\n"
                                           "Or use the non experimental encoder 'libvorbis'."}}) {
        TOutputOptions options;
        options.AudioCodec = c.Codec;
        TBuiltTask built = BuildTask({{TestMedia("h264_aac.mp4"), {}}}, FTemp.File("names.mkv"), options);
        // The whole message must match exactly, the \r\n line breaks included.
        EXPECT_EQ(built.Error, c.Message);
        // A name refused while building leaves no file behind.
        EXPECT_FALSE(std::filesystem::exists(FTemp.File("names.mkv")));
    }
}

// Stream maps choose the streams: the second audio stream of the Matroska clip, or streams of
// two inputs read side by side.
TEST_F(EngineTest, StreamMapsChooseTheSources) {
    TOutputOptions options = CopyOptions();
    // Without subtitles the output has two streams, the count the two maps need; the
    // StreamMapsMismatch row shows a map count not matching the streams refused.
    options.DisableSubtitle = true;
    // Options are separated by the literal text "<CRLF>"; 0:0 is the clip's video and 0:2 its
    // second audio stream.
    options.ExtOptions = "map=0:0<CRLF>map=0:2";
    const std::string second = FTemp.File("second_audio.mkv");
    TBuiltTask built = BuildTask({{TestMedia("two_audio_subs.mkv"), {}}}, second, options);
    ASSERT_EQ(built.Error, "");
    built.Task->StartConvert(false);
    ASSERT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
    TProbe probe = Probe(second);
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_EQ(probe.Streams[1].Codec, AV_CODEC_ID_MP3);
    // The mapped stream keeps its own language, "ger", not the first audio's "eng".
    EXPECT_EQ(probe.Streams[1].Language, "ger");

    options = CopyOptions();
    // map=1:0 takes the first stream of the second input, the WAV audio.
    options.ExtOptions = "map=0:0<CRLF>map=1:0";
    const std::string merged = FTemp.File("two_inputs.mkv");
    built = BuildTask({{TestMedia("h264_aac.mp4"), {}}, {TestMedia("audio.wav"), {}}}, merged, options);
    ASSERT_EQ(built.Error, "");
    built.Task->StartConvert(false);
    ASSERT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
    probe = Probe(merged);
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_EQ(probe.Streams[0].Codec, AV_CODEC_ID_H264);
    EXPECT_EQ(probe.Streams[1].Codec, AV_CODEC_ID_PCM_S16LE);
    // The WAV's 2 s span sets where the audio ends.
    EXPECT_NEAR(probe.Streams[1].End, 2.0, 0.03);
}

// The size limit ends the conversion once the output has reached it.
TEST_F(EngineTest, SizeLimitEndsTheConversion) {
    TOutputOptions options = CopyOptions();
    // fs=60000 sets a 60000-byte limit on the output.
    options.ExtOptions = "fs=60000";
    const std::string output = FTemp.File("limited.mkv");
    TBuiltTask built = BuildTask({{TestMedia("gop10.mp4"), {}}}, output, options);
    ASSERT_EQ(built.Error, "");
    built.Task->StartConvert(false);
    ASSERT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
    // Reaching the limit ends the run normally: Finished, with no fatal error.
    EXPECT_TRUE(built.Task->Finished());
    const TProbe probe = Probe(output);
    ASSERT_TRUE(probe.Opened);
    // Shorter than the 4 s the whole clip lasts.
    EXPECT_LT(probe.Duration, 3.5);
    // The size is checked after the limit has been passed, so the file ends up larger than 60000
    // bytes.
    EXPECT_GT(std::filesystem::file_size(output), 60000u);
}

TEST_F(EngineTest, CapacityOutsideItsRangeIsRefused) {
    // 0 and 513 lie outside the accepted range and throw EAssertionFailed; 512 is accepted and
    // reported back by MaxFiles.
    EXPECT_THROW(TCustomFFmpeg(0), EAssertionFailed);
    EXPECT_THROW(TCustomFFmpeg(513), EAssertionFailed);
    EXPECT_EQ(TCustomFFmpeg(512).MaxFiles(), 512);
}

// A transport stream whose time stamps jump 60 s ahead: the input's offset absorbs the jump and
// the output continues without a gap.
TEST_F(EngineTest, TimeStampJumpIsAbsorbed) {
    const std::string output = FTemp.File("jump.mkv");
    TBuiltTask built = BuildTask({{TestMedia("jump.ts"), {}}}, output, CopyOptions());
    ASSERT_EQ(built.Error, "");
    built.Task->StartConvert(false);
    ASSERT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
    // The reference clip: the output must hold twice its packets and twice its duration.
    const TProbe in = Probe(TestMedia("h264_aac.mp4"));
    const TProbe probe = Probe(output);
    ASSERT_EQ(probe.Streams.size(), 2u);
    // Had the 60 s jump been kept, the output would last about 60 s more than twice the clip; the
    // 0.15 s tolerance leaves no room for that gap.
    EXPECT_NEAR(probe.Duration, 2 * in.Duration, 0.15);
    EXPECT_EQ(probe.Streams[0].Packets, 2 * in.Streams[0].Packets);
}
