// Settings over the per-user store, in a temporary home.
#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "Catalogue.h"
#include "CodeLineMarks.h"
#include "RecordingReporter.h"
#include "Settings.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::TRecordingReporter;
namespace fs = std::filesystem;

// HOME and XDG_CONFIG_HOME are set before TestApplication, so the documents folder and the
// settings store are created under the temporary home. setPath sends the user-scope native store
// to the same folder.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("HOME", home.Path().c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home.Path() + "/.config").c_str(), 1);
        test::TestApplication();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(home.Path() + "/.config"));
    }

    // The start-up order: catalogue files, settings, distribution.
    std::unique_ptr<TCatalogue> StartUp(TUserFolders& AFolders) {
        // LoadSettings fills the folders and the recent, edited and saved values.
        // DistributeFormats must run after it for those values to take effect.
        auto catalogue = std::make_unique<TCatalogue>(CatalogueFolder(test::BinDir()), reporter);
        catalogue->ReadProfiles();
        catalogue->ReadFormats();
        // Each call opens its own store. A QSettings writes pending changes when it is destroyed,
        // so once the pointer goes out of scope the file is up to date for the next open.
        auto store = OpenSettingsStore();
        LoadSettings(AFolders, *catalogue, *store, DocumentsFolder());
        catalogue->DistributeFormats();
        return catalogue;
    }
    void Close(const TUserFolders& AFolders, const TCatalogue& ACatalogue) {
        auto store = OpenSettingsStore();
        SaveSettings(AFolders, ACatalogue, *store, reporter);
    }
    std::set<std::string> StoredNames() {
        std::set<std::string> names;
        for (const QString& key : OpenSettingsStore()->allKeys()) names.insert(key.toStdString());
        return names;
    }
    std::string Stored(const char* AName) { return OpenSettingsStore()->value(AName).toString().toStdString(); }
    std::string StoreFile() const { return home.Path() + "/.config/Kestrune/Vidorra.conf"; }

    test::TTempDir home;
    TRecordingReporter reporter;
};

// On a first run, the documents tree and the output and snapshot folders are created and used as
// defaults. The caller's dialog folder is kept, the current pair is (0, 0), the edited pair is
// (-1, -1), and no store file is written.
TEST_F(SettingsTest, FirstRunCreatesTheFoldersAndShowsTheDefaultOutputFolder) {
    TUserFolders folders;
    folders.OpenDialogFolder = "/videos";
    auto catalogue = StartUp(folders);
    const std::string base = home.Path() + "/Documents/Kestrune";
    for (const std::string& folder : {base, base + "/Vidorra", base + "/Vidorra/Output", base + "/Vidorra/Snapshots"})
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_EQ(folders.OutputPath, base + "/Vidorra/Output");
    EXPECT_EQ(folders.SnapshotFolder, base + "/Vidorra/Snapshots");
    EXPECT_EQ(folders.OpenDialogFolder, "/videos");
    EXPECT_EQ(catalogue->CurrentProfileIndex, 0);
    EXPECT_EQ(catalogue->CurrentFormatIndex, 0);
    EXPECT_EQ(catalogue->LastEditedProfileIndex, -1);
    EXPECT_EQ(catalogue->LastEditedFormatIndex, -1);
    EXPECT_TRUE(reporter.Reports.empty());
    EXPECT_FALSE(fs::exists(StoreFile()));  // reading never creates the store
}

TEST_F(SettingsTest, ValuesWrittenOnClose) {
    // Five names are written when no format was edited. An edited pair adds its two indexes and
    // the nine format values, sixteen names in all.
    const std::set<std::string> five = {"OutputPath", "OpenVideoDialogPath", "ScreenShotsPath", "recentformatind",
                                        "recentprofileind"};
    std::set<std::string> sixteen = five;
    sixteen.insert({"lasteditedformatind", "lasteditedprofileind", "videocodecname", "videobitrate", "framerate",
                    "videowidth", "videoheight", "audiocodecname", "audiobitrate", "samplerate", "channels"});

    TUserFolders folders;
    auto catalogue = StartUp(folders);
    folders.OpenDialogFirstFile = home.Path() + "/clips/a.mp4";
    catalogue->RecentProfileIndex = 1;
    catalogue->RecentFormatIndex = 2;
    Close(folders, *catalogue);
    EXPECT_EQ(StoredNames(), five);
    // The dialog folder is stored as the parent folder of the first opened file.
    EXPECT_EQ(Stored("OpenVideoDialogPath"), home.Path() + "/clips");
    EXPECT_EQ(Stored("OutputPath"), folders.OutputPath);
    EXPECT_EQ(Stored("recentprofileind"), "1");

    // The settings editor changed format 3 of profile 1.
    TFormat& edited = catalogue->ProfileList[1].Formats[3];
    edited.Width = "640";
    edited.Height = "360";
    edited.VideoBitRate = "1500000";
    catalogue->LastEditedProfileIndex = 1;
    catalogue->LastEditedFormatIndex = 3;
    Close(folders, *catalogue);
    EXPECT_EQ(StoredNames(), sixteen);
    EXPECT_TRUE(reporter.Reports.empty());

    // Next start: the edited values come back into that format, the recent pair is current.
    TUserFolders again;
    auto restarted = StartUp(again);
    // The stored recent pair (1, 2) becomes current, and the stored values go back into format 3
    // of profile 1.
    EXPECT_EQ(restarted->CurrentProfileIndex, 1);
    EXPECT_EQ(restarted->CurrentFormatIndex, 2);
    const TFormat& restored = restarted->ProfileList[1].Formats[3];
    EXPECT_EQ(restored.Width, "640");
    EXPECT_EQ(restored.Height, "360");
    EXPECT_EQ(restored.VideoBitRate, "1500000");
    EXPECT_EQ(restored.VideoCodecName, edited.VideoCodecName);
    EXPECT_EQ(restored.Channel, edited.Channel);
    EXPECT_EQ(again.OpenDialogFolder, "");  // the stored folder does not exist

    // Closing without using the open dialog keeps the stored folder and rewrites the nine values
    // from the restored format.
    OpenSettingsStore()->setValue("videowidth", "1");
    Close(again, *restarted);
    EXPECT_EQ(Stored("OpenVideoDialogPath"), home.Path() + "/clips");
    EXPECT_EQ(Stored("videowidth"), "640");
}

TEST_F(SettingsTest, StoredFoldersReplaceTheDefaults) {
    fs::create_directories(home.Path() + "/in");
    struct TCase {
        const char* Name;
        std::string Stored;
        std::string Expected;
    };
    const std::vector<TCase> dialogCases = {
        {"an existing folder", home.Path() + "/in", home.Path() + "/in"},
        {"a missing folder clears the initial folder", home.Path() + "/gone", ""},
    };
    for (const TCase& c : dialogCases) {
        SCOPED_TRACE(c.Name);
        {
            auto store = OpenSettingsStore();
            store->setValue("OpenVideoDialogPath", QString::fromStdString(c.Stored));
            store->setValue("OutputPath", QString::fromStdString(home.Path() + "/no-such-output"));
            store->setValue("ScreenShotsPath", QString::fromStdString(home.Path() + "/shots"));
        }
        TUserFolders folders;
        folders.OpenDialogFolder = "/videos";
        StartUp(folders);
        EXPECT_EQ(folders.OpenDialogFolder, c.Expected);
        // A stored output folder is kept even when it no longer exists, while a missing dialog
        // folder is cleared.
        EXPECT_EQ(folders.OutputPath, home.Path() + "/no-such-output");  // shown even though it is gone
        EXPECT_EQ(folders.SnapshotFolder, home.Path() + "/shots");
    }
}

// Values that cannot be read as the expected type are skipped and keep their defaults. "two"
// leaves the recent format at 0, 1.5 and the byte array leave the edited indexes at -1, and the
// list and typed-variant paths fall back to the default folders. Well-typed values on neighbouring
// lines are still read.
TEST_F(SettingsTest, AValueOfTheWrongTypeIsSkipped) {
    fs::create_directories(home.Path() + "/.config/Kestrune");
    test::WriteFile(StoreFile(),
                    "[General]\n"
                    "recentformatind=two\n"
                    "recentprofileind=1\n"
                    "lasteditedformatind=1.5\n"
                    "lasteditedprofileind=@ByteArray(1)\n"
                    "OutputPath=first, second\n"
                    "ScreenShotsPath=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)\n"
                    "videocodecname=libx265\n");
    TUserFolders folders;
    auto catalogue = std::make_unique<TCatalogue>(CatalogueFolder(test::BinDir()), reporter);
    // Only LoadSettings runs here; no catalogue file is read first.
    LoadSettings(folders, *catalogue, *OpenSettingsStore(), DocumentsFolder());
    EXPECT_EQ(catalogue->RecentFormatIndex, 0);
    EXPECT_EQ(catalogue->RecentProfileIndex, 1);
    EXPECT_EQ(catalogue->LastEditedFormatIndex, -1);
    EXPECT_EQ(catalogue->LastEditedProfileIndex, -1);
    EXPECT_EQ(folders.OutputPath, home.Path() + "/Documents/Kestrune/Vidorra/Output");
    EXPECT_EQ(folders.SnapshotFolder, home.Path() + "/Documents/Kestrune/Vidorra/Snapshots");
    EXPECT_EQ(catalogue->SavedFormatValues.VideoCodecName, "libx265");
    EXPECT_TRUE(reporter.Reports.empty());
}

TEST_F(SettingsTest, AFailedWriteIsReportedAndKeepsWhatWasWritten) {
    TUserFolders folders;
    auto catalogue = StartUp(folders);
    catalogue->LastEditedProfileIndex = 0;
    // There is no format 999, so the nine values cannot be read for saving. Exactly one error is
    // reported, after the folders and both edited indexes were already stored, and none of the
    // nine values is written.
    catalogue->LastEditedFormatIndex = 999;  // no such format
    Close(folders, *catalogue);
    ASSERT_EQ(reporter.Reports.size(), 1u);
    EXPECT_EQ(reporter.Reports[0], std::make_pair(std::string("Error writing data to Registry"), std::string(CLM_RegDataWrite)));
    EXPECT_EQ(Stored("OutputPath"), folders.OutputPath);
    EXPECT_EQ(Stored("lasteditedformatind"), "999");
    EXPECT_EQ(StoredNames().count("videocodecname"), 0u);
}

}  // namespace
}  // namespace vidorra
