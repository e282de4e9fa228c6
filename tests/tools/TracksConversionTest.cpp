// End to end through the main window: the clip with every kind of track dropped on it, the grid's
// "Tracks..." opening the Tracks window, one sound track kept and no subtitle, then the convert
// button (the real encoder): the output holds the picture and that one sound track, nothing else.
// A source that does not open any more is reported as the file information reports it.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "BottomPanel.h"
#include "ClipFormTestSupport.h"
#include "CodeLineMarks.h"
#include "ConversionRun.h"
#include "../Src/FFmpegEngineTestSupport.h"
#include "JobGrid.h"
#include "MainFormHarness.h"
#include "MainMenus.h"
#include "SkinButton.h"
#include "TracksForm.h"

namespace vidorra {
namespace {

using namespace std::chrono_literals;

// The whole path runs here: a job made from a dropped file, the Tracks window's choice written
// into it, then a real conversion, all under a 120 second watchdog.
TEST(TracksConversion, TheWindowsChoiceOfOneSoundTrackAndNoSubtitleConvertsToExactlyThat) {
    test::TMainFormHarness harness;
    test::TWatchdog watchdog(120s, "choosing tracks and converting through the main window hangs");
    TMainForm& main = harness.Form();
    TTracksForm& tracks = *harness.TracksForm;
    harness.UseFormat("MKV H.264 Video");
    // The output setting points at a new directory in the harness's temporary area, and the
    // converted file is looked for there under the source's name (output + "/tracks.mkv").
    const std::string output = harness.Temp.File("out");
    std::filesystem::create_directory(output);
    main.BottomPanel->edOutput->setText(QString::fromStdString(output));
    harness.Drop({test::TestMedia("tracks.mkv")});
    ASSERT_EQ(main.Jobs().size(), 1u);
    ASSERT_TRUE(main.Menus->Tracks1->isEnabled());
    ASSERT_TRUE(main.Menus->Tracks2->isEnabled());

    main.sgList->SetCurrentRow(1);
    // The clicks are handed to WhenReady before the action is triggered, because
    // Tracks2->trigger() only returns once the window closes; the readiness check here always
    // answers true.
    test::WhenReady(tracks, [] { return true; }, [&] {
        tracks.lvAudio->topLevelItem(0)->setCheckState(0, Qt::Unchecked);  // the French track stays
        for (int i = 0; i < tracks.lvSubtitles->topLevelItemCount(); ++i)
            tracks.lvSubtitles->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        tracks.btnOK->click();
    });
    main.Menus->Tracks2->trigger();  // returns when the window closes
    ASSERT_FALSE(tracks.isVisible());
    // The expected choice reads: audio {false, {2}} keeps only track 2; subtitles {false, {}} is
    // an explicit empty set, unlike the default {} that keeps all; burn 0 draws nothing into the
    // picture.
    const TTrackChoice expected{{false, {2}}, {false, {}}, 0};
    ASSERT_EQ(main.Jobs()[0].Tracks, expected);

    main.btnConvert->click();
    // The event loop is pumped until the conversion stops, for at most 90 s, which stays inside
    // the watchdog's 120 s.
    ASSERT_TRUE(test::PumpUntil([&] { return !main.Conversion().Running(); }, 90s));
    // An empty reporter means no error was shown; on failure the first report's text is printed.
    ASSERT_TRUE(harness.Reporter.Reports.empty()) << harness.Reporter.Reports[0].first;
    const test::TProbe probe = test::Probe(output + "/tracks.mkv");
    ASSERT_TRUE(probe.Opened);
    // Exactly two streams must be found, the picture first. The sound stream must carry "fra" and
    // hold packets, so it was really written and not only declared.
    ASSERT_EQ(probe.Streams.size(), 2u);
    EXPECT_EQ(probe.Streams[0].Type, AVMEDIA_TYPE_VIDEO);
    EXPECT_EQ(probe.Streams[1].Type, AVMEDIA_TYPE_AUDIO);
    EXPECT_EQ(probe.Streams[1].Language, "fra");
    EXPECT_GT(probe.Streams[1].Packets, 0);
    // Chapters are not part of the track choice, and the output is expected to hold two.
    EXPECT_EQ(probe.Chapters, 2);
}

// An mp4 format with the default choice cannot hold the bitmap subtitle. The conversion must still
// succeed, and the events log must name the dropped track.
TEST(TracksConversion, WhatTheFormatLeavesOutIsNamedInTheEventsLog) {
    test::TMainFormHarness harness;
    test::TWatchdog watchdog(120s, "converting through the main window hangs");
    TMainForm& main = harness.Form();
    harness.UseFormat("HTML5 MP4 480p");
    const std::string output = harness.Temp.File("out");
    std::filesystem::create_directory(output);
    main.BottomPanel->edOutput->setText(QString::fromStdString(output));
    harness.Drop({test::TestMedia("tracks.mkv")});
    ASSERT_EQ(main.Jobs().size(), 1u);
    main.btnConvert->click();
    ASSERT_TRUE(test::PumpUntil([&] { return !main.Conversion().Running(); }, 90s));
    const std::vector<std::string>& lines = harness.History().Lines();
    const std::string line = "-> tracks.mkv: Subtitle track 3 (deu, dvd_subtitle) is left out: mp4 files cannot carry "
                             "bitmap subtitles (Matroska files can)";
    // count_if runs over every history line, so the test fails if the line is missing and also if
    // it is repeated.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& ALine) { return ALine.find(line) != std::string::npos; }),
              1);
    EXPECT_EQ(harness.LastHistoryText(), "Conversion successfully done.");
}

// The source is a copy in the temporary area so that it can be deleted after the job exists. The
// Tracks action must then report the failed probe instead of showing the window.
TEST(TracksConversion, ASourceThatNoLongerOpensIsReported) {
    test::TMainFormHarness harness;
    const std::string copy = harness.Temp.File("gone.mkv");
    std::filesystem::copy_file(test::TestMedia("tracks.mkv"), copy);
    harness.Drop({copy});
    ASSERT_EQ(harness.Form().Jobs().size(), 1u);
    std::filesystem::remove(copy);
    harness.Form().sgList->SetCurrentRow(1);
    harness.Form().Menus->Tracks1->trigger();
    EXPECT_FALSE(harness.TracksForm->isVisible());
    ASSERT_EQ(harness.Reporter.Reports.size(), 1u);
    // rfind from position 0 is a starts-with check: the message must begin with this sentence,
    // whatever detail follows.
    EXPECT_EQ(harness.Reporter.Reports[0].first.rfind("The information for this media is unavailable.", 0), 0u);
    // The report must carry the mark of the track probe as its code line.
    EXPECT_EQ(harness.Reporter.Reports[0].second, CLM_ProbeTracks);
}

}  // namespace
}  // namespace vidorra
