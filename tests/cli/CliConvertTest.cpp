// convert's job list: the chosen format, the probed files with the per-run settings, and the
// requests that conversion building makes of them (through a recording encoder).
#include <gtest/gtest.h>

#include "ActionHistory.h"
#include "CliCommands.h"
#include "ConversionTestSupport.h"
#include "FFDecode.h"
#include "RecordingReporter.h"
#include "TestSupport.h"

namespace vidorra::cli {
namespace {

// The test video format, turned into an MP3 format that IsAudioFormat marks as audio-only.
TFormat AudioFormat() {
    TFormat f = test::VideoFormat();
    f.Category = "audio";
    f.Title = "MP3 Audio";
    f.FormatExt = ".mp3";
    f.IsAudioFormat = "1";
    f.AudioCodecName = "libmp3lame";
    return f;
}

// Two profiles ("General Video" with an MP4 and an MKV format, "Audio" with an MP3 format) and
// "All Profiles"; the recent pair is the MKV format.
void FillTwoProfiles(TCatalogue& ACatalogue) {
    TFormat mkv = test::VideoFormat();
    mkv.Title = "MKV H.264 Video";
    mkv.FormatExt = ".mkv";
    // "All Profiles" holds both video formats and the audio one, so "MP3 Audio" is format 2 there.
    // The recent pair, profile 0 and format 1, is the MKV format.
    ACatalogue.ProfileList = {{"General Video", "general", "video", {test::VideoFormat(), mkv}},
                              {"Audio", "audio", "audio", {AudioFormat()}},
                              {AllProfilesTitle, AllProfilesID, AllProfilesIcon, {test::VideoFormat(), mkv, AudioFormat()}}};
    ACatalogue.CurrentProfileIndex = 0;
    ACatalogue.CurrentFormatIndex = 1;
}

TEST(ChooseFormat, TakesIndexesOrExactTitlesAndDefaultsToTheRecentChoice) {
    test::TRecordingReporter reporter;
    TCatalogue catalogue("", reporter);
    FillTwoProfiles(catalogue);
    auto choose = [&](std::optional<std::string> AProfile, std::optional<std::string> AFormat) {
        const TFormatChoice c = ChooseFormat(catalogue, AProfile, AFormat);
        return std::make_pair(c.Profile, c.Format);
    };
    EXPECT_EQ(choose({}, {}), std::make_pair(0, 1));              // the recent pair
    // Naming the recent profile keeps the recent format, while another profile, as on the next
    // line, starts at its first format.
    EXPECT_EQ(choose(std::string("0"), {}), std::make_pair(0, 1));
    EXPECT_EQ(choose(std::string("Audio"), {}), std::make_pair(1, 0));  // another profile: its first format
    // A format given alone is looked up in the recent profile.
    EXPECT_EQ(choose({}, std::string("0")), std::make_pair(0, 0));
    EXPECT_EQ(choose(std::string("2"), std::string("MP3 Audio")), std::make_pair(2, 2));
    EXPECT_EQ(choose(std::string("General Video"), std::string("MKV H.264 Video")), std::make_pair(0, 1));

    // Profile 3 is past the end, "audio" differs in case from "Audio", the Audio profile has no
    // format 1, and "MP3 Audio" is not in General Video.
    EXPECT_THROW(choose(std::string("3"), {}), EUsageError);
    EXPECT_THROW(choose(std::string("audio"), {}), EUsageError);  // titles are exact
    EXPECT_THROW(choose(std::string("1"), std::string("1")), EUsageError);
    EXPECT_THROW(choose({}, std::string("MP3 Audio")), EUsageError);  // not in the recent profile
}

class PlanConversionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine libraries are loaded before the decoder probes any clip.
        test::LoadEngineLibraries();
        FillTwoProfiles(catalogue);
    }
    // Splits the line like Words, with "convert" put first. PlanConversion probes each file and
    // gives no plan after reporting a message through messages.
    std::optional<TConvertPlan> Plan(const std::string& ALine) {
        std::vector<std::string> words{"convert"};
        std::string word;
        for (char c : ALine + " ") {
            if (c != ' ') word += c;
            else if (!word.empty()) words.push_back(std::exchange(word, std::string()));
        }
        const TArguments arguments = ParseArguments(words);
        return PlanConversion(arguments.Convert, catalogue, defaultOutput.Path(), decoder, history, messages);
    }
    // Hands the plan's jobs and choices to a builder whose encoder only records the calls.
    bool Build(TConvertPlan& APlan) {
        TConversionBuilder builder(state, encoder, reporter, history, messages);
        return builder.BuildConversion(APlan.Jobs, catalogue, APlan.Choices);
    }
    std::string Clip(const std::string& AName) { return test::TestMedia(AName); }

    // Used as the output folder whenever -o is not given.
    test::TTempDir defaultOutput;
    test::TRecordingReporter reporter;
    TCatalogue catalogue{"", reporter};
    TFFDecoder decoder;
    TActionHistory history;
    test::TRecordingMessages messages;
    test::TRecordingEncoder encoder;
    TConversionState state;
};

TEST_F(PlanConversionTest, PerRunSettingsReachTheRequests) {
    test::TTempDir output;
    auto plan = Plan("-p 0 -f 0 -o " + output.Path() + " -t trip --start 0.5 --end 1.5 --crop 8:8:8:8 "
                           "--aspect 4:3 --brightness 10 --saturation 5 " + Clip("h264_aac.mp4"));
    ASSERT_TRUE(plan) << (messages.Shown.empty() ? "" : messages.Shown[0].second);
    ASSERT_EQ(plan->Jobs.size(), 1u);
    // --end 1.5 less --start 0.5 leaves 1 s, that is 1000000 µs.
    EXPECT_EQ(plan->Jobs[0].TrimmedLength, 1000000);
    ASSERT_TRUE(Build(*plan));

    // The order is one ClearTasks, then AddTask and SetOutputFile for each job, then one Start. So
    // Calls[1] carries the input and Calls[2] the output.
    EXPECT_EQ(encoder.CallNames(), (std::vector<std::string>{"ClearTasks", "AddTask", "SetOutputFile", "Start"}));
    EXPECT_EQ(encoder.Calls[1].Input->TimeStart, 500000);
    const TOutputOptions& out = *encoder.Calls[2].Output;
    // The title names the file, and ".mp4" comes from format 0 of profile 0.
    EXPECT_EQ(encoder.Calls[2].FileName, output.Path() + "/trip.mp4");
    EXPECT_EQ(out.TimeLength, 1000000);
    EXPECT_EQ(out.FrameAspectRatio, "4:3");
    // 320x240 less 8 pixels on each side, shown 4:3 in a 16:9 frame of 1280x720.
    EXPECT_EQ(out.VideoFilters, "nativeeq=10:0,nativehue=0:5,crop=304:224:8:8,pad=406:224:51:0:black,scale=1280:720");
}

TEST_F(PlanConversionTest, WithoutOptionsTheRecentFormatAndTheDefaultFolderAreUsed) {
    auto plan = Plan(Clip("h264_aac.mp4"));
    ASSERT_TRUE(plan);
    // Format 1 is the recent MKV format, so the file ends in ".mkv".
    EXPECT_EQ(plan->Jobs[0].FormatInd, 1);
    EXPECT_EQ(plan->Jobs[0].TimeStart, 0);
    EXPECT_FALSE(plan->Choices.Merge);
    ASSERT_TRUE(Build(*plan));
    EXPECT_EQ(encoder.Calls[2].FileName, defaultOutput.Path() + "/h264_aac.mkv");
    EXPECT_EQ(encoder.Calls[2].Output->VideoFilters, "pad=426:240:53:0:black,scale=1280:720");  // 4:3 in 16:9
}

// --crop auto: each file's own bars (upright for a picture stored turned) reach the crop filter,
// and what was found is told; a file whose bars change is told with a warning.
TEST_F(PlanConversionTest, CropAutoCutsEachFilesBars) {
    auto plan = Plan("--crop auto " + Clip("bars/scope_in_16x9.mp4") + " " + Clip("bars/turned_90.mp4") + " " +
                           Clip("bars/aspect_change.mp4"));
    ASSERT_TRUE(plan) << (messages.Shown.empty() ? "" : messages.Shown[0].second);
    ASSERT_EQ(plan->Jobs.size(), 3u);
    ASSERT_TRUE(Build(*plan));
    const std::string chains[] = {encoder.Calls[2].Output->VideoFilters, encoder.Calls[4].Output->VideoFilters,
                                  encoder.Calls[6].Output->VideoFilters};
    // Only the first filter, the crop, is compared.
    EXPECT_EQ(chains[0].substr(0, chains[0].find(',')), "crop=640:268:0:46");
    EXPECT_EQ(chains[1].substr(0, chains[1].find(',')), "crop=260:640:40:0");  // 360x640 upright
    EXPECT_EQ(chains[2].substr(0, chains[2].find(',')), "crop=640:348:0:6");
    // One message per file; the third is a warning.
    ASSERT_EQ(messages.Shown.size(), 3u);
    // The bars are told as four numbers; 46 rows cut above and below with 268 kept adds up to 360
    // rows.
    EXPECT_EQ(messages.Shown[0], (std::pair<std::string, std::string>{
                                     "information", "--crop auto: 0:46:0:46 for scope_in_16x9.mp4 (24 of 24 pictures agree)"}));
    EXPECT_EQ(messages.Shown[2].first, "warning");
    EXPECT_NE(messages.Shown[2].second.find("the bars change inside the file"), std::string::npos);
}

// An end past the clip is cut back to the file's length, which lies near 2 s. The bounds leave
// room for the exact length that probing finds.
TEST_F(PlanConversionTest, AnEndPastTheFileIsTheFilesEnd) {
    auto plan = Plan("--start 1 --end 01:00:00 " + Clip("h264_aac.mp4"));
    ASSERT_TRUE(plan);
    const TVideoFile& job = plan->Jobs[0];
    EXPECT_EQ(job.TimeStart, 1000000);
    EXPECT_GT(job.TimeEnd, 1900000);
    EXPECT_LT(job.TimeEnd, 2100000);
    EXPECT_EQ(job.TrimmedLength, job.TimeEnd - job.TimeStart);
}

TEST_F(PlanConversionTest, MergingProbesEveryFileIntoOneJoinedTask) {
    auto plan = Plan("--merge -f 0 " + Clip("h264_aac.mp4") + " " + Clip("mpeg4_mp3.avi") + " " +
                           Clip("h264_aac.mp4"));
    ASSERT_TRUE(plan);
    // Every file is probed as its own job, though the build makes one task.
    EXPECT_EQ(plan->Jobs.size(), 3u);
    ASSERT_TRUE(Build(*plan));
    // A merge adds one task and then an extra input for each file after the first, so three files
    // give two AddInputFile calls.
    EXPECT_EQ(encoder.CallNames(), (std::vector<std::string>{"ClearTasks", "AddTask", "AddInputFile", "AddInputFile",
                                                             "SetOutputFile", "Start"}));
    // The joined file is named "Joined", with the extension of format 0.
    EXPECT_EQ(encoder.Calls[4].FileName, defaultOutput.Path() + "/Joined.mp4");
}

struct TUnusableCase {
    const char* Name;
    // Files holds clip names separated by commas, without spaces.
    const char* Options;  // before the files
    const char* Files;    // clip names
    const char* Says;
};

void PrintTo(const TUnusableCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

// Combines the planning fixture with one case per run.
class UnusableRunTest : public PlanConversionTest, public ::testing::WithParamInterface<TUnusableCase> {};

TEST_P(UnusableRunTest, StopsBeforeAnyTaskAndSaysWhy) {
    const TUnusableCase& c = GetParam();
    std::string files;
    // The list holds only Files, so this loop runs once.
    for (const std::string& name : {std::string(c.Files)}) {
        std::string rest = name;
        // Each comma splits off a clip name, and the part left after the last comma is added at
        // the end.
        for (std::size_t at; (at = rest.find(',')) != std::string::npos; rest = rest.substr(at + 1))
            files += " " + Clip(rest.substr(0, at));
        files += " " + Clip(rest);
    }
    // Planning must give no plan, and some shown message must contain Says.
    EXPECT_FALSE(Plan(std::string(c.Options) + files));
    bool said = false;
    for (const auto& shown : messages.Shown) said = said || shown.second.find(c.Says) != std::string::npos;
    EXPECT_TRUE(said) << (messages.Shown.empty() ? "nothing shown" : messages.Shown.back().second);
}

// Cases cover a start past the end, a crop that leaves no picture, a picture edit on an audio
// file, a file that is not media beside a good one, and an output folder that does not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableRunTest,
    ::testing::Values(
        TUnusableCase{"StartPastTheEnd", "--start 5", "h264_aac.mp4", "lies beyond the end of h264_aac.mp4"},
        TUnusableCase{"CropOfTheWholePicture", "--crop 160:0:160:0", "h264_aac.mp4", "leaves nothing of the 320x240"},
        TUnusableCase{"PictureEditOfAnAudioFile", "--brightness 5", "audio.mp3", "audio.mp3 has no picture"},
        TUnusableCase{"AFileThatIsNoMedia", "", "h264_aac.mp4,garbage.mp4", "File garbage.mp4 is not a valid media file"},
        TUnusableCase{"AMissingOutputFolder", "-o /nonexistent/vidorra", "h264_aac.mp4", "does not exist"}),
    [](const ::testing::TestParamInfo<TUnusableCase>& AInfo) { return AInfo.param.Name; });

}  // namespace
}  // namespace vidorra::cli
