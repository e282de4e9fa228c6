// The built vidorra-cli as a script runs it: output, error text and exit status. Each run gets a
// home folder of its own, so the settings and default folders of the machine stay untouched.
#include <gtest/gtest.h>

#include <QProcess>
#include <QSettings>

#include "Catalogue.h"
#include "RecordingReporter.h"
#include "Settings.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

struct TRun {
    int ExitStatus = -1;
    std::string Out;
    std::string Err;
};

class CliProgramTest : public ::testing::Test {
protected:
    TRun Run(const QStringList& AArguments) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(home.Path()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(home.File("config")));
        process.setProcessEnvironment(environment);
        process.start(QString::fromStdString(test::BinDir() + "/vidorra-cli"), AArguments);
        EXPECT_TRUE(process.waitForFinished(60000)) << "vidorra-cli did not finish";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        return {process.exitCode(), process.readAllStandardOutput().toStdString(),
                process.readAllStandardError().toStdString()};
    }
    static std::vector<std::string> Lines(const std::string& AText) {
        std::vector<std::string> lines;
        std::size_t from = 0;
        for (std::size_t at; (at = AText.find('\n', from)) != std::string::npos; from = at + 1)
            lines.push_back(AText.substr(from, at - from));
        return lines;
    }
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
    test::TRecordingReporter reporter;
    TCatalogue catalogue(CatalogueFolder(test::BinDir()), reporter);
    catalogue.ReadProfiles();
    catalogue.ReadFormats();
    catalogue.DistributeFormats();

    const TRun run = Run({"list"});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), catalogue.FormatList.size());  // each format lies in one real profile
    std::size_t line = 0;
    for (std::size_t p = 0; p + 1 < catalogue.ProfileList.size(); ++p) {
        const TProfile& profile = catalogue.ProfileList[p];
        for (std::size_t f = 0; f < profile.Formats.size(); ++f, ++line) {
            const TFormat& format = profile.Formats[f];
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
    const TRun run = Run({"list"});
    ASSERT_EQ(run.ExitStatus, 0) << run.Err;
    const std::vector<std::string> second = Fields(Lines(run.Out).at(1));
    EXPECT_EQ(second.at(0), "0.1");
    EXPECT_EQ(second.at(4), "mpeg4");
    EXPECT_EQ(second.at(5), "libmp3lame");
}

TEST_F(CliProgramTest, InfoPrintsTheFilesInformationText) {
    const std::string clip = test::TestMedia("h264_aac.mp4");
    const TRun run = Run({"info", QString::fromStdString(clip)});
    EXPECT_EQ(run.ExitStatus, 0) << run.Err;
    EXPECT_EQ(run.Out.rfind("File Name: " + clip + "\n", 0), 0u) << run.Out;
    EXPECT_NE(run.Out.find("320x240"), std::string::npos);
    EXPECT_EQ(run.Out.back(), '\n');
}

TEST_F(CliProgramTest, InfoOfAFileThatDoesNotOpenFails) {
    const TRun run = Run({"info", QString::fromStdString(test::TestMedia("garbage.mp4"))});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err.find("The information for this media is unavailable."), std::string::npos) << run.Err;
}

TEST_F(CliProgramTest, UsageErrorsExitWithTwoAndPointToTheHelp) {
    const std::vector<QStringList> lines{{},
                                         {"convert"},
                                         {"list", "extra"},
                                         {"convert", "--aspect", "wide", "a.avi"},
                                         {"convert", "-t", "../up", "a.avi"},
                                         {"convert", "-p", "No Such Profile", test::TestMedia("h264_aac.mp4").c_str()}};
    for (const QStringList& arguments : lines) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const TRun run = Run(arguments);
        EXPECT_EQ(run.ExitStatus, 2);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find("vidorra-cli --help"), std::string::npos) << run.Err;
    }
}

TEST_F(CliProgramTest, HelpAndVersionAsUsual) {
    const TRun help = Run({"--help"});
    EXPECT_EQ(help.ExitStatus, 0);
    EXPECT_NE(help.Out.find("vidorra-cli convert [options] FILE..."), std::string::npos);
    EXPECT_NE(help.Out.find("--merge"), std::string::npos);
    const TRun version = Run({"--version"});
    EXPECT_EQ(version.ExitStatus, 0);
    EXPECT_EQ(version.Out, "vidorra-cli 1.0\n");
}

TEST_F(CliProgramTest, ConvertFailsPlainlyWhileTheBuildHasNoConversionEngine) {
    const TRun run = Run({"convert", "-f", "0", QString::fromStdString(test::TestMedia("h264_aac.mp4"))});
    EXPECT_EQ(run.ExitStatus, 1);
    EXPECT_NE(run.Err.find("no conversion engine"), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace vidorra
