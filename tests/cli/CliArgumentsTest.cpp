// The command line of vidorra-cli: what each form parses into and which forms are refused.
#include <gtest/gtest.h>

#include "CliArguments.h"

namespace vidorra::cli {
namespace {

// Splits at spaces and skips runs of them; the extra trailing space flushes the last word. There
// is no quoting, so no test word can contain a space.
std::vector<std::string> Words(const std::string& ALine) {
    std::vector<std::string> words;
    std::string word;
    for (char c : ALine + " ") {
        if (c != ' ') {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    return words;
}

TEST(CliArguments, ParsesEveryConvertOption) {
    // Options come both as "--name value" and "--name=value", short forms appear, and the file
    // comes last.
    const TArguments a = ParseArguments(
        Words("convert -p 3 --format=Phones -o /out -t holiday --start 12.5 --end 00:01:02.25 --crop 8:4:2:0 "
              "--aspect 16:9 --brightness -100 --contrast +15 --saturation 100 --merge --jobs 3 clip.avi"));
    ASSERT_EQ(a.Command, TCommand::cmConvert);
    const TConvertArguments& c = a.Convert;
    // The profile stays as text; ChooseFormat later reads it as an index or an exact title.
    EXPECT_EQ(c.Profile, "3");
    EXPECT_EQ(c.Format, "Phones");
    EXPECT_EQ(c.OutputFolder, "/out");
    EXPECT_EQ(c.Title, "holiday");
    // 12.5 s is 12500000 µs; 00:01:02.25 is 62.25 s, so End is 62250000.
    EXPECT_EQ(c.Start, 12500000);
    EXPECT_EQ(c.End, 62250000);
    ASSERT_TRUE(c.Crop);
    // The crop "8:4:2:0" is read in the order Left, Top, Right, Bottom.
    EXPECT_EQ(c.Crop->Left, 8);
    EXPECT_EQ(c.Crop->Top, 4);
    EXPECT_EQ(c.Crop->Right, 2);
    EXPECT_EQ(c.Crop->Bottom, 0);
    // "16:9" is choice 3 in ParseAspect's order: keep, full, 4:3, 16:9.
    EXPECT_EQ(c.Aspect, 3);
    EXPECT_EQ(c.Brightness, -100);
    // A leading plus sign is accepted and dropped.
    EXPECT_EQ(c.Contrast, 15);
    EXPECT_EQ(c.Saturation, 100);
    EXPECT_TRUE(c.Merge);
    EXPECT_EQ(c.Jobs, 3);
    EXPECT_EQ(c.Files, std::vector<std::string>{"clip.avi"});
    // Crop, aspect and the picture adjustments all count as picture edits.
    EXPECT_TRUE(c.EditsPicture());
}

TEST(CliArguments, TargetSizesInUnitsOfAThousandOrOf1024) {
    // "M" means 1000², while "MiB" gives 8 × 1024 × 1024 = 8388608. A target size is allowed for
    // several files as long as they are not merged.
    EXPECT_EQ(ParseArguments(Words("convert --target-size 25M a.avi b.avi")).Convert.TargetSize, 25000000);
    EXPECT_EQ(ParseArguments(Words("convert --target-size=8MiB a.avi")).Convert.TargetSize, 8388608);
    // Without the option, TargetSize stays unset rather than 0.
    EXPECT_FALSE(ParseArguments(Words("convert a.avi")).Convert.TargetSize);
}

TEST(CliArguments, LoudnessTargetsOrOff) {
    // Whole targets and one decimal are allowed, with or without "=" and alongside --merge.
    EXPECT_EQ(ParseArguments(Words("convert --loudness -16 a.avi")).Convert.Loudness, -16);
    EXPECT_EQ(ParseArguments(Words("convert --loudness=-23 a.avi")).Convert.Loudness, -23);
    EXPECT_EQ(ParseArguments(Words("convert --loudness -24 a.avi")).Convert.Loudness, -24);
    EXPECT_EQ(ParseArguments(Words("convert --loudness -18.5 a.avi")).Convert.Loudness, -18.5);
    EXPECT_EQ(ParseArguments(Words("convert --loudness -14 --merge a.avi b.avi")).Convert.Loudness, -14);
    // "off" is stored as 0, which differs from an unset Loudness when the option is absent.
    EXPECT_EQ(ParseArguments(Words("convert --loudness off a.avi")).Convert.Loudness, 0);
    EXPECT_FALSE(ParseArguments(Words("convert a.avi")).Convert.Loudness);
}

TEST(CliArguments, TakesFilesAroundOptionsAndAfterTheEndOfOptions) {
    // Files may stand before, between and after options. After "--", words that look like options,
    // even --help, are taken as files.
    const TArguments a = ParseArguments(Words("convert a.avi --merge b.avi -- -c.avi --help"));
    EXPECT_EQ(a.Convert.Files, (std::vector<std::string>{"a.avi", "b.avi", "-c.avi", "--help"}));
    EXPECT_FALSE(a.Convert.EditsPicture());
    // With no -p, Profile stays unset, so the recent profile is used later.
    EXPECT_FALSE(a.Convert.Profile);
}

TEST(CliArguments, HelpAndVersionWinAnywhereBeforeTheEndOfOptions) {
    EXPECT_EQ(ParseArguments(Words("--help")).Command, TCommand::cmHelp);
    // Help is found even though the earlier --crop value is invalid, so no usage error is thrown.
    EXPECT_EQ(ParseArguments(Words("convert --crop nonsense -h")).Command, TCommand::cmHelp);
    EXPECT_EQ(ParseArguments(Words("--version")).Command, TCommand::cmVersion);
    EXPECT_EQ(ParseArguments(Words("list")).Command, TCommand::cmList);
    // info and detect-bars each keep their single file in a field of their own.
    const TArguments info = ParseArguments(Words("info clip.mkv"));
    EXPECT_EQ(info.Command, TCommand::cmInfo);
    EXPECT_EQ(info.InfoFile, "clip.mkv");
    const TArguments bars = ParseArguments(Words("detect-bars film.mkv"));
    EXPECT_EQ(bars.Command, TCommand::cmDetectBars);
    EXPECT_EQ(bars.BarsFile, "film.mkv");
}

// --crop auto asks for the file's bars; the last --crop given counts.
TEST(CliArguments, TracksByKindLanguageAndNumber) {
    // Language codes are stored in lower case, so "DEU" becomes "deu".
    const TConvertArguments c =
        ParseArguments(Words("convert --audio fra,DEU --subtitles=none --burn-subtitles 2 a.mkv")).Convert;
    ASSERT_TRUE(c.Audio && c.Subtitles && c.BurnSubtitle);
    EXPECT_EQ(c.Audio->Kind, TTrackRequest::TKind::trLanguages);
    EXPECT_EQ(c.Audio->Languages, (std::vector<std::string>{"fra", "deu"}));
    EXPECT_EQ(c.Subtitles->Kind, TTrackRequest::TKind::trNone);
    EXPECT_EQ(*c.BurnSubtitle, 2);
    // Any track choice makes ChoosesTracks true. With no track options, as at the end of this
    // test, it is false.
    EXPECT_TRUE(c.ChoosesTracks());
    const TConvertArguments plain = ParseArguments(Words("convert --audio first a.mkv")).Convert;
    EXPECT_EQ(plain.Audio->Kind, TTrackRequest::TKind::trFirst);
    // Subtitles stays unset when --subtitles is not given.
    EXPECT_FALSE(plain.Subtitles);
    EXPECT_FALSE(ParseArguments(Words("convert a.mkv")).Convert.ChoosesTracks());
}

TEST(CliArguments, SubtitleFilesAndTrackDelays) {
    // A subtitle file may end in ":LANG". Delays are given as TRACK:MS with signed milliseconds.
    const TConvertArguments c = ParseArguments(Words("convert --subtitle-file /s/a.srt --subtitle-file=/s/b:c.ass:FR "
                                                     "--audio-delay 1:250 --audio-delay 2:-10000 --audio-delay 1:+300 "
                                                     "--subtitle-delay 3:-40 --no-subtitle-files a.mkv"))
                                    .Convert;
    ASSERT_EQ(c.SubtitleFiles.size(), 2u);
    EXPECT_EQ(c.SubtitleFiles[0].Path, "/s/a.srt");
    EXPECT_EQ(c.SubtitleFiles[0].Language, "");
    // The part after the last colon is taken as the language, and the two-letter "FR" is stored as
    // "fre".
    EXPECT_EQ(c.SubtitleFiles[1].Path, "/s/b:c.ass");  // a colon in the name stays
    EXPECT_EQ(c.SubtitleFiles[1].Language, "fre");
    // Track 1 is given 250 and then +300; the later value replaces the earlier one, so the delays
    // hold one entry per track.
    EXPECT_EQ(c.AudioDelays, (TTrackDelays{{1, 300}, {2, -10000}}));  // a track named again takes the new delay
    EXPECT_EQ(c.SubtitleDelays, (TTrackDelays{{3, -40}}));
    // --no-subtitle-files is a flag with no value, and it too counts as choosing tracks.
    EXPECT_TRUE(c.NoSubtitleFiles);
    EXPECT_TRUE(c.ChoosesTracks());
    EXPECT_FALSE(ParseArguments(Words("convert a.mkv")).Convert.NoSubtitleFiles);
}

TEST(CliArguments, CropAutoOrInPixels) {
    const TConvertArguments automatic = ParseArguments(Words("convert --crop auto a.avi")).Convert;
    // "auto" sets AutoCrop and leaves Crop unset, and it still counts as a picture edit.
    EXPECT_TRUE(automatic.AutoCrop);
    EXPECT_FALSE(automatic.Crop);
    EXPECT_TRUE(automatic.EditsPicture());
    // The later pixel crop clears the earlier "auto"; in the next line, a later "auto" clears the
    // pixels.
    const TConvertArguments pixels = ParseArguments(Words("convert --crop=auto --crop 1:2:3:4 a.avi")).Convert;
    EXPECT_FALSE(pixels.AutoCrop);
    ASSERT_TRUE(pixels.Crop);
    EXPECT_EQ(pixels.Crop->Bottom, 4);
    EXPECT_TRUE(ParseArguments(Words("convert --crop 1:2:3:4 --crop=auto a.avi")).Convert.AutoCrop);
}

// --jobs: auto by default, or a fixed number of conversions at once; the last one given counts.
TEST(CliArguments, JobsAutoByDefaultOrANumber) {
    // Jobs defaults to AutoSimultaneous, and "auto" after a number restores it.
    EXPECT_EQ(ParseArguments(Words("convert a.wav")).Convert.Jobs, AutoSimultaneous);
    EXPECT_EQ(ParseArguments(Words("convert -j 1 a.wav")).Convert.Jobs, 1);
    EXPECT_EQ(ParseArguments(Words("convert --jobs=16 --jobs auto a.wav")).Convert.Jobs, AutoSimultaneous);
}

// --only-chunks: chunk numbers from 1 and ranges, as indexes from 0, rising and each once;
// --pieces-from: as many folders as given.
TEST(CliArguments, OnlySomeChunksAndPiecesFromElsewhere) {
    // Chunk numbers count from 1 and become indexes from 0. "5,2-3,3" gives 4, then 1 and 2, and
    // the repeated 3 is kept once, sorted to {1, 2, 4}.
    EXPECT_EQ(ParseOnlyChunks("1"), (std::vector<int>{0}));
    EXPECT_EQ(ParseOnlyChunks("5,2-3,3"), (std::vector<int>{1, 2, 4}));
    const TConvertArguments convert =
        ParseArguments(Words("convert --only-chunks 2 --pieces-from /a --pieces-from=/b a.mkv")).Convert;
    EXPECT_EQ(convert.OnlyChunks, (std::vector<int>{1}));
    // Each --pieces-from adds a folder, in the order given.
    EXPECT_EQ(convert.PiecesFrom, (std::vector<std::string>{"/a", "/b"}));
}

TEST(CliArguments, AspectChoicesInOrder) {
    EXPECT_EQ(ParseAspect("keep"), 0);
    EXPECT_EQ(ParseAspect("full"), 1);
    EXPECT_EQ(ParseAspect("4:3"), 2);
    EXPECT_EQ(ParseAspect("16:9"), 3);
}

TEST(CliArguments, CreationTimesAsUtcDates) {
    // The result is in microseconds from 1970-01-01T00:00:00Z, which gives 0.
    EXPECT_EQ(ParseCreationTime("1970-01-01T00:00:00Z"), 0);
    EXPECT_EQ(ParseCreationTime("2021-02-03T04:05:06Z"), 1612325106000000LL);
    // A fraction of .25 adds 250000 µs. Up to six digits are kept exactly, so .000001 adds 1.
    EXPECT_EQ(ParseCreationTime("2021-02-03T04:05:06.25Z"), 1612325106250000LL);
    EXPECT_EQ(ParseCreationTime("2021-02-03T04:05:06.000001Z"), 1612325106000001LL);
    // Refused: no time, no "Z", an offset, month 13, an empty fraction, seven fraction digits, and
    // a space in place of "T".
    for (const char* text : {"2021-02-03", "2021-02-03T04:05:06", "2021-02-03T04:05:06+01:00", "2021-13-03T04:05:06Z",
                             "2021-02-03T04:05:06.Z", "2021-02-03T04:05:06.1234567Z", "2021-02-03 04:05:06Z"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(ParseCreationTime(text), EUsageError);
    }
}

TEST(CliArguments, TimesInSecondsOrHoursMinutesSeconds) {
    // Plain seconds take up to six decimals. H:MM:SS takes hours beyond 99, as in "100:59:59.9",
    // which adds 900000 µs.
    EXPECT_EQ(ParseTime("0"), 0);
    EXPECT_EQ(ParseTime("12.5"), 12500000);
    EXPECT_EQ(ParseTime("90.000001"), 90000001);
    EXPECT_EQ(ParseTime("01:00:00"), 3600000000);
    EXPECT_EQ(ParseTime("100:59:59.9"), (100 * 3600 + 59 * 60 + 59) * 1000000LL + 900000);
}

// Says only has to appear somewhere in the message, not at its start.
struct TRefusedCase {
    const char* Name;
    const char* Line;
    const char* Says;  // part of the message
};

// gtest prints the case by its name in failure output instead of dumping the struct's bytes.
void PrintTo(const TRefusedCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }

class RefusedCommandLineTest : public ::testing::TestWithParam<TRefusedCase> {};

// Passes only if parsing throws EUsageError whose message contains Says. A parse that succeeds
// fails with the line; any other exception escapes and fails the test.
TEST_P(RefusedCommandLineTest, IsAUsageErrorThatSaysWhy) {
    const TRefusedCase& c = GetParam();
    try {
        ParseArguments(Words(c.Line));
        FAIL() << "accepted: " << c.Line;
    } catch (const EUsageError& e) {
        EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
    }
}

// Case names become gtest test names, so each must be unique and made of letters, digits or
// underscores. The cases cover jobs outside 1 to 16, --only-chunks with --no-chunks, a title with
// "../" or with two files, track and delay options with --merge, and a target size with --merge.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommandLineTest,
    ::testing::Values(TRefusedCase{"NoCommand", "", "no command"},
                      TRefusedCase{"UnknownCommand", "transcode a.avi", "unknown command"},
                      TRefusedCase{"ListWithArguments", "list all", "list takes no arguments"},
                      TRefusedCase{"InfoWithoutFile", "info", "info takes one FILE"},
                      TRefusedCase{"InfoWithTwoFiles", "info a b", "info takes one FILE"},
                      TRefusedCase{"DetectBarsWithoutFile", "detect-bars", "detect-bars takes one FILE"},
                      TRefusedCase{"DetectBarsWithTwoFiles", "detect-bars a b", "detect-bars takes one FILE"},
                      TRefusedCase{"ConvertWithoutFile", "convert -p 0", "at least one FILE"},
                      TRefusedCase{"UnknownOption", "convert --fast a.avi", "unknown option --fast"},
                      TRefusedCase{"MissingValue", "convert a.avi --start", "--start needs a value"},
                      TRefusedCase{"MergeWithValue", "convert --merge=yes a.avi", "--merge takes no value"},
                      TRefusedCase{"TitleForTwoFiles", "convert -t x a.avi b.avi", "single FILE"},
                      TRefusedCase{"NoJobs", "convert --jobs 0 a.avi", "invalid --jobs \"0\""},
                      TRefusedCase{"TooManyJobs", "convert -j 17 a.avi", "from 1 to 16"},
                      TRefusedCase{"JobsNotANumber", "convert --jobs=all a.avi", "invalid --jobs"},
                      TRefusedCase{"ChunkZero", "convert --only-chunks 0 a.avi", "invalid --only-chunks \"0\""},
                      TRefusedCase{"ChunkRangeBackwards", "convert --only-chunks 4-2 a.avi", "invalid --only-chunks"},
                      TRefusedCase{"ChunkListEmptyPart", "convert --only-chunks 1,,2 a.avi", "invalid --only-chunks"},
                      TRefusedCase{"OnlyChunksWithoutChunks", "convert --only-chunks 1 --no-chunks a.avi",
                                   "not with --no-chunks"},
                      TRefusedCase{"TitleOutsideTheFolder", "convert -t ../x a.avi", "must not contain"},
                      TRefusedCase{"NegativeTime", "convert --start -5 a.avi", "invalid time"},
                      TRefusedCase{"MinutesPastSixty", "convert --start 00:61:00 a.avi", "invalid time"},
                      TRefusedCase{"MinutesAndSecondsOnly", "convert --end 1:30 a.avi", "invalid time"},
                      TRefusedCase{"TooFineFraction", "convert --end 1.1234567 a.avi", "invalid time"},
                      TRefusedCase{"EndBeforeStart", "convert --start 10 --end 5 a.avi", "--end must lie after"},
                      TRefusedCase{"CropOfThree", "convert --crop 1:2:3 a.avi", "invalid crop"},
                      TRefusedCase{"NegativeCrop", "convert --crop 1:2:3:-4 a.avi", "invalid crop"},
                      TRefusedCase{"CropAutomatic", "convert --crop automatic a.avi", "invalid crop"},
                      TRefusedCase{"UnknownAspect", "convert --aspect 21:9 a.avi", "invalid aspect"},
                      TRefusedCase{"AdjustmentAboveRange", "convert --brightness 101 a.avi", "invalid --brightness"},
                      TRefusedCase{"AdjustmentNotANumber", "convert --contrast high a.avi", "invalid --contrast"},
                      TRefusedCase{"AudioNone", "convert --audio none a.mkv", "invalid audio tracks"},
                      TRefusedCase{"AudioTwoLetters", "convert --audio en a.mkv", "three-letter language codes"},
                      TRefusedCase{"SubtitlesFirst", "convert --subtitles first a.mkv", "invalid subtitle tracks"},
                      TRefusedCase{"BurnZero", "convert --burn-subtitles 0 a.mkv", "invalid --burn-subtitles"},
                      TRefusedCase{"BurnLanguage", "convert --burn-subtitles eng a.mkv", "invalid --burn-subtitles"},
                      TRefusedCase{"TracksOfAMerge", "convert --merge --audio first a.mkv b.mkv", "do not apply to --merge"},
                      TRefusedCase{"DelayOfAMerge", "convert --merge --audio-delay 1:100 a.mkv b.mkv", "do not apply to --merge"},
                      TRefusedCase{"DelayOutOfRange", "convert --audio-delay 1:10001 a.mkv",
                                   "invalid --audio-delay \"1:10001\": use TRACK:MS"},
                      TRefusedCase{"DelayWithoutTrack", "convert --subtitle-delay 250 a.mkv", "invalid --subtitle-delay"},
                      TRefusedCase{"DelayOfTrackZero", "convert --audio-delay 0:250 a.mkv", "invalid --audio-delay"},
                      TRefusedCase{"TwoDelaysInOne", "convert --audio-delay 1:250,2:100 a.mkv", "repeat the option"},
                      TRefusedCase{"SubtitleFileBadLanguage", "convert --subtitle-file a.srt:english a.mkv",
                                   "is no language code"},
                      TRefusedCase{"SubtitleFileOfTwoFiles", "convert --subtitle-file s.srt a.mkv b.mkv",
                                   "--subtitle-file names subtitles of a single FILE"},
                      TRefusedCase{"NoSubtitleFilesWithAValue", "convert --no-subtitle-files=1 a.mkv", "takes no value"},
                      TRefusedCase{"TargetSizeWithoutUnitName", "convert --target-size 25X a.avi",
                                   "--target-size: invalid size \"25X\""},
                      TRefusedCase{"TargetSizeOfMergedFiles", "convert --target-size 25M --merge a.avi b.avi",
                                   "--merge joins them"},
                      TRefusedCase{"LoudnessOutOfRange", "convert --loudness -41 a.avi",
                                   "invalid --loudness \"-41\": use a target from -40 to -5 LUFS, whole or with one "
                                   "decimal (-24, -18.5), or off"},
                      TRefusedCase{"LoudnessInHundredths", "convert --loudness -24.25 a.avi", "invalid --loudness"},
                      TRefusedCase{"LoudnessPositive", "convert --loudness 16 a.avi", "invalid --loudness"}),
    [](const ::testing::TestParamInfo<TRefusedCase>& AInfo) { return AInfo.param.Name; });

}  // namespace
}  // namespace vidorra::cli
