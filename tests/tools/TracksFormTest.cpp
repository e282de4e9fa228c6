// The Tracks window offscreen: filled from the job's choice, its check boxes and burn box change
// what the last column says, "OK" writes the choice into the job and "Cancel" leaves it.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "../diagnostics/WidgetTestApplication.h"
#include "ConversionTestSupport.h"
#include "FFDecode.h"
#include "TestSupport.h"
#include "TrackChoice.h"
#include "TracksEditing.h"
#include "TracksForm.h"

namespace vidorra {
namespace {

constexpr int OutputColumn = 5;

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
