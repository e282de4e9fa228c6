// Converting from the main window with the real encoder (offscreen platform): the progress window
// and its gauges, Pause/Resume, Cancel, a task failing in the middle of a run, the end actions,
// and a missing output folder.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QDoubleSpinBox>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <set>

#include "ActionHistory.h"
#include "BottomPanel.h"
#include "CodeLineMarks.h"
#include "ConversionProgress.h"
#include "ConversionRun.h"
#include "ElidedLabel.h"
#include "FitSizeForm.h"
#include "JobListModel.h"
#include "FFDecode.h"
#include "FFmpegOutputFile.h"
#include "JobCommands.h"
#include "JobGrid.h"
#include "JobListModel.h"
#include "JobListStore.h"
#include "MainFormHarness.h"
#include "MainMenus.h"
#include "RunNotice.h"
#include "SkinButton.h"
#include "SmallDisk.h"
#include "TargetSize.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;
using test::TestMedia;

// What the progress window showed at one report of the encoder.
struct TShown {
    TProgressInfo Info;
    int Current = 0;
    int Total = 0;
    std::string Title;
    std::string WindowTitle;
};

// Runs AStep on the user-interface thread, again and again, while the progress window is up.
class TWhileRunning {
public:
    explicit TWhileRunning(std::function<void()> AStep) : FStep(std::move(AStep)) {
        QObject::connect(&FTimer, &QTimer::timeout, [this] { FStep(); });
        FTimer.start(20);
    }

private:
    std::function<void()> FStep;
    QTimer FTimer;
};

class ConversionWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(Output());
        // A quick format: 3GP (H.263 176x144, AAC).
        TCatalogue& catalogue = Form().Catalogue();
        const std::vector<TFormat>& formats = catalogue.ProfileList[0].Formats;
        for (std::size_t i = 0; i < formats.size(); ++i)
            if (formats[i].Title == "3GP Video") catalogue.CurrentFormatIndex = static_cast<int>(i);
        catalogue.CurrentProfileIndex = 0;
        ASSERT_EQ(catalogue.Format(0, catalogue.CurrentFormatIndex)->FormatExt, ".3gp");
        Form().BottomPanel->edOutput->setText(QString::fromStdString(Output()));
        // The Parts' run, one conversion after another; the cases of several at once choose theirs.
        Form().SimultaneousConversionsClick(1);
        // Every report as the window showed it.
        TConversionEncoder& encoder = Form().Conversion().Encoder();
        encoder.OnProgress = [this, handler = encoder.OnProgress](TConversionEncoder& ASender, const TProgressInfo& AInfo) {
            handler(ASender, AInfo);
            TConvForm& progress = *FHarness.ConvForm;
            FShown.push_back({AInfo, progress.ProgressCurrent->value(), progress.ProgressTotal->value(),
                              progress.lblConvertingTitle->FullText().toStdString(), Form().windowTitle().toStdString()});
            if (AfterReport) AfterReport(FShown.back());
        };
    }
    void TearDown() override {
        // A run that a failed check left going is stopped before the window goes.
        if (Form().Conversion().Running()) Form().Conversion().Encoder().Stop(true);
    }

    TMainForm& Form() { return FHarness.Form(); }
    TConvForm& Progress() { return *FHarness.ConvForm; }
    std::string Output() { return FHarness.Temp.File("out"); }
    void Add(const std::vector<std::string>& AFiles) {
        FHarness.Drop(AFiles);
        ASSERT_EQ(Form().Jobs().size(), AFiles.size());
        Form().JobCommands().ApplyToAllClick(true);
    }
    // The history's texts after the time and "-> ".
    std::vector<std::string> HistoryTexts() {
        std::vector<std::string> texts;
        for (const std::string& line : FHarness.History().Lines()) {
            const std::size_t arrow = line.find("-> ");
            texts.push_back(arrow == std::string::npos ? line : line.substr(arrow + 3));
        }
        return texts;
    }
    // ACount copies of the 2 s clip named a.mp4, b.mp4, ... (distinct names in the title line),
    // which the current format reads at their own pace: each task takes 2 s, so that tasks
    // running at once overlap whatever the machine's speed.
    std::vector<std::string> RealTimeClips(int ACount) {
        std::vector<std::string> clips;
        for (int i = 0; i < ACount; ++i) {
            clips.push_back(FHarness.Temp.File(std::string(1, static_cast<char>('a' + i)) + ".mp4"));
            std::filesystem::copy_file(TestMedia("h264_aac.mp4"), clips.back());
        }
        TCatalogue& catalogue = Form().Catalogue();
        catalogue.Format(catalogue.CurrentProfileIndex, catalogue.CurrentFormatIndex)->ExtraParam = "re=1";
        return clips;
    }
    std::vector<std::string> OutputNames() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Output())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    bool WaitForTheRunsEnd() { return test::PumpUntil([&] { return !Form().Conversion().Running(); }, 120s); }
    // The convert button, then the run to its end; AEnds gets the counts of each end told.
    void ConvertCountingRunEnds(std::vector<TRunCounts>& AEnds) {
        Form().Conversion().OnRunEnded = [&AEnds](const TRunCounts& ACounts, bool, const std::string&) {
            AEnds.push_back(ACounts);
        };
        Form().btnConvert->click();
        ASSERT_TRUE(WaitForTheRunsEnd());
    }
    double Duration(const std::string& AFile) {
        TFFDecoder probe;
        if (!probe.LoadFile(AFile)) return -1;
        return probe.FileStreamInfo().Duration / 1e6;
    }

    test::TWatchdog FWatchdog{240s, "the conversion window hangs"};
    test::TMainFormHarness FHarness;
    std::vector<TShown> FShown;
    std::function<void(const TShown&)> AfterReport;  // runs after each report was shown
};

TEST_F(ConversionWindowTest, ThreeJobsConvertInOrderWithTheGaugesOfTheirProgress) {
    Add({TestMedia("h264_aac.mp4"), TestMedia("bars.mp4"), TestMedia("one_second.mp4")});
    Form().btnConvert->click();  // returns when the progress window closes
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_FALSE(Form().Conversion().Running());

    for (const char* name : {"h264_aac.3gp", "bars.3gp", "one_second.3gp"}) {
        const std::string file = Output() + "/" + name;
        EXPECT_GT(Duration(file), 0.5) << file;
    }
    // Every report moved the gauges as the arithmetic says, within 0..100, the tasks in order.
    ASSERT_FALSE(FShown.empty());
    int lastTask = 0, lastTotal = 0;
    bool thirdStarted = false;
    for (const TShown& shown : FShown) {
        EXPECT_EQ(shown.Current, ProgressCurrent(shown.Info));
        EXPECT_EQ(shown.Total, ProgressTotal(shown.Info, 3));
        EXPECT_GE(shown.Info.TaskIndex, lastTask);
        EXPECT_GE(shown.Total, lastTotal);
        lastTask = shown.Info.TaskIndex;
        lastTotal = shown.Total;
        const char* sources[] = {"h264_aac.mp4", "bars.mp4", "one_second.mp4"};
        const char* targets[] = {"h264_aac.3gp", "bars.3gp", "one_second.3gp"};
        EXPECT_EQ(shown.Title, std::string("Converting \"") + sources[lastTask] + "\" to \"" + targets[lastTask] + "\"");
        EXPECT_EQ(shown.WindowTitle, std::to_string(shown.Total) + "% - Vidorra");
        if (lastTask == 2 && !thirdStarted) {
            thirdStarted = true;
            EXPECT_GE(shown.Total, 67);  // two of three tasks done
        }
    }
    EXPECT_TRUE(thirdStarted);
    EXPECT_EQ(HistoryTexts().back(), "Conversion successfully done.");
    const std::vector<std::string> texts = HistoryTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Started Conversion"), 1);
    EXPECT_EQ(Form().windowTitle().toStdString(), "Vidorra");
    EXPECT_EQ(FHarness.Shell.Opened, (std::vector<std::string>{Output()}));
    EXPECT_TRUE(FHarness.Reporter.Reports.empty());
    EXPECT_EQ(FHarness.PowerOff.Calls, 0);
}

// Three conversions at once: the title line names the files running ("Converting 3 files: ..."),
// the first gauge shows them together, the second the whole run by duration (never going back),
// and the window title follows it.
TEST_F(ConversionWindowTest, ThreeAtOnceNameTheRunningFilesAndShowTheRunByDuration) {
    Add(RealTimeClips(4));
    // The first job is cut to its first second: it ends first, and the fourth starts beside the others.
    TVideoFile& first = Form().Jobs()[0];
    first.TimeEnd = first.TimeStart + 1000000;
    first.TrimmedLength = first.TimeEnd - first.TimeStart;
    Form().SimultaneousConversionsClick(3);
    Form().Mavex().SetProgressInterval(100);
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    EXPECT_TRUE(FHarness.Reporter.Reports.empty());
    EXPECT_NEAR(Duration(Output() + "/a.3gp"), 1.0, 0.2);
    for (const char* name : {"b.3gp", "c.3gp", "d.3gp"}) EXPECT_GT(Duration(Output() + "/" + name), 1.8) << name;

    ASSERT_FALSE(FShown.empty());
    int lastTotal = 0;
    std::set<std::string> titles;
    for (const TShown& shown : FShown) {
        titles.insert(shown.Title);
        EXPECT_GE(shown.Total, lastTotal);
        EXPECT_GE(shown.Current, 0);
        EXPECT_LE(shown.Current, 100);
        EXPECT_EQ(shown.WindowTitle, std::to_string(shown.Total) + "% - Vidorra");
        lastTotal = shown.Total;
    }
    EXPECT_TRUE(titles.count("Converting 3 files: a.mp4, b.mp4, c.mp4"));
    // The fourth starts in the slot the first left, beside the other two.
    EXPECT_TRUE(titles.count("Converting 3 files: b.mp4, c.mp4, d.mp4"));
    for (const std::string& title : titles)
        EXPECT_TRUE(title.rfind("Converting 3 files: ", 0) == 0 || title.rfind("Converting 2 files: ", 0) == 0 ||
                    title.rfind("Converting \"", 0) == 0)
            << title;
    EXPECT_EQ(HistoryTexts().back(), "Conversion successfully done.");
}

// Cancel while four conversions run: every task stops, none leaves a temporary file, and the
// files that were under the outputs' names before stay byte for byte.
TEST_F(ConversionWindowTest, CancelDuringFourRunningTasksKeepsEveryEarlierFile) {
    Add(RealTimeClips(5));
    Form().SimultaneousConversionsClick(4);
    std::vector<std::string> earlier;
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        earlier.push_back(std::string("an earlier ") + name + " with bytes \x01\x02");
        test::WriteFile(Output() + "/" + name + ".3gp", earlier.back());
    }
    Form().Mavex().SetProgressInterval(100);
    // Cancel once each of the four has converted a quarter of a second (each has written a part).
    bool cancelled = false;
    std::set<int> underWay;
    AfterReport = [&](const TShown& AShown) {
        if (AShown.Info.FileIndex >= 0 && AShown.Info.CurrentDuration >= 250000 && AShown.Info.CurrentDuration < NoPositionYet)
            underWay.insert(AShown.Info.TaskIndex);
        if (cancelled || underWay.size() < 4 || AShown.Title.rfind("Converting 4 files: ", 0) != 0) return;
        cancelled = true;
        Progress().CancelButton->click();
    };
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    ASSERT_TRUE(cancelled);

    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(test::ReadFile(Output() + "/" + names[i] + ".3gp") == earlier[static_cast<std::size_t>(i)]) << names[i];
    EXPECT_EQ(OutputNames(), (std::vector<std::string>{"a.3gp", "b.3gp", "c.3gp", "d.3gp", "e.3gp"}));
    // A stopped task's part never takes the place of a file: the four each dropped what they had
    // written; the fifth never started.
    const std::vector<std::string> texts = HistoryTexts();
    for (const char* name : {"a", "b", "c", "d"})
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "left " + Output() + "/" + name +
                                ".3gp as it was (the part converted before the stop was dropped: a file of that name "
                                "was there before)"),
                  texts.end())
            << name;
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& AText) {
                  return AText.rfind("kept ", 0) == 0 || AText.rfind("left ", 0) == 0;
              }),
              4);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Conversion cancelled by user."), texts.end());
    EXPECT_TRUE(FHarness.Shell.Opened.empty());
}

// The same clip added twice (to cut two parts of it): the second job gets a numbered title, which
// the grid shows and the progress window names, and both files are written.
TEST_F(ConversionWindowTest, TheSameClipTwiceWritesTwoNumberedFiles) {
    Add({TestMedia("h264_aac.mp4"), TestMedia("h264_aac.mp4")});
    QSignalSpy repainted(Form().JobModel, &QAbstractItemModel::dataChanged);
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    EXPECT_EQ(FHarness.Cell(1, TJobListModel::colDestination), "h264_aac");
    EXPECT_EQ(FHarness.Cell(2, TJobListModel::colDestination), "h264_aac (2)");
    EXPECT_FALSE(repainted.isEmpty());
    EXPECT_GT(Duration(Output() + "/h264_aac.3gp"), 1.5);
    EXPECT_GT(Duration(Output() + "/h264_aac (2).3gp"), 1.5);
    ASSERT_FALSE(FShown.empty());
    EXPECT_EQ(FShown.back().Title, "Converting \"h264_aac.mp4\" to \"h264_aac (2).3gp\"");
}

// A merge: the title line names the source being read and the file really written, "Joined".
TEST_F(ConversionWindowTest, AMergesTitleLineNamesTheJoinedFile) {
    // Two long sources, so that each is read for several reports.
    const std::string second = FHarness.Temp.File("second_part.mp4");
    std::filesystem::copy_file(TestMedia("twenty_seconds.mp4"), second);
    Add({TestMedia("twenty_seconds.mp4"), second});
    Form().Mavex().SetProgressInterval(100);
    Form().BottomPanel->chMerge->setChecked(true);
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    EXPECT_GT(Duration(Output() + "/Joined.3gp"), 39.0);
    std::vector<std::string> titles;
    for (const TShown& shown : FShown)
        if (titles.empty() || titles.back() != shown.Title) titles.push_back(shown.Title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Converting \"twenty_seconds.mp4\" to \"Joined.3gp\"",
                                                "Converting \"second_part.mp4\" to \"Joined.3gp\""}));
    Form().BottomPanel->chMerge->setChecked(false);
}

TEST_F(ConversionWindowTest, PauseResumePauseThenCancelWithTheShutdownBoxSet) {
    // Read at its own pace, so that the task is still converting at the Cancel however fast the
    // machine, and has written part of its output by the second Pause however slow.
    TCatalogue& catalogue = Form().Catalogue();
    catalogue.Format(catalogue.CurrentProfileIndex, catalogue.CurrentFormatIndex)->ExtraParam = "re=1";
    Add({TestMedia("twenty_seconds.mp4")});
    std::vector<std::string> captions;
    std::vector<bool> paused;
    int step = 0;
    TWhileRunning actions([&] {
        if (!Progress().isVisible()) return;
        TConversionEncoder& encoder = Form().Conversion().Encoder();
        // The task writes part of its output before the last Pause (under the thread sanitizer
        // 20 ms of running may write nothing).
        const bool written = std::any_of(FShown.begin(), FShown.end(), [](const TShown& AShown) {
            return AShown.Info.CurrentSize > 0 && AShown.Info.CurrentDuration > 0;
        });
        if (step == 2 && !written) return;
        if (step < 3) {
            Progress().PauseButton->click();
            captions.push_back(Progress().PauseButton->text().toStdString());
            paused.push_back(encoder.Paused());
        } else if (step == 3) {
            Progress().cbShutdownPC->setChecked(true);
            Progress().CancelButton->click();
        }
        ++step;
    });
    Form().Menus->StartConversion1->trigger();
    ASSERT_TRUE(WaitForTheRunsEnd());
    EXPECT_EQ(captions, (std::vector<std::string>{"Resume", "Pause", "Resume"}));
    EXPECT_EQ(paused, (std::vector<bool>{true, false, true}));
    // The stopped task's part took its new name; the notice may come before or after the line
    // of the Cancel button.
    const std::vector<std::string> texts = HistoryTexts();
    ASSERT_GE(texts.size(), 2u);
    const std::vector<std::string> last(texts.end() - 2, texts.end());
    const std::string kept = "kept " + Output() + "/twenty_seconds.3gp (the part converted before the stop)";
    EXPECT_TRUE(last == (std::vector<std::string>{"Conversion cancelled by user.", kept}) ||
                last == (std::vector<std::string>{kept, "Conversion cancelled by user."}))
        << "the events log ends with: " << last[0] << " | " << last[1];
    EXPECT_EQ(FHarness.PowerOff.Calls, 0);
    EXPECT_TRUE(FHarness.Shell.Opened.empty());
    EXPECT_EQ(Form().windowTitle().toStdString(), "Vidorra");
    // The check boxes and the Pause caption keep their state for the next conversion.
    EXPECT_TRUE(Progress().cbShutdownPC->isChecked());
    EXPECT_EQ(Progress().PauseButton->text().toStdString(), "Resume");
    Progress().cbShutdownPC->setChecked(false);
}

// A long job converted in chunks: Cancel once a chunk is kept leaves the job "Stopped at N %" with
// its pieces and the stopped output; the next Convert resumes it ("Resuming ..." in the progress window's
// title line) and ends with the output and no work folder. Stopped again, "Convert from the
// start" throws the pieces away and converts it from its first picture.
TEST_F(ConversionWindowTest, CancelKeepsTheChunksAndConvertResumes) {
    Add({TestMedia("chunks/cfr_long.mp4")});
    // "PSP": 480x272 at 29.97 pictures a second, quick to encode.
    const TCatalogue& catalogue = Form().Catalogue();
    bool found = false;
    for (std::size_t p = 0; p < catalogue.ProfileList.size() && !found; ++p)
        for (std::size_t f = 0; f < catalogue.ProfileList[p].Formats.size() && !found; ++f)
            if (catalogue.ProfileList[p].Title == "Game Consoles" && catalogue.ProfileList[p].Formats[f].Title == "PSP") {
                Form().Jobs()[0].ProfileInd = static_cast<int>(p);
                Form().Jobs()[0].FormatInd = static_cast<int>(f);
                found = true;
            }
    ASSERT_TRUE(found);
    // Chunks of 8.4 s (the format's key picture interval): three for the 26 s clip.
    const auto choices = Form().Conversion().Choices;
    Form().Conversion().Choices = [choices] {
        TConversionChoices chosen = choices();
        chosen.ChunkLength = 8'400'000;
        return chosen;
    };
    const std::string work = Output() + "/.cfr_long.mp4.vidorra-work";
    auto cancelOnceAChunkIsKept = [&] {
        AfterReport = [&](const TShown&) {
            if (Form().Jobs()[0].DonePercent > 0 && Progress().CancelButton->isVisible()) Progress().CancelButton->click();
        };
    };
    cancelOnceAChunkIsKept();
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    const TVideoFile& job = Form().Jobs()[0];
    ASSERT_EQ(job.State, TJobState::jsStopped) << JobStateText(job);
    const int kept = job.DonePercent;
    EXPECT_EQ(JobStateText(job), "Stopped at " + std::to_string(kept) + " %");
    EXPECT_TRUE(Form().JobModel->data(Form().JobModel->index(0, TJobListModel::colSource), Qt::ToolTipRole)
                    .toString()
                    .endsWith(QString::fromStdString("Stopped at " + std::to_string(kept) + " %")));
    EXPECT_TRUE(std::filesystem::exists(work + "/chunk-0001.mp4"));
    // The stopped output is kept as the Cancel of a whole file keeps it: what was joined so far.
    const double stopped = Duration(Output() + "/cfr_long.mp4");
    EXPECT_GT(stopped, 0);
    EXPECT_LT(stopped, 25);

    AfterReport = nullptr;
    FShown.clear();
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    EXPECT_EQ(job.State, TJobState::jsConverted) << JobStateText(job, true);
    const std::string resuming = "Resuming \"cfr_long.mp4\" at " + std::to_string(kept) + " %";
    EXPECT_TRUE(std::any_of(FShown.begin(), FShown.end(), [&](const TShown& AShown) { return AShown.Title == resuming; }))
        << (FShown.empty() ? std::string() : FShown.front().Title);
    EXPECT_FALSE(std::filesystem::exists(work));
    EXPECT_GT(Duration(Output() + "/cfr_long.mp4"), 25.5);

    // Stopped again, then converted from the start.
    std::filesystem::remove(Output() + "/cfr_long.mp4");
    cancelOnceAChunkIsKept();
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    ASSERT_EQ(job.State, TJobState::jsStopped);
    AfterReport = nullptr;
    FShown.clear();
    Form().Menus->ConvertFromStart2->trigger();
    ASSERT_TRUE(WaitForTheRunsEnd());
    EXPECT_EQ(job.State, TJobState::jsConverted);
    EXPECT_FALSE(std::any_of(FShown.begin(), FShown.end(),
                             [](const TShown& AShown) { return AShown.Title.rfind("Resuming", 0) == 0; }));
    const std::vector<std::string> texts = HistoryTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Removed the kept pieces of \"cfr_long.mp4\""), texts.end());
    EXPECT_FALSE(std::filesystem::exists(work));
}

// Cancel in the middle of a run of two tasks whose outputs' names hold files of an earlier
// conversion: the stopped task's part replaces nothing (the events log says it was dropped), the
// task that never started leaves its name alone, and no temporary file stays once the run ended.
TEST_F(ConversionWindowTest, CancelDestroysNoEarlierFileAndLeavesNoTemporaryFile) {
    Add({TestMedia("twenty_seconds.mp4"), TestMedia("h264_aac.mp4")});
    const std::string first = Output() + "/twenty_seconds.3gp";
    const std::string second = Output() + "/h264_aac.3gp";
    test::WriteFile(first, "an earlier complete file");
    test::WriteFile(second, "another earlier file");
    // Cancel at the first task's first report in its middle (not its final one).
    Form().Mavex().SetProgressInterval(100);
    bool cancelled = false;
    AfterReport = [&](const TShown& AShown) {
        if (cancelled || AShown.Info.TaskIndex != 0 || AShown.Info.FileIndex < 0) return;
        cancelled = true;
        Progress().CancelButton->click();
    };
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    ASSERT_TRUE(cancelled);

    EXPECT_TRUE(test::ReadFile(first) == "an earlier complete file");
    EXPECT_TRUE(test::ReadFile(second) == "another earlier file");
    const std::vector<std::string> texts = HistoryTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "left " + first +
                            " as it was (the part converted before the stop was dropped: a file of that name was "
                            "there before)"),
              texts.end());
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& AText) {
                  return AText.rfind("kept ", 0) == 0 || AText.rfind("left ", 0) == 0;
              }),
              1);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Output()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"h264_aac.3gp", "twenty_seconds.3gp"}));
}

// Cancel at each report of a run of three files (in a task, at a task's end, in the next task):
// never an error window, and every part kept under its name is a playable file; no temporary file
// stays.
TEST_F(ConversionWindowTest, CancelAtAnyMomentIsNeverAnError) {
    Add({TestMedia("h264_aac.mp4"), TestMedia("twenty_seconds.mp4"), TestMedia("one_second.mp4")});
    Form().Mavex().SetProgressInterval(50);
    for (const int at : {1, 2, 3, 4, 5}) {
        SCOPED_TRACE("cancelled at report " + std::to_string(at));
        for (const auto& entry : std::filesystem::directory_iterator(Output())) std::filesystem::remove(entry.path());
        int reports = 0;
        bool cancelled = false;
        AfterReport = [&](const TShown&) {
            if (cancelled || ++reports < at) return;
            cancelled = true;
            Progress().CancelButton->click();
        };
        const std::size_t historyBefore = HistoryTexts().size();
        Form().btnConvert->click();
        ASSERT_TRUE(WaitForTheRunsEnd());
        AfterReport = nullptr;
        ASSERT_TRUE(cancelled);
        EXPECT_TRUE(FHarness.Reporter.Reports.empty()) << FHarness.Reporter.Reports.front().first;
        const std::vector<std::string> texts = HistoryTexts();
        for (std::size_t i = historyBefore; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].find("error"), std::string::npos) << texts[i];
            if (texts[i].rfind("kept ", 0) == 0) {
                const std::string file = texts[i].substr(5, texts[i].find(" (the part converted") - 5);
                EXPECT_TRUE(HoldsMedia(file)) << file;
            }
        }
        for (const auto& entry : std::filesystem::directory_iterator(Output())) {
            const std::string name = entry.path().filename().string();
            EXPECT_NE(name.front(), '.') << name;
            EXPECT_TRUE(HoldsMedia(entry.path().string())) << name;
        }
    }
}

TEST_F(ConversionWindowTest, ATaskFailingInTheMiddleIsReportedAndTheRestStillConverts) {
    Add({TestMedia("bars.mp4"), TestMedia("h264_aac.mp4"), TestMedia("one_second.mp4")});
    // The second job's format was edited to a frame size H.263 cannot code: its encoder refuses
    // when that task starts, in the middle of the run.
    TCatalogue& catalogue = Form().Catalogue();
    const int all = static_cast<int>(catalogue.ProfileList.size()) - 1;
    TFormat* broken = catalogue.Format(all, catalogue.CurrentFormatIndex);
    ASSERT_NE(broken, nullptr);
    broken->Width = "320";
    broken->Height = "240";
    Form().Jobs()[1].ProfileInd = all;

    Form().btnConvert->click();  // the error closes the progress window; the run goes on
    ASSERT_TRUE(WaitForTheRunsEnd());
    ASSERT_EQ(FHarness.Reporter.Reports.size(), 1u);
    EXPECT_EQ(FHarness.Reporter.Reports[0].second, CLM_Terminate);
    EXPECT_EQ(FHarness.Reporter.Reports[0].first.rfind("Conversion terminated with error: ", 0), 0u);
    // The encoder's own reason follows the engine's text, in the report and the events log.
    const std::string reason = "Reason (h263): The specified picture size of 320x240 is not valid for the H.263 codec.";
    EXPECT_NE(FHarness.Reporter.Reports[0].first.find(reason), std::string::npos) << FHarness.Reporter.Reports[0].first;
    const std::vector<std::string> texts = HistoryTexts();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [&](const std::string& AText) {
                                return AText.rfind("Error while opening encoder", 0) == 0 &&
                                       AText.find(reason) != std::string::npos;
                            }),
              1);
    EXPECT_FALSE(Progress().isVisible());
    EXPECT_GT(Duration(Output() + "/bars.3gp"), 0.5);
    EXPECT_GT(Duration(Output() + "/one_second.3gp"), 0.5);
    EXPECT_EQ(HistoryTexts().back(), "Conversion successfully done.");
    EXPECT_EQ(FHarness.Shell.Opened, (std::vector<std::string>{Output()}));
}

// A source whose sound the installed libraries cannot decode: the error window and the events log
// name the codec.
TEST_F(ConversionWindowTest, ACodecTheLibrariesCannotDecodeIsNamed) {
    Add({TestMedia("mpegh_audio.mp4")});
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    const std::string text = "Decoder (codec id 86107) not found for input stream #0.1 (Audio): MPEG-H 3D Audio "
                             "cannot be decoded by the installed FFmpeg libraries";
    ASSERT_EQ(FHarness.Reporter.Reports.size(), 1u);
    EXPECT_EQ(FHarness.Reporter.Reports[0].first, "Conversion terminated with error: " + text);
    const std::vector<std::string> texts = HistoryTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end());
}

TEST_F(ConversionWindowTest, TheJobListMayShrinkWhileTheRestRunsAfterAnError) {
    Add({TestMedia("bars.mp4"), TestMedia("h264_aac.mp4"), TestMedia("twenty_seconds.mp4")});
    TCatalogue& catalogue = Form().Catalogue();
    const int all = static_cast<int>(catalogue.ProfileList.size()) - 1;
    TFormat* broken = catalogue.Format(all, catalogue.CurrentFormatIndex);
    broken->Width = "320";
    broken->Height = "240";
    Form().Jobs()[1].ProfileInd = all;
    Form().btnConvert->click();
    // The window closed after the second task's error: the user clears the list while the third
    // task converts. Its reports name a job that is gone: nothing is read past the list.
    ASSERT_TRUE(Form().Conversion().Running());
    Form().JobCommands().ClearAll1Click();
    const std::size_t before = FShown.size();
    ASSERT_TRUE(WaitForTheRunsEnd());
    EXPECT_GT(FShown.size(), before);
    for (std::size_t i = before; i < FShown.size(); ++i) {
        EXPECT_GE(FShown[i].Total, 0);
        EXPECT_LE(FShown[i].Total, 100);
    }
    EXPECT_EQ(HistoryTexts().back(), "Conversion successfully done.");
}

// A folder that runs full in the middle of a run: asked first whether to go on (the estimate does
// not fit), the task that does not fit fails with the system's text, leaves no temporary file
// and the earlier file of its name as it was; the next task, which fits in what the failed one
// gave back, still converts. The jobs' states say which did.
TEST_F(ConversionWindowTest, AFolderThatRunsFullFailsThatTaskCleanlyAndTheNextStillConverts) {
    test::TFullFolder folder(64 * 1024);
    Add({TestMedia("twenty_seconds.mp4"), TestMedia("sar0.mp4")});
    Form().BottomPanel->edOutput->setText(QString::fromStdString(folder.Path()));
    const std::string earlier = folder.File("twenty_seconds.3gp");
    std::string earlierBytes;
    for (int i = 0; i < 3000; ++i) earlierBytes += static_cast<char>(i * 7 % 251);
    test::WriteFile(earlier, earlierBytes);
    folder.RunFull();
    Form().btnConvert->click();  // the error closes the progress window; the run goes on
    ASSERT_TRUE(WaitForTheRunsEnd());
    folder.Release();

    ASSERT_EQ(FHarness.Reporter.Reports.size(), 1u);
    EXPECT_EQ(FHarness.Reporter.Reports[0].second, CLM_Terminate);
    EXPECT_EQ(FHarness.Reporter.Reports[0].first.rfind("Conversion terminated with error: ", 0), 0u);
    EXPECT_NE(FHarness.Reporter.Reports[0].first.find(folder.Text()), std::string::npos)
        << FHarness.Reporter.Reports[0].first;
    EXPECT_EQ(test::ReadFile(earlier), earlierBytes);
    EXPECT_GT(Duration(folder.File("sar0.3gp")), 0.1);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"sar0.3gp", "twenty_seconds.3gp"}));
    EXPECT_EQ(Form().Jobs()[0].State, TJobState::jsFailed);
    EXPECT_EQ(Form().Jobs()[1].State, TJobState::jsConverted);
    EXPECT_EQ(HistoryTexts().back(), "Conversion successfully done.");
    // On a disk that really is full the estimate did not fit: the user was asked and went on.
    if (folder.OnSmallDisk()) {
        ASSERT_EQ(FHarness.Messages.Shown.size(), 1u);
        EXPECT_EQ(FHarness.Messages.Shown[0].first, "question");
    }
}

TEST_F(ConversionWindowTest, BothEndBoxesSaveTheSettingsThenPowerOff) {
    Add({TestMedia("one_second.mp4")});
    std::vector<std::string> order;
    FHarness.PowerOff.OnPowerOff = [&] {
        QSettings stored(QString::fromStdString(FHarness.SettingsFile()), QSettings::IniFormat);
        order.push_back(stored.value("OutputPath").toString().toStdString() == Output() ? "settings saved"
                                                                                          : "settings missing");
        // The job list too, converted and as after a normal exit: nothing comes back after the restart.
        const TSavedJobList list = ParseJobList(QByteArray::fromStdString(test::ReadFile(FHarness.JobListFile()))).List;
        order.push_back(list.ClosedNormally && list.Jobs.size() == 1 && list.Jobs[0].State == TJobState::jsConverted
                            ? "job list saved"
                            : "job list missing");
        order.push_back("power off");
    };
    Progress().cbOpenOutput->setChecked(true);
    Progress().cbShutdownPC->setChecked(true);
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    EXPECT_EQ(order, (std::vector<std::string>{"settings saved", "job list saved", "power off"}));
    EXPECT_TRUE(FHarness.Shell.Opened.empty());
    const std::vector<std::string> texts = HistoryTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Conversion successfully done."), 0);
    Progress().cbShutdownPC->setChecked(false);
}

TEST_F(ConversionWindowTest, AMissingOutputFolderWarnsAndConvertsIntoTheFallbackFolder) {
    Add({TestMedia("one_second.mp4")});
    const std::string fallback = FHarness.Temp.File("Kestrune_temp");
    Form().Conversion().Builder().FallbackFolder = fallback;
    Form().BottomPanel->edOutput->setText(QString::fromStdString(FHarness.Temp.File("no such folder")));
    Form().btnConvert->click();
    ASSERT_TRUE(WaitForTheRunsEnd());
    ASSERT_EQ(FHarness.Messages.Shown.size(), 1u);
    EXPECT_EQ(FHarness.Messages.Shown[0].first, "warning");
    EXPECT_EQ(FHarness.Messages.Shown[0].second.rfind("Output folder does not exit. Converting to ", 0), 0u);
    EXPECT_GT(Duration(fallback + "/one_second.3gp"), 0.5);
    // The box keeps what the user chose.
    EXPECT_EQ(Form().BottomPanel->edOutput->text().toStdString(), FHarness.Temp.File("no such folder"));
}

// "Fit into size..." from the grid's menu, then the convert button: the job is converted in two
// passes, measured, converted again with the shortfall added (this clip's first attempt comes out
// under the band), and the output lands in it; the progress window stays up through the further
// stage and the events log says what happened. A format that keeps no bit rate disables the
// command with its hint.
TEST_F(ConversionWindowTest, AJobFittedIntoASizeLandsInTheBandAfterItsCorrection) {
    TCatalogue& catalogue = Form().Catalogue();
    catalogue.CurrentFormatIndex = 0;
    ASSERT_EQ(catalogue.Format(0, 0)->Title, "MP4 H.264 Video");
    FHarness.Drop({TestMedia("h264_aac.mp4")});
    ASSERT_EQ(Form().Jobs().size(), 1u);
    Form().sgList->SetCurrentRow(1);

    TMainMenus& menus = *Form().Menus;
    emit menus.mnuGrid->aboutToShow();
    ASSERT_TRUE(menus.FitIntoSize2->isEnabled());
    TFitSizeForm& window = *Form().FitSizeForm;
    bool shown = false;
    QTimer::singleShot(0, &window, [&] {
        shown = window.isVisible();
        window.seMegabytes->selectAll();
        QTest::keyClicks(window.seMegabytes, "0.15");
        window.btnOK->click();
        if (window.isVisible()) window.reject();
    });
    menus.FitIntoSize2->trigger();  // returns when the window closes
    ASSERT_TRUE(shown);
    EXPECT_EQ(Form().Jobs()[0].TargetSize, 150000);
    EXPECT_EQ(FHarness.Cell(1, TJobListModel::colSize), "\u2264 0.15 MB");

    // The desktop hears of the run's end once, after its last stage, and of one file converted.
    std::vector<TRunCounts> ends;
    ConvertCountingRunEnds(ends);
    EXPECT_TRUE(FHarness.Reporter.Reports.empty()) << FHarness.Reporter.Reports[0].first;
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].Converted, 1);
    EXPECT_EQ(ends[0].Failed, 0);
    EXPECT_EQ(Form().Jobs()[0].State, TJobState::jsConverted);  // through its passes and its further attempt
    const std::string file = Output() + "/h264_aac.mp4";
    const std::uintmax_t size = std::filesystem::file_size(file);
    EXPECT_LE(size, 150000u);
    EXPECT_GE(size, 144000u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Output()), {}), 1);
    auto titled = [&](const std::string& AText) {
        return std::any_of(FShown.begin(), FShown.end(),
                           [&](const TShown& AShown) { return AShown.Title.find(AText) != std::string::npos; });
    };
    EXPECT_TRUE(titled("Analysing \"h264_aac.mp4\" for \"h264_aac.mp4\" (pass 1 of 2)"));
    EXPECT_TRUE(titled("Converting \"h264_aac.mp4\" to \"h264_aac.mp4\" (pass 2 of 2)"));
    EXPECT_TRUE(titled("Fitting \"h264_aac.mp4\" into 0.15 MB (attempt 2 of 3)"));
    const std::vector<std::string> history = HistoryTexts();
    const auto note = [&](const std::string& AStart) {
        return std::count_if(history.begin(), history.end(),
                             [&](const std::string& ALine) { return ALine.rfind(AStart, 0) == 0; });
    };
    EXPECT_EQ(note("Fit into size: \"h264_aac.mp4\" set to 0.15 MB"), 1);
    EXPECT_EQ(note("Fit into size: \"h264_aac.mp4\" into 0.15 MB: picture "), 1);
    EXPECT_EQ(note("Fit into size: \"h264_aac.mp4\" came out at"), 2);
    EXPECT_EQ(history.back(), "Conversion successfully done.");

    // A lossless format: the command is disabled, its hint says why.
    for (std::size_t i = 0; i < catalogue.ProfileList.size(); ++i)
        for (std::size_t f = 0; f < catalogue.ProfileList[i].Formats.size(); ++f)
            if (catalogue.ProfileList[i].Formats[f].VideoCodecName == "ffv1") {
                Form().Jobs()[0].ProfileInd = static_cast<int>(i);
                Form().Jobs()[0].FormatInd = static_cast<int>(f);
            }
    Form().Jobs()[0].TargetSize = TargetSizeOff;
    emit menus.mnuGrid->aboutToShow();  // (the Edit menu's would run the crop command first)
    EXPECT_FALSE(menus.FitIntoSize1->isEnabled());
    EXPECT_FALSE(menus.FitIntoSize2->isEnabled());
    EXPECT_EQ(menus.FitIntoSize1->toolTip().toStdString(),
              "Cannot fit into a size: the video encoder of \"FFV1 Lossless Archive\" (ffv1) keeps no bit rate that a "
              "size could set.");
}

// A still picture fitted into a generous size: once its encoder spends no more, the file is handed
// over as the encoder made it, far under the size and never padded. The run ends once, after its
// attempts, with the reason noted and the progress window closed.
TEST_F(ConversionWindowTest, AStillPictureIsHandedOverUnpaddedAfterItsAttempts) {
    // (A clip of the test media: the ffmpeg tool run from here would fork a process of threads.)
    const std::string still = FHarness.Temp.File("still.mp4");
    std::filesystem::copy_file(TestMedia("still_sound.mp4"), still);
    TCatalogue& catalogue = Form().Catalogue();
    catalogue.CurrentFormatIndex = 0;
    ASSERT_EQ(catalogue.Format(0, 0)->Title, "MP4 H.264 Video");
    FHarness.Drop({still});
    ASSERT_EQ(Form().Jobs().size(), 1u);
    Form().Jobs()[0].TargetSize = 1000000;

    std::vector<TRunCounts> ends;
    ConvertCountingRunEnds(ends);
    EXPECT_TRUE(FHarness.Reporter.Reports.empty()) << FHarness.Reporter.Reports[0].first;
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].Converted, 1);
    EXPECT_FALSE(Progress().isVisible());
    const std::uintmax_t size = std::filesystem::file_size(Output() + "/still.mp4");
    EXPECT_LT(size, 500000u);  // what its picture and sound needed, nothing added
    EXPECT_EQ(OutputNames(), std::vector<std::string>{"still.mp4"});
    char megabytes[32];
    std::snprintf(megabytes, sizeof megabytes, "%.2f", static_cast<double>(size) / 1e6);
    const std::vector<std::string> history = HistoryTexts();
    ASSERT_GE(history.size(), 2u);
    EXPECT_EQ(history[history.size() - 2], "Fit into size: \"still.mp4\" came out at " + std::string(megabytes) +
                                               " MB of 1.00 MB: its picture needed no more");
    EXPECT_EQ(history.back(), "Conversion successfully done.");
}

}  // namespace
}  // namespace vidorra
