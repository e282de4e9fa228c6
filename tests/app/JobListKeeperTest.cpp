// The job list survives the program: the main window writes it as the user works (without being
// asked, soon after each change) and brings it back at the next start, as a second window on the
// same files shows: every edited value of every job with the window's choices after a window that
// went without closing; after a normal close only what is not converted; a damaged or a newer list
// kept aside with one message; a source removed between the runs left out and named once.
// (tests/app/JobListProcessTest.cpp does the same with the program killed by SIGKILL.)
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <QColor>

#include <atomic>
#include <filesystem>
#include <thread>

#include "BottomPanel.h"
#include "CodeLineMarks.h"
#include "GettingStartedPanel.h"
#include "ConversionRun.h"
#include "FormatName.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "JobListKeeper.h"
#include "JobListModel.h"
#include "MainFormHarness.h"
#include "SkinButton.h"
#include "SourceCheck.h"
#include "SmallDisk.h"

namespace vidorra {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TestMedia;

class JobListKeeperTest : public ::testing::Test {
protected:
    // A window on this test's settings and job list, as after a start of the program.
    // The restored jobs' sources are checked once it is up; AChecking replaces the check.
    std::unique_ptr<test::TMainFormHarness> StartChecking(std::function<bool(const std::string&)> AChecking = {}) {
        test::THarnessOptions options;
        options.SettingsFile = Home.File("Vidorra.conf");
        options.JobListFile = ListFile();
        options.CheckRestoredSource = std::move(AChecking);
        return std::make_unique<test::TMainFormHarness>(options);
    }
    // Started and with every restored job checked.
    std::unique_ptr<test::TMainFormHarness> Start() {
        auto harness = StartChecking();
        TJobListKeeper* keeper = harness->Form().JobListKeeper();
        EXPECT_TRUE(test::PumpUntil([&] { return !keeper->Restoring(); }, 30s)) << "the restored jobs were not checked";
        return harness;
    }
    std::string ListFile() const { return Home.File("data/joblist.json"); }
    // A copy of a test clip under this test's own name.
    std::string Source(const std::string& AName, const std::string& AClip = "one_second.mp4") {
        const std::string path = Home.File(AName);
        fs::copy_file(TestMedia(AClip), path, fs::copy_options::overwrite_existing);
        return path;
    }
    // Waits until the window's list is on disk (nothing more to write) and answers it.
    static TSavedJobList Saved(test::TMainFormHarness& AHarness) {
        TJobListKeeper& keeper = *AHarness.Form().JobListKeeper();
        EXPECT_TRUE(test::PumpUntil([&] { return !keeper.SavePending(); }, 10s));
        const TJobListReading reading = ParseJobList(QByteArray::fromStdString(test::ReadFile(keeper.File().Path())));
        EXPECT_EQ(reading.Result, TJobListRead::lrRead) << reading.Problem;
        return reading.List;
    }
    // The messages the window shows once it is up.
    static void ShowMessages() { test::PumpUntil([] { return false; }, 50ms); }

    test::TTempDir Home;
};

TEST_F(JobListKeeperTest, EveryEditComesBackAfterTheWindowWentWithoutClosing) {
    test::TWatchdog watchdog(120s, "restoring an edited job list hangs");
    const std::string a = Source("a.mp4");
    const std::string b = Source("b clip.mp4", "h264_aac.mp4");
    const std::string c = Source("c.mp4", "bars.mp4");
    TSavedJobList before;
    {
        auto first = Start();
        TMainForm& main = first->Form();
        main.show();  // the grid's title editor works in a shown window
        // Two formats: the first two jobs get one, the third another.
        main.BottomPanel->chApplyToAll->click();  // cleared: a chosen format stays with its job
        first->UseFormat("3GP Video");
        first->Drop({a, b});
        first->UseFormat("MP4 MPEG-4 Video");
        first->Drop({c});
        ASSERT_EQ(main.Jobs().size(), 3u);
        ASSERT_NE(main.Jobs()[0].FormatInd, main.Jobs()[2].FormatInd);

        // What the trim and crop windows write back on "OK", announced as they announce it.
        TVideoFile& trimmed = main.Jobs()[0];
        trimmed.TimeStart = 250000;
        trimmed.TimeEnd = 750000;
        trimmed.TrimmedLength = 500000;
        TVideoFile& cropped = main.Jobs()[1];
        cropped.CropLeft = 8;
        cropped.CropTop = 4;
        cropped.CropRight = 16;
        cropped.CropBottom = 12;
        cropped.AspectRatio = acAspect16x9;
        TVideoFile& adjusted = main.Jobs()[2];
        adjusted.Brightness = 25;
        adjusted.Contrast = -10;
        adjusted.Saturation = 40;
        main.JobModel->JobsChanged(0, 2);
        // A title typed in the grid, the merge choice, another output folder, the current row.
        main.sgList->SetCurrentRow(2);
        main.sgList->StartRename();
        main.sgList->edDestinationTitle->setText(QStringLiteral("renamed b"));
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(main.sgList->edDestinationTitle, &enter);
        ASSERT_EQ(main.Jobs()[1].DestinationTitle, "renamed b");
        main.BottomPanel->chMerge->setChecked(true);
        main.BottomPanel->edOutput->setText(QString::fromStdString(Home.File("elsewhere")));

        // Written soon after, without anything else happening.
        QElapsedTimer clock;
        clock.start();
        before = Saved(*first);
        std::printf("the list was on disk %lld ms after the last change\n", static_cast<long long>(clock.elapsed()));
        EXPECT_EQ(before.Jobs, main.Jobs());
        EXPECT_FALSE(before.ClosedNormally);
        // The window goes without its close (as in a crash): nothing more is written.
    }
    ASSERT_EQ(before.Jobs.size(), 3u);
    EXPECT_EQ(before.Jobs[0].TimeStart, 250000);
    EXPECT_EQ(before.Jobs[1].CropRight, 16);
    EXPECT_EQ(before.Jobs[2].Saturation, 40);

    auto second = Start();
    TMainForm& main = second->Form();
    ShowMessages();
    EXPECT_EQ(main.Jobs(), before.Jobs);
    EXPECT_EQ(main.BottomPanel->edOutput->text().toStdString(), Home.File("elsewhere"));
    EXPECT_TRUE(main.BottomPanel->chMerge->isChecked());
    EXPECT_FALSE(main.BottomPanel->chApplyToAll->isChecked());
    EXPECT_EQ(main.sgList->CurrentRow(), 2);
    EXPECT_EQ(second->Cell(1, TJobListModel::colLength), "00:00:00");
    EXPECT_EQ(second->Cell(2, TJobListModel::colDestination), "renamed b");
    EXPECT_EQ(second->Cell(3, TJobListModel::colFormat), ".mp4");
    EXPECT_TRUE(second->Messages.Shown.empty());
    EXPECT_TRUE(second->Reporter.Reports.empty());
    // The job commands work on the restored list as after adding files.
    EXPECT_TRUE(main.btnTrim->isEnabled());
    EXPECT_FALSE(main.GettingStarted->isVisibleTo(&main));
}

TEST_F(JobListKeeperTest, ConvertedJobsComeBackAfterACrashButNotAfterANormalClose) {
    test::TWatchdog watchdog(180s, "converting and restoring hangs");
    const std::string output = Home.File("out");
    fs::create_directory(output);
    {
        auto first = Start();
        TMainForm& main = first->Form();
        first->UseFormat("3GP Video");
        first->Drop({Source("one.mp4"), Source("two.mp4")});
        main.BottomPanel->edOutput->setText(QString::fromStdString(output));
        main.btnConvert->click();
        ASSERT_TRUE(test::PumpUntil([&] { return !main.Conversion().Running(); }, 120s));
        ASSERT_TRUE(first->Reporter.Reports.empty()) << first->Reporter.Reports[0].first;
        first->Drop({Source("three.mp4")});
        const TSavedJobList saved = Saved(*first);
        ASSERT_EQ(saved.Jobs.size(), 3u);
        EXPECT_EQ(saved.Jobs[0].State, TJobState::jsConverted);
        EXPECT_EQ(saved.Jobs[1].State, TJobState::jsConverted);
        EXPECT_EQ(saved.Jobs[2].State, TJobState::jsWaiting);
    }
    {
        // After a crash everything comes back; this window then closes normally.
        auto second = Start();
        ASSERT_EQ(second->Form().Jobs().size(), 3u);
        EXPECT_EQ(second->Form().Jobs()[0].State, TJobState::jsConverted);
        second->Form().close();
        const TJobListReading closed = ParseJobList(QByteArray::fromStdString(test::ReadFile(ListFile())));
        EXPECT_TRUE(closed.List.ClosedNormally);
        EXPECT_EQ(closed.List.Jobs.size(), 3u);
    }
    auto third = Start();
    ASSERT_EQ(third->Form().Jobs().size(), 1u);
    EXPECT_EQ(third->Form().Jobs()[0].SourceTitleExt, "three.mp4");
    EXPECT_EQ(third->Form().sgList->CurrentRow(), 1);
    // Nothing to convert is left: a normal close of an all-converted list brings back nothing.
    third->Form().Jobs()[0].State = TJobState::jsConverted;
    third->Form().JobModel->AllJobsChanged();
    third->Form().close();
    third.reset();
    auto fourth = Start();
    EXPECT_TRUE(fourth->Form().Jobs().empty());
    EXPECT_TRUE(fourth->Form().GettingStarted->isVisibleTo(&fourth->Form()));
}

// The list names each job's format: the name decides over the positions stored beside it, a
// format the catalogue no longer has is told in the grid and stops the conversion with the job
// named (and stays named in the list), and a list of positions only still reads.
TEST_F(JobListKeeperTest, AFormatGoneFromTheCatalogueIsToldAndAListOfPositionsReads) {
    test::TWatchdog watchdog(120s, "restoring a list with a missing format hangs");
    std::pair<int, int> pair;
    TFormatName named;
    {
        auto probe = Start();
        probe->UseFormat("3GP Video");
        const TCatalogue& catalogue = probe->Form().Catalogue();
        pair = {catalogue.CurrentProfileIndex, catalogue.CurrentFormatIndex};
        named = NameOfFormat(catalogue, pair.first, pair.second);
    }
    TSavedJobList list;
    for (const char* name : {"named.mp4", "retired.mp4", "positions.mp4"}) {
        TVideoFile job;
        job.Source = Source(name);
        job.SourceTitleExt = name;
        job.DestinationTitle = name;
        list.Jobs.push_back(job);
    }
    TFormatName retired = named;
    retired.Title = "Retired Video";
    list.FormatNames = {named, retired, {}};
    // Positions that name another format: the name decides.
    list.Jobs[0].ProfileInd = list.Jobs[1].ProfileInd = 0;
    list.Jobs[0].FormatInd = list.Jobs[1].FormatInd = 0;
    ASSERT_NE(std::make_pair(0, 0), pair);
    // A list written before names were kept: its positions.
    list.Jobs[2].ProfileInd = pair.first;
    list.Jobs[2].FormatInd = pair.second;
    fs::create_directories(fs::path(ListFile()).parent_path());
    test::WriteFile(ListFile(), JobListText(list).toStdString());

    auto harness = Start();
    TMainForm& main = harness->Form();
    ASSERT_EQ(main.Jobs().size(), 3u);
    EXPECT_EQ(std::make_pair(main.Jobs()[0].ProfileInd, main.Jobs()[0].FormatInd), pair);
    EXPECT_EQ(std::make_pair(main.Jobs()[2].ProfileInd, main.Jobs()[2].FormatInd), pair);
    for (int row : {1, 3}) EXPECT_EQ(harness->Cell(row, TJobListModel::colFormat), ".3gp") << row;
    EXPECT_EQ(harness->Cell(2, TJobListModel::colFormat), "Format not in the catalogue");

    harness->Messages.Shown.clear();
    main.BottomPanel->edOutput->setText(QString::fromStdString(Home.File("out")));
    main.btnConvert->click();
    EXPECT_FALSE(main.Conversion().Running());
    ASSERT_EQ(harness->Messages.Shown.size(), 1u);
    EXPECT_EQ(harness->Messages.Shown[0],
              std::make_pair(std::string("warning"),
                             std::string("Job 2 (\"retired.mp4\"): its format \"Retired Video\" is not in the "
                                         "catalogue. Choose another format for it, or remove the job.")));
    EXPECT_TRUE(harness->Reporter.Reports.empty());
    // Clicking its row keeps the current format: "Apply to all" never hands out a missing one.
    main.JobCommands().sgListClick(1);
    main.JobCommands().sgListClick(2);
    EXPECT_EQ(std::make_pair(main.Catalogue().CurrentProfileIndex, main.Catalogue().CurrentFormatIndex), pair);

    // The list goes on naming every format, the missing one too.
    main.JobModel->AllJobsChanged();
    const TSavedJobList saved = Saved(*harness);
    ASSERT_EQ(saved.FormatNames.size(), 3u);
    EXPECT_EQ(saved.FormatNames[0], named);
    EXPECT_EQ(saved.FormatNames[1], retired);
    EXPECT_EQ(saved.FormatNames[2], named);
}

TEST_F(JobListKeeperTest, ADamagedOrNewerListIsKeptAsideWithOneMessage) {
    for (const auto& [text, words] :
         {std::pair{std::string("{\"Format\": \"Vidorra job list\", \"Version\": 1, \"Jobs\": [{\"Source\": 3}]}"),
                    std::string("The saved job list could not be read: job 1: the value of \"Source\" has the wrong type.")},
          std::pair{std::string("{\"Format\": \"Vidorra job list\", \"Version\": 2, \"Jobs\": []}"),
                    std::string("The saved job list was written by a newer version of Vidorra (list version 2; this "
                                "version reads up to 1).")}}) {
        SCOPED_TRACE(words);
        fs::create_directories(fs::path(ListFile()).parent_path());
        test::WriteFile(ListFile(), text);
        auto harness = Start();
        ShowMessages();
        ASSERT_EQ(harness->Messages.Shown.size(), 1u);
        const auto& [kind, message] = harness->Messages.Shown[0];
        EXPECT_EQ(kind, "warning");
        EXPECT_EQ(message.rfind(words, 0), 0u) << message;
        EXPECT_TRUE(harness->Form().Jobs().empty());
        // Kept aside as it was, under the name the message gives.
        std::string kept;
        for (const auto& entry : fs::directory_iterator(fs::path(ListFile()).parent_path()))
            if (entry.path().filename().string().find(".damaged-") != std::string::npos ||
                entry.path().filename().string().find(".newer-version-") != std::string::npos)
                kept = entry.path();
        ASSERT_FALSE(kept.empty());
        EXPECT_NE(message.find("It was kept as \"" + kept + "\". Vidorra starts with an empty job list."),
                  std::string::npos)
            << message;
        EXPECT_EQ(test::ReadFile(kept), text);
        // The list of this run goes to the usual name; the kept file stays as it was.
        harness->Drop({Source("new.mp4")});
        EXPECT_EQ(Saved(*harness).Jobs.size(), 1u);
        EXPECT_EQ(test::ReadFile(kept), text);
        harness.reset();
        fs::remove(kept);
        fs::remove(ListFile());
    }
}

TEST_F(JobListKeeperTest, ASourceRemovedBetweenTheRunsIsLeftOutAndNamedOnce) {
    const std::string gone = Source("gone.mp4");
    {
        auto first = Start();
        first->Drop({Source("kept 1.mp4"), gone, Source("kept 2.mp4")});
        first->Form().sgList->SetCurrentRow(2);
        EXPECT_EQ(Saved(*first).Jobs.size(), 3u);
        first->Form().close();
    }
    fs::remove(gone);
    auto second = Start();
    ShowMessages();
    ASSERT_EQ(second->Form().Jobs().size(), 2u);
    EXPECT_EQ(second->Form().Jobs()[0].SourceTitleExt, "kept 1.mp4");
    EXPECT_EQ(second->Form().Jobs()[1].SourceTitleExt, "kept 2.mp4");
    EXPECT_EQ(second->Form().sgList->CurrentRow(), 2);  // the job after the one that went
    ASSERT_EQ(second->Messages.Shown.size(), 1u);
    EXPECT_EQ(second->Messages.Shown[0], std::make_pair(std::string("information"), LeftOutMessage({gone})));
    // The list without it is what is kept from now on.
    EXPECT_EQ(Saved(*second).Jobs.size(), 2u);
}

// The window shows with every saved job at once and checks their sources after: the rows are
// greyed until checked, nothing that works on a job starts meanwhile, a job whose source is gone
// leaves the grid and is named once; closing while the check runs neither hangs nor loses a job.
TEST_F(JobListKeeperTest, RestoredJobsAreCheckedWhileTheWindowIsUp) {
    test::TWatchdog watchdog(120s, "checking the restored jobs hangs");
    const std::string gone = Source("gone.mp4");
    const std::vector<std::string> kept = {Source("kept 1.mp4"), Source("kept 2.mp4")};
    {
        auto first = Start();
        first->Drop({kept[0], gone, kept[1]});
        EXPECT_EQ(Saved(*first).Jobs.size(), 3u);
    }
    fs::remove(gone);

    // Closed while the (slow) check runs: it ends at once, and every job stays in the list.
    {
        auto closing = StartChecking([](const std::string& ASource) {
            std::this_thread::sleep_for(200ms);
            return SourceStillUsable(ASource);
        });
        ASSERT_TRUE(closing->Form().JobListKeeper()->Restoring());
        closing->Form().close();
        EXPECT_FALSE(closing->Form().JobListKeeper()->Restoring());
        const TJobListReading closed = ParseJobList(QByteArray::fromStdString(test::ReadFile(ListFile())));
        ASSERT_EQ(closed.Result, TJobListRead::lrRead) << closed.Problem;
        EXPECT_EQ(closed.List.Jobs.size(), 3u);
    }

    // Held at the gate until the test opens it.
    std::atomic<bool> open{false};
    auto harness = StartChecking([&open](const std::string& ASource) {
        while (!open) std::this_thread::sleep_for(5ms);
        return SourceStillUsable(ASource);
    });
    TMainForm& main = harness->Form();
    ASSERT_EQ(main.Jobs().size(), 3u);
    EXPECT_TRUE(main.JobListKeeper()->Restoring());
    for (int row = 1; row <= 3; ++row)
        EXPECT_EQ(main.JobModel->index(row - 1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::gray)) << row;
    EXPECT_FALSE(main.btnConvert->isEnabled());
    EXPECT_FALSE(main.btnTrim->isEnabled());
    main.btnConvert->click();
    EXPECT_FALSE(main.Conversion().Running());
    EXPECT_TRUE(harness->Messages.Shown.empty());

    open = true;
    ASSERT_TRUE(test::PumpUntil([&] { return !main.JobListKeeper()->Restoring(); }, 30s));
    ShowMessages();
    ASSERT_EQ(main.Jobs().size(), 2u);
    EXPECT_EQ(main.Jobs()[0].Source, kept[0]);
    EXPECT_EQ(main.Jobs()[1].Source, kept[1]);
    for (int row = 1; row <= 2; ++row)
        EXPECT_FALSE(main.JobModel->index(row - 1, 0).data(Qt::ForegroundRole).isValid()) << row;
    EXPECT_TRUE(main.btnConvert->isEnabled());
    EXPECT_TRUE(main.btnTrim->isEnabled());
    ASSERT_EQ(harness->Messages.Shown.size(), 1u);
    EXPECT_EQ(harness->Messages.Shown[0], std::make_pair(std::string("information"), LeftOutMessage({gone})));
    EXPECT_EQ(Saved(*harness).Jobs.size(), 2u);
}

TEST_F(JobListKeeperTest, AListKeptByAnotherRunningWindowIsNeitherReadNorWritten) {
    auto first = Start();
    first->Drop({Source("a.mp4")});
    const TSavedJobList firstList = Saved(*first);
    // A second window of the same user that runs on its own (the hand-over failed).
    test::THarnessOptions options;
    options.JobListFile = ListFile();
    test::TMainFormHarness second(options);
    EXPECT_TRUE(second.Form().Jobs().empty());
    second.Drop({Source("b.mp4")});
    test::PumpUntil([] { return false; }, std::chrono::milliseconds(TJobListKeeper::SaveDelayMs + 200));
    EXPECT_EQ(ParseJobList(QByteArray::fromStdString(test::ReadFile(ListFile()))).List, firstList);
}

// The list's own disk runs full: the failure is reported once (not at every change), the list on
// disk stays the last one written, and once there is room again the next change is written.
TEST_F(JobListKeeperTest, AFullDiskIsReportedOnceAndTheNextChangeAfterItIsWritten) {
    test::TSmallDisk disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Problem();
    test::THarnessOptions options;
    options.JobListFile = disk.File("joblist.json");
    test::TMainFormHarness harness(options);
    harness.Drop({Source("a.mp4")});
    TJobListKeeper& keeper = *harness.Form().JobListKeeper();
    ASSERT_TRUE(test::PumpUntil([&] { return !keeper.SavePending(); }, 10s));
    const std::string before = test::ReadFile(options.JobListFile);
    disk.Fill();
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back(Source("many " + std::to_string(i) + ".mp4"));
    harness.Drop(names);
    ASSERT_TRUE(test::PumpUntil([&] { return !keeper.SavePending() && !harness.Reporter.Reports.empty(); }, 10s));
    harness.Form().sgList->SetCurrentRow(3);  // another change, on the same full disk
    test::PumpUntil([&] { return false; }, std::chrono::milliseconds(TJobListKeeper::SaveDelayMs + 300));
    ASSERT_TRUE(test::PumpUntil([&] { return !keeper.SavePending(); }, 10s));
    ASSERT_EQ(harness.Reporter.Reports.size(), 1u);
    EXPECT_EQ(harness.Reporter.Reports[0].second, CLM_JobListWrite);
    EXPECT_NE(harness.Reporter.Reports[0].first.find("No space left on device"), std::string::npos)
        << harness.Reporter.Reports[0].first;
    EXPECT_EQ(test::ReadFile(options.JobListFile), before);

    fs::remove(disk.File("filler"));
    harness.Form().sgList->SetCurrentRow(2);
    EXPECT_EQ(Saved(harness).Jobs.size(), 41u);
    EXPECT_EQ(harness.Reporter.Reports.size(), 1u);
}

}  // namespace
}  // namespace vidorra
