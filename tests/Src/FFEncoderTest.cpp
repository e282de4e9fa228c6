// The encoder component on the calling thread: building tasks (records and option text), the
// refusals while working, capacity, the task list operations, library loading, and a run with
// Start(0).
#include <gtest/gtest.h>

#include <filesystem>

#include "EncoderTestSupport.h"
#include "FFLoad.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

class EncoderTest : public EncoderTestBase {};

}  // namespace

// Start(0) converts the tasks one after another inside Start; every event comes on the calling
// thread, the notices in task order and then the final one.
TEST_F(EncoderTest, StartZeroConvertsInlineWithFourNotices) {
    TEncoderRecorder recorder(Encoder);
    const std::string inputs[] = {"h264_aac.mp4", "vidéo ünïcødé 日本.mp4", "h264_aac.mp4"};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(AddCopyTask(Encoder, TestMedia(inputs[i]), Temp.File("out" + std::to_string(i) + ".mkv")), i);

    Encoder.Start(0);

    EXPECT_EQ(recorder.NoticeOrder(), (std::vector<int>{0, 1, 2, -1}));
    for (const TRecordedNotice& notice : recorder.Notices()) {
        EXPECT_EQ(notice.Thread, std::this_thread::get_id());
        EXPECT_TRUE(notice.Info.Finished) << notice.Info.TaskIndex;
        EXPECT_FALSE(notice.Info.Exception) << notice.Info.ExceptionMsg;
        EXPECT_EQ(notice.Info.ExceptionMsg, "");
    }
    const auto progress = recorder.Progress();
    ASSERT_FALSE(progress.empty());
    for (const TRecordedProgress& p : progress) EXPECT_TRUE(p.OnMainThread);
    EXPECT_EQ(progress.back().Info.TaskIndex, 2);
    EXPECT_EQ(progress.back().Info.FileIndex, -1);  // each task's final report
    EXPECT_TRUE(Encoder.Working());
    EXPECT_TRUE(Encoder.Terminated());
    for (int i = 0; i < 3; ++i) ExpectCopiedClip(Temp.File("out" + std::to_string(i) + ".mkv"));
}

// An empty list ends the run at once: the final notice, then the Ended state.
TEST_F(EncoderTest, StartOnAnEmptyListGivesTheFinalNotice) {
    TEncoderRecorder recorder(Encoder);
    Encoder.Start(0);
    ASSERT_EQ(recorder.NoticeOrder(), (std::vector<int>{-1}));
    EXPECT_TRUE(recorder.Notices()[0].Info.Finished);
    EXPECT_TRUE(Encoder.Working());
    EXPECT_TRUE(Encoder.Terminated());
    Encoder.ClearTasks();
    EXPECT_FALSE(Encoder.Working());
    EXPECT_FALSE(Encoder.Terminated());
}

// After a run has ended every building call and Start are refused until ClearTasks.
TEST_F(EncoderTest, BuildingCallsAreRefusedAfterARunUntilClearTasks) {
    const std::string input = TestMedia("h264_aac.mp4");
    AddCopyTask(Encoder, input, Temp.File("done.mkv"));
    AddCopyTask(Encoder, input, Temp.File("done2.mkv"));
    Encoder.Start(0);
    ASSERT_TRUE(Encoder.Terminated());

    const std::pair<const char*, std::function<void()>> calls[] = {
        {"AddTask", [&] { Encoder.AddTask(input); }},
        {"AddTask", [&] { Encoder.AddTask(input, std::string("an=1")); }},
        {"AddInputFile", [&] { Encoder.AddInputFile(0, input); }},
        {"SetOutputFile", [&] { Encoder.SetOutputFile(0, Temp.File("again.mkv")); }},
        {"Exchange", [&] { Encoder.Exchange(0, 1); }},
        {"RemoveTask", [&] { Encoder.RemoveTask(0); }},
        {"StartTask", [&] { Encoder.Start(1); }},
    };
    for (const auto& [name, call] : calls) {
        try {
            call();
            ADD_FAILURE() << name << " was not refused";
        } catch (const std::exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Cannot ") + name + " while working.");
        }
    }
    EXPECT_EQ(Encoder.TasksCount(), 2);

    Encoder.ClearTasks();
    EXPECT_EQ(Encoder.TasksCount(), 0);
    EXPECT_FALSE(Encoder.Working());
    EXPECT_EQ(Encoder.AddTask(input), 0) << Encoder.LastErrMsg();
}

TEST_F(EncoderTest, AddTaskOnAMissingFileAnswersTheOpenError) {
    const std::string missing = Temp.File("missing.mp4");
    EXPECT_EQ(Encoder.AddTask(missing), -1);
    EXPECT_NE(Encoder.LastErrMsg().find("No such file or directory"), std::string::npos) << Encoder.LastErrMsg();
    EXPECT_NE(Encoder.LastErrMsg().find("missing.mp4"), std::string::npos) << Encoder.LastErrMsg();
    EXPECT_EQ(Encoder.TasksCount(), 0);

    // A further input that cannot be opened leaves the task as it was.
    ASSERT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), 0);
    EXPECT_FALSE(Encoder.AddInputFile(0, missing));
    EXPECT_NE(Encoder.LastErrMsg().find("No such file or directory"), std::string::npos) << Encoder.LastErrMsg();
    EXPECT_EQ(Encoder.Task(0)->InputFileCount(), 1);
    EXPECT_EQ(Encoder.Task(0)->InputOptionsCount(), 1);
}

// An option the vocabulary rejects fails the call with the engine's text.
TEST_F(EncoderTest, ARejectedOptionFailsTheCall) {
    TInputOptions input;
    input.ForceFormat = "no_such_format";
    EXPECT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4"), &input), -1);
    EXPECT_EQ(Encoder.LastErrMsg(), "Unknown input format: \"no_such_format\"");

    ASSERT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), 0);
    TOutputOptions output = CopyOptions();
    output.ForceFormat = "no_such_muxer";
    EXPECT_FALSE(Encoder.SetOutputFile(0, Temp.File("x.mkv"), &output));
    EXPECT_EQ(Encoder.LastErrMsg(), "Requested output format 'no_such_muxer' is not a suitable output format");
    EXPECT_EQ(Encoder.Task(0)->OutputOptionsCount(), 0);
}

TEST_F(EncoderTest, CapacityOfATask) {
    Encoder.SetCustomMaxFiles(1);
    ASSERT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), 0);
    EXPECT_FALSE(Encoder.AddInputFile(0, TestMedia("audio.mp3")));
    EXPECT_EQ(Encoder.LastErrMsg(), "max input files 1 reached");
    TOutputOptions options = CopyOptions();
    EXPECT_TRUE(Encoder.SetOutputFile(0, Temp.File("one.mkv"), &options)) << Encoder.LastErrMsg();
    EXPECT_FALSE(Encoder.SetOutputFile(0, Temp.File("two.mkv"), &options));
    EXPECT_EQ(Encoder.LastErrMsg(), "max output files 1 reached");

    // The task keeps the capacity it was created with.
    Encoder.SetCustomMaxFiles(5);
    EXPECT_FALSE(Encoder.AddInputFile(0, TestMedia("audio.mp3")));
    EXPECT_EQ(Encoder.LastErrMsg(), "max input files 1 reached");

    // A capacity outside 1..512 creates no task.
    for (int capacity : {0, 513}) {
        Encoder.SetCustomMaxFiles(capacity);
        EXPECT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), -1) << capacity;
        EXPECT_NE(Encoder.LastErrMsg(), "") << capacity;
    }
    EXPECT_EQ(Encoder.TasksCount(), 1);
}

// The text forms: the named lines set record fields (a bad number gives the no-value default),
// every other line is passed on as option text and takes effect.
TEST_F(EncoderTest, TextFormsOfTheBuildingCalls) {
    ASSERT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4"), std::string("TimeStart=500000<CRLF>an=1")), 0)
        << Encoder.LastErrMsg();
    TFFmpeg& task = *Encoder.Task(0);
    EXPECT_EQ(task.InputOptions(0).TimeStart, 500000);
    EXPECT_EQ(task.InputOptions(0).ExtOptions, "an=1");
    EXPECT_EQ(task.InputOptions(0).FileName, TestMedia("h264_aac.mp4"));

    ASSERT_TRUE(Encoder.AddInputFile(0, TestMedia("audio.mp3"), std::string("timestart=abc")));
    EXPECT_EQ(task.InputOptions(1).TimeStart, AV_NOPTS_VALUE);
    EXPECT_EQ(task.InputOptions(1).ExtOptions, "");

    const std::string output = Temp.File("text.mkv");
    ASSERT_TRUE(Encoder.SetOutputFile(0, output,
                                      std::string("vcodec=copy<CRLF>TimeLength=1000000<CRLF>VideoHookBitsPixel=x"
                                                  "<CRLF>JOIN=0<CRLF>AudioHook=0")))
        << Encoder.LastErrMsg();
    const TOutputOptions& stored = task.OutputOptions(0);
    EXPECT_EQ(stored.TimeLength, 1000000);
    EXPECT_EQ(stored.TimeStart, AV_NOPTS_VALUE);
    EXPECT_EQ(stored.VideoHookBitsPixel, 24);
    EXPECT_FALSE(stored.Join);
    EXPECT_FALSE(stored.AudioHook);
    EXPECT_EQ(stored.ExtOptions, "vcodec=copy");
    EXPECT_EQ(stored.FileName, output);

    Encoder.Start(0);
    // "an" dropped the audio and TimeLength cut the video to a second.
    const TProbe probe = Probe(output);
    ASSERT_TRUE(probe.Opened);
    ASSERT_EQ(probe.Streams.size(), 1u);
    EXPECT_EQ(probe.Streams[0].Type, AVMEDIA_TYPE_VIDEO);
    EXPECT_LT(probe.Streams[0].End, 1.6);
}

TEST_F(EncoderTest, HookLinesOfTheOutputText) {
    ASSERT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), 0);
    ASSERT_TRUE(Encoder.SetOutputFile(
        0, Temp.File("hooks.mkv"),
        std::string("AudioHook=1<CRLF>VideoInputHook=yes<CRLF>videooutputhook=<CRLF>VideoHookBitsPixel=32"
                    "<CRLF>TimeStart=250000")))
        << Encoder.LastErrMsg();
    const TOutputOptions& stored = Encoder.Task(0)->OutputOptions(0);
    EXPECT_TRUE(stored.AudioHook);
    EXPECT_TRUE(stored.VideoInputHook);
    EXPECT_TRUE(stored.VideoOutputHook);
    EXPECT_EQ(stored.VideoHookBitsPixel, 32);
    EXPECT_EQ(stored.TimeStart, 250000);
    EXPECT_EQ(stored.ExtOptions, "");
    EXPECT_TRUE(Encoder.Task(0)->OnAudioHook);
    EXPECT_TRUE(Encoder.Task(0)->OnInputVideoHook);
    EXPECT_TRUE(Encoder.Task(0)->OnOutputVideoHook);
}

// Exchange, RemoveTask and GetTaskIndex keep tasks and indexes together; an index outside the
// list raises; every opened input gets its decoder, and the before-find-stream-info event names
// the opening task.
TEST_F(EncoderTest, TaskListOperationsAndDecoders) {
    std::vector<std::pair<TFFmpeg*, AVFormatContext*>> opened;
    Encoder.OnBeforeFindStreamInfo = [&](TFFmpeg* ASender, AVFormatContext* AContext) {
        opened.emplace_back(ASender, AContext);
    };
    ASSERT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), 0);
    ASSERT_EQ(Encoder.AddTask(TestMedia("mpeg4_mp3.avi")), 1);
    ASSERT_EQ(Encoder.AddTask(TestMedia("audio.mp3")), 2);
    ASSERT_TRUE(Encoder.AddInputFile(1, TestMedia("audio.wav")));
    ASSERT_EQ(opened.size(), 4u);
    EXPECT_EQ(opened[3].first, Encoder.Task(1));
    EXPECT_NE(opened[3].second, nullptr);

    TFFmpeg* avi = Encoder.Task(1);
    EXPECT_EQ(avi->Decoder(0)->VideoStreamCount(), 1);
    EXPECT_EQ(avi->Decoder(0)->AudioStreamCount(), 1);
    EXPECT_EQ(avi->Decoder(1)->VideoStreamCount(), 0);
    EXPECT_EQ(avi->Decoder(1)->AudioStreamCount(), 1);
    EXPECT_EQ(avi->Decoder(1)->FileHandle(), avi->InputFile(1));
    EXPECT_FALSE(avi->Decoder(1)->Owned());

    TFFmpeg* mp3 = Encoder.Task(2);
    Encoder.Exchange(0, 2);
    EXPECT_EQ(Encoder.Task(0), mp3);
    EXPECT_EQ(Encoder.GetTaskIndex(mp3), 0);
    EXPECT_EQ(Encoder.GetTaskIndex(avi), 1);
    Encoder.RemoveTask(1);
    EXPECT_EQ(Encoder.TasksCount(), 2);
    EXPECT_EQ(Encoder.GetTaskIndex(mp3), 0);
    EXPECT_EQ(std::string(Encoder.Task(1)->InputFile(0)->url), TestMedia("h264_aac.mp4"));
    EXPECT_EQ(Encoder.Task(1)->InputOptions(0).FileName, "");  // added without a record

    EXPECT_THROW(Encoder.AddInputFile(2, TestMedia("audio.wav")), std::out_of_range);
    EXPECT_THROW(Encoder.SetOutputFile(-1, Temp.File("x.mkv")), std::out_of_range);
    EXPECT_THROW(Encoder.Exchange(0, 5), std::out_of_range);
    EXPECT_THROW(Encoder.RemoveTask(2), std::out_of_range);
}

// After the run the inputs are closed, and the task no longer hands out their decoders.
TEST_F(EncoderTest, DecodersGoWithTheInputsAtTheEnd) {
    AddCopyTask(Encoder, TestMedia("h264_aac.mp4"), Temp.File("d.mkv"));
    ASSERT_NE(Encoder.Task(0)->Decoder(0), nullptr);
    Encoder.Start(0);
    EXPECT_EQ(Encoder.Task(0)->Decoder(0), nullptr);
}

TEST_F(EncoderTest, ProgressIntervalIsAtLeastOneHundred) {
    EXPECT_EQ(Encoder.ProgressInterval(), 500);
    for (auto [set, read] : {std::pair{50, 100}, {100, 100}, {-5, 100}, {101, 101}, {750, 750}}) {
        Encoder.SetProgressInterval(set);
        EXPECT_EQ(Encoder.ProgressInterval(), read) << set;
    }
}

// Without the libraries no task is created (and nothing crashes); loading them again works.
TEST_F(EncoderTest, LibrariesLoadedAndUnloaded) {
    EXPECT_TRUE(Encoder.LoadAVLib(""));
    EXPECT_TRUE(Encoder.AVLibLoaded());
    Encoder.UnloadAVLib();
    EXPECT_FALSE(Encoder.AVLibLoaded());
    EXPECT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), -1);
    EXPECT_EQ(Encoder.LastErrMsg(), "LibAVCodec not loaded.");
    ASSERT_TRUE(Encoder.LoadAVLib("")) << Encoder.LastErrMsg();
    EXPECT_EQ(Encoder.AddTask(TestMedia("h264_aac.mp4")), 0) << Encoder.LastErrMsg();
}
