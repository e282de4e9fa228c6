// The built vidorra-cli as a script runs it: output, error text and exit status. Each run gets a
// home folder of its own, so the settings and default folders of the machine stay untouched.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

#include "CliProcess.h"
#include "SmallDisk.h"

#include "Catalogue.h"
#include "RecordingReporter.h"
#include "Settings.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::Lines;
using test::Q;

// Each test gets a home folder of its own, created for it alone.
class CliProgramTest : public ::testing::Test {
protected:
    test::TCliRun Run(const QStringList& AArguments) {
        test::TCliRun run = test::RunCli(home, AArguments);
        // A run that crashed or timed out fails the test, but its output is still returned for the
        // checks that follow.
        EXPECT_TRUE(run.Exited) << "vidorra-cli did not end by itself";
        return run;
    }
    // Splits at every tab and keeps empty fields, so "a\t\tb" gives three fields and a line
    // without a tab gives one.
    static std::vector<std::string> Fields(const std::string& ALine) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t at; (at = ALine.find('\t', from)) != std::string::npos; from = at + 1)
            fields.push_back(ALine.substr(from, at - from));
        fields.push_back(ALine.substr(from));
        return fields;
    }

    test::TTempDir home;
};

TEST_F(CliProgramTest, ListPrintsEveryFormatOfEveryRealProfileInCatalogueOrder) {
    // The catalogue is read from the folder next to the binaries, in the same steps of reading and
    // distributing, so it can be compared with what the program lists.
    test::TRecordingReporter reporter;
    TCatalogue catalogue(CatalogueFolder(test::BinDir()), reporter);
    catalogue.ReadProfiles();
    catalogue.ReadFormats();
    catalogue.DistributeFormats();

    const test::TCliRun run = Run({"list"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::vector<std::string> lines = Lines(run.Out);
    // The program must print one line per format.
    ASSERT_EQ(lines.size(), catalogue.FormatList.size());  // each format lies in one real profile
    std::size_t line = 0;
    // The last profile in ProfileList is skipped, and further down the output must not contain
    // AllProfilesTitle at all.
    for (std::size_t p = 0; p + 1 < catalogue.ProfileList.size(); ++p) {
        const TProfile& profile = catalogue.ProfileList[p];
        for (std::size_t f = 0; f < profile.Formats.size(); ++f, ++line) {
            const TFormat& format = profile.Formats[f];
            // A line is expected to hold "profile.format" indexes, the profile title, the format
            // title, the extension and the video and audio codec names.
            EXPECT_EQ(Fields(lines[line]),
                      (std::vector<std::string>{std::to_string(p) + "." + std::to_string(f), profile.Title, format.Title,
                                                format.FormatExt, format.VideoCodecName, format.AudioCodecName}));
        }
    }
    EXPECT_EQ(run.Out.find(AllProfilesTitle), std::string::npos);
}

TEST_F(CliProgramTest, ListShowsTheLastEditedFormatAsTheSettingsKeepIt) {
    {
        // Where QSettings("Kestrune", "Vidorra") keeps the values under that configuration folder.
        QSettings store(QString::fromStdString(home.File("config") + "/Kestrune/Vidorra.conf"), QSettings::IniFormat);
        store.setValue("lasteditedprofileind", 0);
        store.setValue("lasteditedformatind", 1);
        store.setValue("videocodecname", "mpeg4");
        store.setValue("audiocodecname", "libmp3lame");
        store.sync();
        ASSERT_EQ(store.status(), QSettings::NoError);
    }
    const test::TCliRun run = Run({"list"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    // at() throws when there is no second line or field, so the test fails instead of reading past
    // the end.
    const std::vector<std::string> second = Fields(Lines(run.Out).at(1));
    // Format 1 of profile 0 is expected to show the codecs from the settings, not the ones in the
    // catalogue.
    EXPECT_EQ(second.at(0), "0.1");
    EXPECT_EQ(second.at(4), "mpeg4");
    EXPECT_EQ(second.at(5), "libmp3lame");
}

TEST_F(CliProgramTest, InfoPrintsTheFilesInformationText) {
    const std::string clip = test::TestMedia("h264_aac.mp4");
    const test::TCliRun run = Run({"info", QString::fromStdString(clip)});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    // rfind with position 0 checks that the output starts with the "File Name:" line.
    EXPECT_EQ(run.Out.rfind("File Name: " + clip + "\n", 0), 0u) << run.Out;
    EXPECT_NE(run.Out.find("320x240"), std::string::npos);
    EXPECT_EQ(run.Out.back(), '\n');
}

TEST_F(CliProgramTest, InfoOfAFileThatDoesNotOpenFails) {
    const test::TCliRun run = Run({"info", QString::fromStdString(test::TestMedia("garbage.mp4"))});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("The information for this media is unavailable."), std::string::npos) << run.Err;
}

// detect-bars: the margins in the form --crop takes, then how many pictures agreed.
TEST_F(CliProgramTest, DetectBarsPrintsTheMarginsAndTheAgreement) {
    const test::TCliRun run = Run({"detect-bars", QString::fromStdString(test::TestMedia("bars/window_boxed.mp4"))});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    // The margins are printed in the form --crop takes, followed by how many of the checked
    // pictures agreed.
    EXPECT_EQ(run.Out, "80:44:80:44\n24 of 24 pictures agree\n");
    const test::TCliRun sound = Run({"detect-bars", QString::fromStdString(test::TestMedia("audio.mp3"))});
    // A file with sound only exits with 1 and prints nothing on standard output.
    EXPECT_EQ(sound.ExitStatus, 1);
    EXPECT_EQ(sound.Out, "");
    EXPECT_NE(sound.Err.find("the file has no picture"), std::string::npos) << sound.Err;
}

TEST_F(CliProgramTest, UsageErrorsExitWithTwoAndPointToTheHelp) {
    // Cases: no arguments, convert without a file, an extra word after list, an unknown aspect, a
    // title containing "../", and an unknown profile.
    const std::vector<QStringList> lines{{},
                                         {"convert"},
                                         {"list", "extra"},
                                         {"convert", "--aspect", "wide", "a.avi"},
                                         {"convert", "-t", "../up", "a.avi"},
                                         {"convert", "-p", "No Such Profile", test::TestMedia("h264_aac.mp4").c_str()}};
    for (const QStringList& arguments : lines) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const test::TCliRun run = Run(arguments);
        // Each of them must exit with 2, print nothing on standard output and point to the help.
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find("vidorra-cli --help"), std::string::npos) << run.Err;
    }
}

TEST_F(CliProgramTest, HelpAndVersionAsUsual) {
    const test::TCliRun help = Run({"--help"});
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_NE(help.Out.find("vidorra-cli convert [options] FILE..."), std::string::npos);
    EXPECT_NE(help.Out.find("--merge"), std::string::npos);
    const test::TCliRun version = Run({"--version"});
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_EQ(version.Out, "vidorra-cli 1.0\n");
}

TEST_F(CliProgramTest, ConvertWritesIntoTheDefaultOutputFolderAndSaysWhere) {
    // Without -o the file goes to Documents/Kestrune/Vidorra/Output under the run's home.
    const test::TCliRun run = Run({"convert", "-p", "General Video", "-f", "MP4 MPEG-4 Video",
                                   Q(test::TestMedia("one_second.mp4"))});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    const std::string output = home.Path() + "/Documents/Kestrune/Vidorra/Output/one_second.mp4";
    EXPECT_EQ(Lines(run.Out).back(), "converted 1/1 " + output) << run.Out;
    EXPECT_GT(QFileInfo(Q(output)).size(), 0);
    // Not a terminal: plain progress lines, not a display redrawn with cursor movements.
    EXPECT_EQ(run.Out.find('\x1b'), std::string::npos);
    EXPECT_EQ(run.Out.rfind("progress task 1/1 ", 0), 0u) << run.Out;
}

// ./run's job without a display: the bundled sample in the default format, into the default
// output folder, and the line that says where it went.
TEST_F(CliProgramTest, TheSampleScriptConvertsTheBundledClip) {
    // The sample program runs with the same home folder as vidorra-cli and gets three minutes
    // instead of the default two.
    QProcess process;
    process.setProcessEnvironment(test::CliEnvironment(home));
    process.start(Q(test::BinDir() + "/vidorra-sample"), {});
    const test::TCliRun run = test::FinishCli(process, std::chrono::minutes(3));
    ASSERT_TRUE(run.Exited);
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    const std::string output = home.Path() + "/Documents/Kestrune/Vidorra/Output/vidorra-sample.mp4";
    EXPECT_EQ(Lines(run.Out).back(), "converted 1/1 " + output) << run.Out;
    EXPECT_GT(QFileInfo(Q(output)).size(), 0);
}

TEST_F(CliProgramTest, AnOutputThatCannotBeWrittenFailsWithItsReason) {
    test::TTempDir output;
    // A folder with the output's name takes the place of the file, so opening the output must
    // fail.
    ASSERT_TRUE(QDir().mkpath(Q(output.File("clash.mp4"))));  // a folder where the file should go
    // Profile and format are chosen here by their indexes, 0 and 2.
    const test::TCliRun run = Run({"convert", "-p", "0", "-f", "2", "-o", Q(output.Path()), "-t", "clash",
                                   Q(test::TestMedia("one_second.mp4"))});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_NE(run.Err.find("Cannot set output file: "), std::string::npos) << run.Err;
    // The error text is expected to name the call that failed, in brackets.
    EXPECT_NE(run.Err.find("[CLM_SetOutputFile]"), std::string::npos) << run.Err;
}

// A folder that runs full: the task that does not fit fails with the system's text, leaves no
// temporary file and the earlier file of its name as it was; the next task, which fits in what the
// failed one gave back, converts. The free-space warning is printed before the run, which goes on.
TEST_F(CliProgramTest, AFolderThatRunsFullFailsThatTaskCleanlyAndTheNextConverts) {
    // The folder holds 64 KiB; the first output would be named like the earlier file written next.
    test::TFullFolder folder(64 * 1024);
    const std::string earlier = folder.File("twenty_seconds.3gp");
    std::string earlierBytes;
    // 3000 bytes of a repeating pattern, so any change to the earlier file or any loss of its
    // length shows up.
    for (int i = 0; i < 3000; ++i) earlierBytes += static_cast<char>(i * 7 % 251);
    test::WriteFile(earlier, earlierBytes);
    // Fills the folder before the run, and Release frees it again afterwards.
    folder.RunFull();
    const test::TCliRun run = Run({"convert", "-p", "General Video", "-f", "3GP Video", "-o", Q(folder.Path()),
                                   Q(test::TestMedia("twenty_seconds.mp4")), Q(test::TestMedia("sar0.mp4"))});
    folder.Release();

    // One of the two tasks failed, so the run as a whole exits with 1.
    EXPECT_EQ(run.ExitStatus, 1) << run.Err;
    EXPECT_NE(run.Err.find(folder.Text()), std::string::npos) << run.Err;
    const std::vector<std::string> lines = Lines(run.Out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "failed 1/2 " + earlier), lines.end()) << run.Out;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "converted 2/2 " + folder.File("sar0.3gp")), lines.end()) << run.Out;
    EXPECT_EQ(test::ReadFile(earlier), earlierBytes);
    // Hidden files are listed too, so a temporary file left behind would show up.
    EXPECT_EQ(QDir(Q(folder.Path())).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"sar0.3gp", "twenty_seconds.3gp"}));
    // The free-space warning is only checked when the folder lies on a small disk.
    if (folder.OnSmallDisk()) {
        EXPECT_NE(run.Err.find("warning: The output folder \"" + folder.Path() + "\" has "), std::string::npos) << run.Err;
    }
}

}  // namespace
}  // namespace vidorra
