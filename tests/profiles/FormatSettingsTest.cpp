// The editor's rules without its window: the resolution rule, the boxes a format fills, and what
// "OK" stores in which order.
#include <gtest/gtest.h>

#include "CodeLineMarks.h"
#include "FormatSettings.h"
#include "ProfilesTestSupport.h"
#include "RecordingReporter.h"

namespace vidorra {
namespace {

using test::TRecordingReporter;

// Each side is parsed separately, and a side that is not a whole number comes back as -1; validity
// is then judged on the parsed pair alone.
TEST(ResolutionTest, WidthBeforeTheFirstStarHeightAfterTheLast) {
    struct TCase {
        const char* Text;
        TResolution Expected;
        bool Valid;
    };
    // Worked cases: "640*480*360" ignores the middle part and gives 640 by 360; "0720*0576"
    // accepts leading zeros; a leading blank, "+" or "-" makes the width -1; "99999999999" does
    // not fit an int and becomes -1.
    const TCase cases[] = {
        {"720*576", {720, 576}, true},
        {"64*64", {64, 64}, true},
        {"1920*1280", {1920, 1280}, true},
        {"1920*1080", {1920, 1080}, true},
        {"721*576", {721, 576}, false},    // odd width
        {"720*575", {720, 575}, false},    // odd height
        {"62*48", {62, 48}, false},        // too small
        {"1920*1440", {1920, 1440}, false},  // too high
        {"1922*1080", {1922, 1080}, false},  // too wide
        {"640x360", {-1, -1}, false},      // no star
        {"Original", {-1, -1}, false},
        {"", {-1, -1}, false},
        {"*", {-1, -1}, false},
        {"720*", {720, -1}, false},
        {"*576", {-1, 576}, false},
        {"640*480*360", {640, 360}, true},  // first and last star
        {"abc*576", {-1, 576}, false},
        {" 720*576", {-1, 576}, false},    // blanks would reach the encoder's size option
        {"720 * 576", {-1, -1}, false},
        {"+720*576", {-1, 576}, false},
        {"-720*576", {-1, 576}, false},
        {"0720*0576", {720, 576}, true},
        {"99999999999*576", {-1, 576}, false},  // beyond an integer
    };
    // The quoted text is streamed with each expectation, so a failure names the case; blanks
    // inside the quotes stay visible.
    for (const TCase& c : cases) {
        const TResolution parsed = ParseResolution(c.Text);
        EXPECT_EQ(parsed.Width, c.Expected.Width) << '"' << c.Text << '"';
        EXPECT_EQ(parsed.Height, c.Expected.Height) << '"' << c.Text << '"';
        // Any side left at -1 makes the pair invalid; a pair that parses can still fail the
        // evenness or size limits, as with 1922*1080 or 62*48.
        EXPECT_EQ(IsValidResolution(parsed), c.Valid) << '"' << c.Text << '"';
    }
}

TEST(FillSettingsTest, LabelsAndTheStoredValuesPositionInEveryBox) {
    const TSettingsBoxes boxes = SettingsOnShow(test::EditableFormat());
    EXPECT_EQ(boxes.ProfileTitle, "MP4 H.264");
    // The resolution box lists the offered sizes, but its Text is the stored size, which is what
    // an editable box shows.
    EXPECT_EQ(boxes[sbVideoResolution].Labels, (std::vector<std::string>{"640*360", "1280*720", "720*576"}));
    EXPECT_EQ(boxes[sbVideoResolution].Text, "1280*720");
    EXPECT_EQ(boxes[sbVideoEncoder].Labels, (std::vector<std::string>{"H.264", "MPEG-4 Visual"}));
    struct TExpected {
        TSettingBox Box;
        int Selected;
        const char* Text;
    };
    // Selected is the position of the format's stored value in that box's list, and Text is that
    // item's label, for example frame-rate item 1 shown as "29.97 fps".
    for (const TExpected& e : {TExpected{sbVideoEncoder, 0, "H.264"}, TExpected{sbVideoFrameRate, 1, "29.97 fps"},
                               TExpected{sbVideoBitRate, 1, "2500 kbps"}, TExpected{sbAudioEncoder, 0, "AAC"},
                               TExpected{sbSampleRate, 0, "44100 Hz"}, TExpected{sbChannel, 1, "Stereo"},
                               TExpected{sbAudioBitRate, 0, "128 kbps"}}) {
        EXPECT_EQ(boxes[e.Box].Selected, e.Selected) << e.Box;
        EXPECT_EQ(boxes[e.Box].Text, e.Text) << e.Box;
    }
    // When every stored value is found in its list, no box is disabled.
    for (const TSettingBoxState& box : boxes.Boxes) EXPECT_TRUE(box.Enabled);
}

TEST(FillSettingsTest, EmptyBoxesAreDisabledOnShow) {
    TFormat f = test::EditableFormat();
    f.Width.clear();                 // audio only: no size
    f.Height.clear();
    f.SampleRate = "22050";          // not offered
    f.AudioBitRates.clear();         // no choices
    f.Channels = "1$Mono,2";         // the stored "2" has no value in the list
    // Each change disables only its own box: an empty size empties the resolution text, a sample
    // rate missing from the list gives Selected -1, an empty list gives no labels, and an item
    // without a "$" shows its own text as the label.
    const TSettingsBoxes boxes = SettingsOnShow(f);
    EXPECT_EQ(boxes[sbVideoResolution].Text, "");
    EXPECT_FALSE(boxes[sbVideoResolution].Enabled);
    EXPECT_EQ(boxes[sbSampleRate].Selected, -1);
    EXPECT_FALSE(boxes[sbSampleRate].Enabled);
    EXPECT_TRUE(boxes[sbAudioBitRate].Labels.empty());
    EXPECT_FALSE(boxes[sbAudioBitRate].Enabled);
    EXPECT_EQ(boxes[sbChannel].Labels, (std::vector<std::string>{"Mono", "2"}));
    EXPECT_FALSE(boxes[sbChannel].Enabled);
    // The other boxes are untouched, so the video encoder stays enabled.
    EXPECT_TRUE(boxes[sbVideoEncoder].Enabled);
}

// A format that keeps the streams as they are has nothing to set: every box is off with its hint,
// and so is the loudness, which needs encoding.
TEST(FillSettingsTest, AFormatThatKeepsTheStreamsHasEveryBoxOffWithItsHint) {
    TFormat f = test::EditableFormat();
    f.Title = "Same as source (MP4)";
    f.VideoCodecName = f.AudioCodecName = "copy";
    f.Width = f.Height = "0";
    // With "copy" for both codecs, every box is off regardless of the stored values, and every
    // hint names the format's title.
    const TSettingsBoxes boxes = SettingsOnShow(f);
    const std::string kept = "\"Same as source (MP4)\" keeps the picture and the sound as they are";
    for (const TSettingBoxState& box : boxes.Boxes) {
        EXPECT_FALSE(box.Enabled);
        EXPECT_NE(box.Hint.find(kept), std::string::npos) << box.Hint;
    }
    // rfind with position 0 is a prefix test, so each hint starts with a reason specific to its
    // own box and also contains the shared sentence about keeping the streams.
    EXPECT_EQ(boxes[sbVideoResolution].Hint.rfind("A frame size needs encoding: ", 0), 0u);
    EXPECT_EQ(boxes[sbVideoFrameRate].Hint.rfind("A frame rate needs encoding: ", 0), 0u);
    EXPECT_EQ(LoudnessHint(f).rfind("Even loudness needs encoding: ", 0), 0u);
    // A format that encodes has no hints.
    EXPECT_EQ(LoudnessHint(test::EditableFormat()), "");
    for (const TSettingBoxState& box : SettingsOnShow(test::EditableFormat()).Boxes) EXPECT_EQ(box.Hint, "");
}

// The editable format sits at profile 0, format 1 and is made current; job 1 uses it and job 0
// keeps format 0, so the estimates show which format each job was estimated from.
class StoreSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::FillTestCatalogue(catalogue);
        catalogue.ProfileList[0].Formats[1] = test::EditableFormat();
        catalogue.CurrentProfileIndex = 0;
        catalogue.CurrentFormatIndex = 1;
        jobs = test::TenSecondJobs(2);
        jobs[1].FormatInd = 1;
    }
    TFormat& Format() { return catalogue.ProfileList[0].Formats[1]; }
    TSettingsBoxes Shown() { return SettingsOnShow(Format()); }
    // The boxes stand for the editor's state when "OK" is pressed; StoreSettings writes them into
    // the current format of the catalogue and re-estimates the jobs.
    TStoreResult Store(const TSettingsBoxes& ABoxes) { return StoreSettings(ABoxes, catalogue, jobs, reporter); }

    TRecordingReporter reporter;
    TCatalogue catalogue{"", reporter};
    TJobList jobs;
};

TEST_F(StoreSettingsTest, StoresTheTypedResolutionAndTheChosenValues) {
    TSettingsBoxes boxes = Shown();
    // A leading zero passes the resolution rule (0720 parses as 720), and the width is stored as
    // the text typed, not as the parsed number.
    boxes[sbVideoResolution].Text = "0720*576";
    boxes[sbVideoBitRate].Selected = 0;
    boxes[sbAudioEncoder].Selected = 1;
    boxes[sbAudioBitRate].Selected = 1;
    ASSERT_EQ(Store(boxes), TStoreResult::Stored);
    EXPECT_TRUE(reporter.Reports.empty());
    EXPECT_EQ(Format().Width, "0720");  // as typed
    EXPECT_EQ(Format().Height, "576");
    // The stored values are the list values behind the chosen items, so bit-rate item 0 stores
    // "800000" rather than its label.
    EXPECT_EQ(Format().VideoBitRate, "800000");
    EXPECT_EQ(Format().AudioCodecName, "libmp3lame");
    EXPECT_EQ(Format().AudioBitRate, "192000");
    EXPECT_EQ(Format().FrameRate, "29970");
    EXPECT_TRUE(Format().AreSettingsChanged);
    EXPECT_EQ(catalogue.LastEditedProfileIndex, 0);
    EXPECT_EQ(catalogue.LastEditedFormatIndex, 1);
    EXPECT_EQ(catalogue.SavedFormatValues.Width, "0720");
    EXPECT_EQ(catalogue.SavedFormatValues.Height, "576");
    EXPECT_EQ(catalogue.SavedFormatValues.VideoBitRate, "");  // only the size goes there
    // Both jobs start with no estimate, and both get one after the store, each from its own
    // format: job 1 from the edited 800000 and 192000, job 0 from format 0's 2000000 and 128000.
    EXPECT_DOUBLE_EQ(jobs[1].EstimatedSize, test::TenSecondEstimate(800000, 192000));
    EXPECT_DOUBLE_EQ(jobs[0].EstimatedSize, test::TenSecondEstimate(2000000, 128000));
}

TEST_F(StoreSettingsTest, AnInvalidResolutionStoresNothing) {
    const TFormat before = Format();
    // The texts are odd, too small, too high, starless and empty; each is rejected before any
    // value is written, so the bit-rate choice made alongside it is not stored.
    for (const char* text : {"721*576", "62*48", "1920*1440", "640x360", ""}) {
        TSettingsBoxes boxes = Shown();
        boxes[sbVideoResolution].Text = text;
        boxes[sbVideoBitRate].Selected = 0;
        EXPECT_EQ(Store(boxes), TStoreResult::InvalidResolution) << text;
    }
    EXPECT_EQ(Format(), before);
    // No field changed, the last-edited index stays -1, nothing is reported and no job is
    // estimated, so the rejection comes before every other step.
    EXPECT_EQ(catalogue.LastEditedFormatIndex, -1);
    EXPECT_TRUE(reporter.Reports.empty());
    EXPECT_EQ(jobs[1].EstimatedSize, 0);  // not estimated
}

// The empty size would fail the resolution rule, so the store succeeding shows that a disabled box
// is not checked either.
TEST_F(StoreSettingsTest, DisabledBoxesAreNeitherCheckedNorStored) {
    Format().Width.clear();
    Format().Height.clear();
    Format().SampleRate = "22050";  // not offered: its box is disabled
    TSettingsBoxes boxes = Shown();
    ASSERT_FALSE(boxes[sbVideoResolution].Enabled);
    ASSERT_FALSE(boxes[sbSampleRate].Enabled);
    // The choice made in the disabled sample-rate box is ignored and 22050 stays, while the
    // enabled channel box stores item 0's value "1".
    boxes[sbSampleRate].Selected = 1;
    boxes[sbChannel].Selected = 0;
    ASSERT_EQ(Store(boxes), TStoreResult::Stored);
    EXPECT_EQ(Format().Width, "");
    EXPECT_EQ(Format().SampleRate, "22050");
    EXPECT_EQ(Format().Channel, "1");
    EXPECT_EQ(catalogue.SavedFormatValues.Width, "");
    EXPECT_EQ(catalogue.LastEditedFormatIndex, 1);
}

TEST_F(StoreSettingsTest, OkWithoutChangesKeepsTheChangedFlagButMakesTheFormatTheLastEdited) {
    for (const bool flag : {false, true}) {
        Format().AreSettingsChanged = flag;
        catalogue.LastEditedProfileIndex = catalogue.LastEditedFormatIndex = -1;
        ASSERT_EQ(Store(Shown()), TStoreResult::Stored);
        // Storing the values already there leaves the flag as it was in both passes, yet each pass
        // still records this format as the last edited.
        EXPECT_EQ(Format().AreSettingsChanged, flag);
        EXPECT_EQ(catalogue.LastEditedProfileIndex, 0);
        EXPECT_EQ(catalogue.LastEditedFormatIndex, 1);
    }
}

TEST_F(StoreSettingsTest, AFailureKeepsTheValuesStoredBeforeItAndIsReported) {
    // The frame rate's second item has no value: choosing it fails after the video bit rate (stored
    // first) and before the video encoder.
    Format().FrameRates = "29970$29.97 fps,Keep";
    TSettingsBoxes boxes = Shown();
    boxes[sbVideoResolution].Text = "640*360";
    boxes[sbVideoBitRate].Selected = 0;
    boxes[sbVideoFrameRate].Selected = 1;
    boxes[sbVideoEncoder].Selected = 1;
    // A failing step does not change the result: Store still returns Stored and reports once,
    // while the size and bit rate stored before the failure stay, and the frame rate and encoder
    // are left unchanged.
    ASSERT_EQ(Store(boxes), TStoreResult::Stored);
    ASSERT_EQ(reporter.Reports.size(), 1u);
    EXPECT_EQ(reporter.Reports[0].first, "Error setting profile");
    EXPECT_EQ(reporter.Reports[0].second, CLM_SettingProfile);
    EXPECT_EQ(Format().Width, "640");
    EXPECT_EQ(Format().VideoBitRate, "800000");
    EXPECT_EQ(Format().FrameRate, "29970");
    EXPECT_EQ(Format().VideoCodecName, "libx264");
    // The flag is set only at the end, so a store that stops part way leaves it clear; the
    // estimate is still recomputed, from 800000 and the unchanged 128000.
    EXPECT_FALSE(Format().AreSettingsChanged);  // set only at the end
    EXPECT_DOUBLE_EQ(jobs[1].EstimatedSize, test::TenSecondEstimate(800000, 128000));

    // Without a current format there is nothing to store into.
    reporter.Reports.clear();
    catalogue.CurrentFormatIndex = 9;
    // With the current format index pointing past profile 0's formats, nothing is written, yet the
    // result is again Stored, with the same single report.
    EXPECT_EQ(Store(boxes), TStoreResult::Stored);
    ASSERT_EQ(reporter.Reports.size(), 1u);
    EXPECT_EQ(reporter.Reports[0].first, "Error setting profile");
}

// The editor's loudness choice: the named targets and "Other..." with a typed target in tenths.
TEST(LoudnessChoiceTest, NamedTargetsOrATypedOne) {
    // Five labels, with "Other..." at LoudnessOtherIndex; the table below shows that index is 4.
    EXPECT_EQ(LoudnessLabels().size(), 5u);
    EXPECT_EQ(LoudnessLabels()[LoudnessOtherIndex], "Other...");
    const struct {
        double Target;
        int Index;
        const char* Typed;
    } shown[] = {{0, 0, ""}, {-23, 1, "-23"}, {-16, 2, "-16"}, {-14, 3, "-14"}, {-24, 4, "-24"}, {-18.5, 4, "-18.5"}};
    // Going to the editor: target 0 selects item 0 with no typed text, the named targets -23, -16
    // and -14 select items 1 to 3, and any other target, such as -24 or -18.5, selects "Other..."
    // with the target typed.
    for (const auto& c : shown) {
        EXPECT_EQ(LoudnessChoiceIndex(c.Target), c.Index) << c.Target;
        EXPECT_EQ(LoudnessTypedText(c.Target), c.Typed) << c.Target;
    }
    const struct {
        int Index;
        const char* Typed;
        std::optional<double> Target;
    } chosen[] = {{0, "-24", 0.0}, {1, "", -23.0}, {3, "junk", -14.0}, {4, "-24", -24.0}, {4, " -18.5", -18.5},
                  {4, "-4", std::nullopt}, {4, "-24.55", std::nullopt}, {4, "", std::nullopt}, {4, "off", 0.0}};
    // Coming back: a named item ignores the typed text; "Other..." parses the text, allows a
    // leading blank and treats "off" as 0, and gives no target for "-4", for more than tenths such
    // as "-24.55", or for an empty text.
    for (const auto& c : chosen) EXPECT_EQ(LoudnessOfChoice(c.Index, c.Typed), c.Target) << c.Index << " " << c.Typed;
}

}  // namespace
}  // namespace vidorra
