// The Tracks window offscreen: filled from the job's choice, its check boxes and burn box change
// what the last column says, "OK" writes the choice into the job and "Cancel" leaves it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>

#include "../diagnostics/WidgetTestApplication.h"
#include "ConversionTestSupport.h"
#include "CodeLineMarks.h"
#include "FFDecode.h"
#include "RecordingReporter.h"
#include "TestSupport.h"
#include "TrackChoice.h"
#include "TracksEditing.h"
#include "TracksForm.h"

namespace vidorra {
namespace {

constexpr int OutputColumn = 6;
constexpr int TitleColumn = 4;
constexpr int DelayColumn = 5;

class TracksFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::WidgetTestApplication();
        test::LoadEngineLibraries();
        Job.Source = test::TestMedia("tracks.mkv");
        Job.SourceTitleExt = "tracks.mkv";
        Format.Title = "MP4 H.264 Video";
        FormHolder = std::make_unique<TTracksForm>();
    }
    std::vector<TSourceTrack> TracksOf(const std::string& AClip) {
        TFFDecoder decoder;
        std::string error;
        return *ProbeSourceTracks(test::TestMedia(AClip), decoder, error);
    }
    static std::string Text(QTreeWidget* AList, int ARow, int AColumn) {
        return AList->topLevelItem(ARow)->text(AColumn).toStdString();
    }
    TVideoFile Job;
    TFormat Format = test::VideoFormat();
    std::unique_ptr<TTracksForm> FormHolder;
    TTracksForm& Form() { return *FormHolder; }
};

TEST_F(TracksFormTest, TheControlsShowTheChoiceAndOKWritesTheNewOne) {
    Form().SetJob(Job, TracksOf("tracks.mkv"), Format);
    EXPECT_EQ(Form().windowTitle().toStdString(), "Tracks");
    EXPECT_EQ(Form().lblSource->text().toStdString(), "tracks.mkv into \"MP4 H.264 Video\" (.mp4)");
    ASSERT_EQ(Form().lvAudio->topLevelItemCount(), 2);
    ASSERT_EQ(Form().lvSubtitles->topLevelItemCount(), 3);
    EXPECT_EQ(Text(Form().lvAudio, 1, 1), "fra");
    EXPECT_EQ(Form().lvAudio->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(Text(Form().lvSubtitles, 0, OutputColumn), "mov_text");
    EXPECT_EQ(Form().cbBurn->count(), 4);
    EXPECT_TRUE(Form().cbBurn->isEnabled());

    // The French track out, the DVD subtitle drawn into the picture: the last column follows.
    Form().lvAudio->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(Text(Form().lvAudio, 1, OutputColumn), "");
    Form().cbBurn->setCurrentIndex(3);
    EXPECT_EQ(Text(Form().lvSubtitles, 2, OutputColumn), "drawn into the picture");
    EXPECT_FALSE(Form().lvSubtitles->topLevelItem(2)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(Job.Tracks, TTrackChoice{});  // nothing written before "OK"

    Form().btnOK->click();
    EXPECT_EQ(Form().result(), QDialog::Accepted);
    const TTrackChoice expected{{false, {1}}, {}, 3};
    EXPECT_EQ(Job.Tracks, expected);

    // Shown again, the window starts from the job's choice.
    Form().SetJob(Job, TracksOf("tracks.mkv"), Format);
    EXPECT_EQ(Form().lvAudio->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Form().cbBurn->currentIndex(), 3);
    EXPECT_EQ(Form().Choice(), expected);
}

TEST_F(TracksFormTest, CancelLeavesTheJobAsItWas) {
    Job.Tracks.Subtitles = {false, {2}};
    Form().SetJob(Job, TracksOf("tracks.mkv"), Format);
    EXPECT_EQ(Form().lvSubtitles->topLevelItem(0)->checkState(0), Qt::Unchecked);
    EXPECT_EQ(Form().lvSubtitles->topLevelItem(1)->checkState(0), Qt::Checked);
    for (int i = 0; i < 3; ++i) Form().lvSubtitles->topLevelItem(i)->setCheckState(0, Qt::Checked);
    Form().btnCancel->click();
    EXPECT_EQ(Form().result(), QDialog::Rejected);
    EXPECT_EQ(Job.Tracks.Subtitles, (TTrackSet{false, {2}}));
}

QSpinBox* DelayBox(QTreeWidget* AList, int ARow) {
    return qobject_cast<QSpinBox*>(AList->itemWidget(AList->topLevelItem(ARow), DelayColumn));
}

TEST_F(TracksFormTest, DelaysAndAnAddedSubtitleFileAreWrittenByOKAndOnlyThen) {
    // The film has one sound track and no subtitles of its own; one file beside it is the job's.
    Job.Source = test::TestMedia("sync/film.mp4");
    Job.SourceTitleExt = "film.mp4";
    Job.SubtitleFiles = {{test::TestMedia("sync/film.fr.vtt"), "fre", "", "webvtt"}};
    Job.Tracks.Subtitles = {false, {1}};
    Job.Tracks.SubtitleDelays = {{1, -120}};
    TFFDecoder decoder;
    std::string error;
    Form().SetJob(Job, *ProbeJobTracks(Job, decoder, error), Format);
    ASSERT_EQ(Form().lvSubtitles->topLevelItemCount(), 1);
    EXPECT_EQ(Text(Form().lvSubtitles, 0, TitleColumn), "from film.fr.vtt");
    ASSERT_NE(DelayBox(Form().lvSubtitles, 0), nullptr);
    EXPECT_EQ(DelayBox(Form().lvSubtitles, 0)->value(), -120);
    EXPECT_EQ(DelayBox(Form().lvAudio, 0)->value(), 0);
    // The boxes hold the delays' range.
    DelayBox(Form().lvAudio, 0)->setValue(20000);
    EXPECT_EQ(DelayBox(Form().lvAudio, 0)->value(), 10000);
    DelayBox(Form().lvAudio, 0)->setValue(250);

    // "Add subtitle file...": the file the user picks becomes subtitle track 2, checked.
    test::TRecordingReporter reporter;
    Form().Reporter = &reporter;
    std::string picked = test::TestMedia("sync/film.en.srt");
    Form().ChooseSubtitleFile = [&picked] { return picked; };
    Form().btnAddSubtitle->click();
    ASSERT_EQ(Form().lvSubtitles->topLevelItemCount(), 2);
    EXPECT_EQ(Text(Form().lvSubtitles, 1, TitleColumn), "from film.en.srt");
    EXPECT_EQ(Text(Form().lvSubtitles, 1, 1), "eng");
    EXPECT_EQ(Form().lvSubtitles->topLevelItem(1)->checkState(0), Qt::Checked);
    EXPECT_EQ(DelayBox(Form().lvAudio, 0)->value(), 250);  // what was set stays
    EXPECT_EQ(Form().cbBurn->count(), 3);
    // One that cannot be read is reported with its mark and changes nothing; so is the same file again.
    for (const std::string& bad : {test::TestMedia("sync/broken/clip.en.srt"), test::TestMedia("sync/film.en.srt")}) {
        picked = bad;
        Form().btnAddSubtitle->click();
        EXPECT_EQ(Form().lvSubtitles->topLevelItemCount(), 2);
    }
    ASSERT_EQ(reporter.Reports.size(), 2u);
    EXPECT_EQ(reporter.Reports[0].second, CLM_AddSubtitleFile);
    EXPECT_NE(reporter.Reports[0].first.find("Subtitle file \"clip.en.srt\" cannot be read ("), std::string::npos);
    EXPECT_NE(reporter.Reports[1].first.find("the job has it already"), std::string::npos);
    picked.clear();  // the dialog cancelled
    Form().btnAddSubtitle->click();
    EXPECT_EQ(reporter.Reports.size(), 2u);
    EXPECT_EQ(Job.SubtitleFiles.size(), 1u);  // nothing written before "OK"

    DelayBox(Form().lvSubtitles, 1)->setValue(1500);
    Form().btnOK->click();
    ASSERT_EQ(Job.SubtitleFiles.size(), 2u);
    EXPECT_EQ(Job.SubtitleFiles[1].Path, test::TestMedia("sync/film.en.srt"));
    EXPECT_EQ(Job.SubtitleFiles[1].CharacterSet, "CP1252");
    EXPECT_EQ(Job.Tracks.Subtitles, TTrackSet{});  // every row checked: all
    EXPECT_EQ(Job.Tracks.AudioDelays, (TTrackDelays{{1, 250}}));
    EXPECT_EQ(Job.Tracks.SubtitleDelays, (TTrackDelays{{1, -120}, {2, 1500}}));
}

TEST_F(TracksFormTest, ASourceWithoutSubtitlesOffersNoBurnIn) {
    Form().SetJob(Job, TracksOf("h264_aac.mp4"), Format);
    EXPECT_EQ(Form().lvAudio->topLevelItemCount(), 1);
    EXPECT_EQ(Form().lvSubtitles->topLevelItemCount(), 0);
    EXPECT_EQ(Form().cbBurn->count(), 1);
    EXPECT_EQ(Form().cbBurn->currentText().toStdString(), "None");
    EXPECT_FALSE(Form().cbBurn->isEnabled());
}

}  // namespace
}  // namespace vidorra
