// A job's format kept by its name in the saved job list: found again after the catalogue changed
// (formats added before it, its profile gone), with the values the user edited in the settings
// editor; a format the catalogue no longer has leaves the job without one, its name kept for the
// next save and for the message that stops a conversion. Lists that stored positions only still
// read by position.
#include <gtest/gtest.h>

#include "Catalogue.h"
#include "ConversionTestSupport.h"
#include "FormatName.h"
#include "JobListStore.h"
#include "RecordingReporter.h"

namespace vidorra {
namespace {

TFormat Format(const std::string& ACategory, const std::string& ATitle, const std::string& AExt) {
    TFormat format = test::VideoFormat();
    format.Category = ACategory;
    format.Title = ATitle;
    format.FormatExt = AExt;
    return format;
}

// Two profiles ("phone", "web") and "All Profiles", as DistributeFormats lays them out.
struct TTestCatalogue {
    explicit TTestCatalogue(const std::vector<TFormat>& AFormats) {
        Catalogue.ProfileList = {{"Phones", "phone", "phone", {}}, {"Web", "web", "web", {}},
                                 {AllProfilesTitle, AllProfilesID, AllProfilesIcon, {}}};
        for (const TFormat& format : AFormats) {
            for (TProfile& profile : Catalogue.ProfileList)
                if (profile.ID == format.Category) profile.Formats.push_back(format);
            Catalogue.ProfileList.back().Formats.push_back(format);
        }
    }
    test::TRecordingReporter Reporter;
    TCatalogue Catalogue{"", Reporter};
};

const std::vector<TFormat> Before = {Format("phone", "3GP Video", ".3gp"), Format("web", "WebM Video", ".webm"),
                                     Format("web", "MP4 Video", ".mp4")};

TEST(FormatName, FindsTheFormatAgainAfterTheCatalogueChanged) {
    struct TCase {
        const char* Name;
        std::vector<TFormat> After;
        int Profile, Format;           // the job's pair before the change
        std::pair<int, int> Expected;  // after it; {-1, -1}: not in the catalogue
    };
    const std::vector<TCase> cases = {
        {"unchanged", Before, 1, 1, {1, 1}},
        {"a format added before it", {Format("web", "AV1 Video", ".mkv"), Before[0], Before[1], Before[2]}, 1, 1, {1, 2}},
        {"in All Profiles", {Format("web", "AV1 Video", ".mkv"), Before[0], Before[1], Before[2]}, 2, 0, {2, 1}},
        {"a format of the same title in another category", {Format("phone", "MP4 Video", ".mp4"), Before[1], Before[2]},
         1, 1, {1, 1}},
        {"deleted", {Before[0], Before[1]}, 1, 1, {-1, -1}},
        {"renamed", {Before[0], Before[1], Format("web", "MP4 Video (H.264)", ".mp4")}, 1, 1, {-1, -1}},
    };
    for (const TCase& c : cases) {
        TTestCatalogue before(Before), after(c.After);
        const TFormatName name = NameOfFormat(before.Catalogue, c.Profile, c.Format);
        ASSERT_FALSE(name.Empty()) << c.Name;
        TVideoFile job;
        job.SourceTitleExt = "clip.avi";
        job.ProfileInd = c.Profile;
        job.FormatInd = c.Format;
        ResolveFormatName(job, name, after.Catalogue);
        EXPECT_EQ(std::make_pair(job.ProfileInd, job.FormatInd), c.Expected) << c.Name;
        if (c.Expected.first < 0) {
            EXPECT_EQ(job.MissingFormat, name) << c.Name;  // kept for the next save
            EXPECT_EQ(JobFormat(job, after.Catalogue), nullptr) << c.Name;
            EXPECT_EQ(MissingFormatMessage(job, 3),
                      "Job 3 (\"clip.avi\"): its format \"" + name.Title +
                          "\" is not in the catalogue. Choose another format for it, or remove the job.")
                << c.Name;
        } else {
            EXPECT_TRUE(job.MissingFormat.Empty()) << c.Name;
            const TFormat* found = JobFormat(job, after.Catalogue);
            ASSERT_NE(found, nullptr) << c.Name;
            EXPECT_EQ(std::make_pair(found->Category, found->Title), std::make_pair(name.Category, name.Title)) << c.Name;
        }
    }
}

TEST(FormatName, AFormatWhoseProfileIsGoneIsFoundInItsCategory) {
    TTestCatalogue catalogue(Before);
    TFormatName name = NameOfFormat(catalogue.Catalogue, 1, 0);
    name.Profile = "retired-profile";
    const auto found = FindNamedFormat(catalogue.Catalogue, name);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, std::make_pair(1, 0));
}

TEST(FormatName, EditedValuesComeBackIntoTheFormat) {
    TTestCatalogue edited(Before), fresh(Before);
    TFormat& format = edited.Catalogue.ProfileList[1].Formats[1];
    format.Width = "640";
    format.Height = "360";
    format.VideoBitRate = "800000";
    format.AudioCodecName = "libopus";
    format.AreSettingsChanged = true;
    const TFormatName name = NameOfFormat(edited.Catalogue, 1, 1);
    EXPECT_EQ(name.Edited.size(), 9u);
    // A format as the catalogue has it is named without values.
    EXPECT_TRUE(NameOfFormat(edited.Catalogue, 1, 0).Edited.empty());

    // Through the saved list's text, into a catalogue that has the format unedited.
    TSavedJobList list;
    list.Jobs.resize(2);
    list.Jobs[0].Source = "/videos/a.mp4";
    list.Jobs[1].Source = "/videos/b.mp4";
    list.FormatNames = {name, NameOfFormat(edited.Catalogue, 2, 0)};
    const TJobListReading reading = ParseJobList(JobListText(list));
    ASSERT_EQ(reading.Result, TJobListRead::lrRead) << reading.Problem;
    EXPECT_EQ(reading.List.FormatNames, list.FormatNames);
    TSavedJobList restored = reading.List;
    ResolveFormatNames(restored, fresh.Catalogue);
    EXPECT_TRUE(restored.FormatNames.empty());
    EXPECT_EQ(std::make_pair(restored.Jobs[0].ProfileInd, restored.Jobs[0].FormatInd), std::make_pair(1, 1));
    EXPECT_EQ(*JobFormat(restored.Jobs[0], fresh.Catalogue), format);
    EXPECT_EQ(std::make_pair(restored.Jobs[1].ProfileInd, restored.Jobs[1].FormatInd), std::make_pair(2, 0));
    EXPECT_FALSE(JobFormat(restored.Jobs[1], fresh.Catalogue)->AreSettingsChanged);
}

TEST(FormatName, AListOfPositionsReadsByPositionAndAMissingNameIsWrittenAgain) {
    // A list written before names were kept: the positions as they stand.
    const QByteArray positions = R"({"Format": "Vidorra job list", "Version": 1, "Jobs": [
        {"Source": "/videos/a.mp4", "ProfileInd": 1, "FormatInd": 1},
        {"Source": "/videos/b.mp4", "ProfileInd": 1, "FormatInd": 9}]})";
    TJobListReading reading = ParseJobList(positions);
    ASSERT_EQ(reading.Result, TJobListRead::lrRead) << reading.Problem;
    EXPECT_TRUE(reading.List.FormatNames.empty());
    TTestCatalogue catalogue(Before);
    ResolveFormatNames(reading.List, catalogue.Catalogue);
    ASSERT_NE(JobFormat(reading.List.Jobs[0], catalogue.Catalogue), nullptr);
    EXPECT_EQ(JobFormat(reading.List.Jobs[0], catalogue.Catalogue)->Title, "MP4 Video");
    EXPECT_EQ(JobFormat(reading.List.Jobs[1], catalogue.Catalogue), nullptr);  // past the end: none

    // A job whose format is gone keeps naming it in the next save.
    TSavedJobList list;
    list.Jobs.resize(1);
    list.Jobs[0].Source = "/videos/c.mp4";
    list.Jobs[0].ProfileInd = list.Jobs[0].FormatInd = -1;
    list.Jobs[0].MissingFormat = {"web", "web", "Gone Video", {}};
    list.FormatNames = FormatNamesOf(list.Jobs, catalogue.Catalogue);
    const TJobListReading again = ParseJobList(JobListText(list));
    ASSERT_EQ(again.Result, TJobListRead::lrRead) << again.Problem;
    EXPECT_EQ(again.List.FormatNames, std::vector<TFormatName>{list.Jobs[0].MissingFormat});

    // A name of the wrong shape is a damaged list.
    for (const char* wrong : {R"("MP4 Video")", R"({"Profile": "web", "Category": "web"})",
                              R"({"Profile": "web", "Category": "web", "Title": "MP4 Video", "Edited": {"Width": 640}})"}) {
        const QByteArray text = QByteArray(R"({"Format": "Vidorra job list", "Version": 1, "Jobs": [
            {"Source": "/videos/a.mp4", "FormatName": )") + wrong + "}]}";
        const TJobListReading damaged = ParseJobList(text);
        EXPECT_EQ(damaged.Result, TJobListRead::lrDamaged) << wrong;
        EXPECT_NE(damaged.Problem.find("FormatName"), std::string::npos) << damaged.Problem;
    }
}

}  // namespace
}  // namespace vidorra
