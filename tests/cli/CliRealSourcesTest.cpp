// vidorra-cli over a folder of sources as they come from phones, cameras and the web (merge
// sources, portrait videos stored turned, two video tracks, a cover picture, odd sizes, pictures
// that start late, an edit list, sound alone, an initialisation segment without samples): every
// file converts or fails with a text that says why, and no converted file is empty.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "CliProbe.h"
#include "CliProcess.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::Q;

TEST(CliRealSources, EveryFileConvertsOrFailsWithATextAndNoneIsEmpty) {
    test::LoadEngineLibraries();
    test::TTempDir home;
    test::TTempDir output;
    const QDir folder(Q(test::TestMedia("real")));
    QStringList files;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name)) files << folder.filePath(name);
    ASSERT_GE(files.size(), 10);

    const test::TCliRun run = test::RunCli(
        home, QStringList{"convert", "-p", "General Video", "-f", "MP4 MPEG-4 Video", "-o", Q(output.Path())} + files,
        std::chrono::minutes(4));
    ASSERT_TRUE(run.Exited) << run.Err;
    const std::vector<std::string> lines = test::Lines(run.Out);
    const std::string total = "/" + std::to_string(files.size()) + " ";
    int converted = 0;
    int failed = 0;
    for (int i = 0; i < files.size(); ++i) {
        const std::string task = std::to_string(i + 1) + total;
        const std::string base = QFileInfo(files[i]).completeBaseName().toStdString();
        const std::string file = output.File(base + ".mp4");
        SCOPED_TRACE(base);
        if (std::find(lines.begin(), lines.end(), "converted " + task + file) != lines.end()) {
            ++converted;
            const test::TProbe probe = test::Probe(file);
            ASSERT_TRUE(probe.Opened);
            EXPECT_GT(probe.Duration, 0.5);
            EXPECT_GT(test::PlayedSeconds(file, probe), 0.5);
        } else {
            ASSERT_NE(std::find(lines.begin(), lines.end(), "failed " + task + file), lines.end()) << run.Out;
            ++failed;
            EXPECT_FALSE(QFileInfo::exists(Q(file)));
        }
    }
    // The failures each say what went wrong (one error line with a text per failed task).
    const std::vector<std::string> errors = test::Lines(run.Err);
    const std::string prefix = "vidorra-cli: error: Conversion terminated with error: ";
    const auto withText = std::count_if(errors.begin(), errors.end(), [&](const std::string& ALine) {
        return ALine.rfind(prefix, 0) == 0 && ALine.size() > prefix.size() + 20;
    });
    EXPECT_EQ(withText, failed) << run.Err;
    // Only the initialisation segment without samples has nothing to convert.
    EXPECT_EQ(failed, 1) << run.Out << run.Err;
    EXPECT_EQ(converted, files.size() - 1);
    EXPECT_EQ(run.ExitStatus, 1);
}

}  // namespace
}  // namespace vidorra
