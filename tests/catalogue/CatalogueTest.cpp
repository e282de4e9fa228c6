// The catalogue reader over small data folders written by each case.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include <filesystem>
#include <string>
#include <vector>

#include "Catalogue.h"
#include "CatalogueText.h"
#include "CodeLineMarks.h"
#include "RecordingReporter.h"
#include "TestSupport.h"

namespace vidorra {
namespace {

using test::TRecordingReporter;

// Ends every line with CR LF, the last line included.
std::string JoinLines(const std::vector<std::string>& ALines) {
    std::string text;
    for (const std::string& line : ALines) text += line + "\r\n";
    return text;
}

// A format line with the attributes in the shipped order.
std::string FormatLine(const std::string& ACategory, const std::string& ATitle, const std::string& AExtra = "") {
    // Builds a format line with every single-value attribute in place. ACategory goes into id,
    // ATitle into name, and AExtra is inserted just before the closing " />".
    return "<format id=\"" + ACategory + "\" name=\"" + ATitle + "\" description=\"d\" icon=\"video\" format_ext=\".mp4\"" +
           " audio_format=\"0\" video_codec_name=\"libx264\" width=\"640\" height=\"480\" keep_ori_frame_rate=\"1\"" +
           " frame_rate=\"25000\" video_bitrate=\"1000000\" audio_codec_name=\"aac\" sample_rate=\"44100\"" +
           " channel=\"2\" audio_bitrate=\"128000\"" + AExtra + " />";
}

// A temporary folder holding the catalogue subfolder named by CatalogueFolderName. The constructor
// creates that subfolder so each case can write its data files straight into it.
class TCatalogueFolder {
public:
    TCatalogueFolder() { std::filesystem::create_directories(Path()); }
    std::string Path() const { return FDir.Path() + "/" + CatalogueFolderName; }

    // Writes the XML declaration, the profile line carrying AHeight, a comment line, and then the
    // category lines. AClose false leaves out "</profile>", so cases can end the list themselves
    // or leave it open until the end of the file.
    void WriteProfiles(const std::vector<std::string>& ACategoryLines, int AHeight = 470, bool AClose = true) {
        std::vector<std::string> lines = {"<?xml version=\"1.0\"?>", "<profile height=\"" + std::to_string(AHeight) + "\">",
                                          "<!-- categories -->"};
        lines.insert(lines.end(), ACategoryLines.begin(), ACategoryLines.end());
        if (AClose) lines.push_back("</profile>");
        test::WriteFile(Path() + "/Profiles.dat", JoinLines(lines));
    }
    // AFormatLines between three leading and two trailing lines, stored complemented.
    void WriteFormats(const std::vector<std::string>& AFormatLines) {
        std::vector<std::string> lines = {"<?xml version=\"1.0\"?>", "<formats>", "<!-- formats -->"};
        lines.insert(lines.end(), AFormatLines.begin(), AFormatLines.end());
        lines.push_back("<!-- end -->");
        lines.push_back("</formats>");
        WriteRawFormats(JoinLines(lines));
    }
    // Every text written here, raw or built by WriteFormats, goes through ComplementBytes.
    // ReadInvertedLines and ReadFormats undo that, so cases can write plain text.
    void WriteRawFormats(const std::string& AText) { test::WriteFile(Path() + "/Formats.dat", ComplementBytes(AText)); }
    // Fills an ASize square with one colour and saves it as PNG whatever the file name says. A
    // file such as "notes.txt.bak" therefore holds a real picture, and only its name can keep it
    // out of the icon list.
    void WriteIcon(const std::string& AFileName, QColor AColor, int ASize = 4) {
        std::filesystem::create_directories(Path() + "/Icons");
        QImage image(ASize, ASize, QImage::Format_ARGB32);
        image.fill(AColor);
        ASSERT_TRUE(image.save(QString::fromStdString(Path() + "/Icons/" + AFileName), "PNG"));
    }

private:
    test::TTempDir FDir;
};

// Reads a folder through the start-up steps (settings values set by the caller in between).
struct TLoaded {
    TRecordingReporter Reporter;
    TCatalogue Catalogue;
    std::vector<std::string> Shown;  // titles handed to the profile field
    explicit TLoaded(const std::string& AFolder) : Catalogue(AFolder, Reporter) {
        // The callback is attached before the test calls DistributeFormats, which is where the
        // current format gets shown. That lets each case set the recent or edited indexes between
        // loading and distribution.
        Catalogue.OnShowCurrentFormat = [this](const std::string& ATitle, const TProfileIcon*) { Shown.push_back(ATitle); };
        Catalogue.LoadProfileIcons();
        Catalogue.ReadProfiles();
        Catalogue.ReadFormats();
    }
};

std::vector<std::string> Titles(const std::vector<TFormat>& AFormats) {
    std::vector<std::string> titles;
    for (const TFormat& f : AFormats) titles.push_back(f.Title);
    return titles;
}

// Formats are the lines from the fourth one through the third from last. With 6 lines only L4 is
// read, and with 7 lines L4 and L5 are read. Five lines or fewer give no formats and no report,
// including an empty file. FormatAssigned must always be as long as FormatList.
TEST(FormatFileTest, FormatsAreTheLinesBetweenThreeLeadingAndTwoTrailingLines) {
    struct TCase {
        int LineCount;
        std::vector<std::string> Expected;
    };
    const std::vector<TCase> cases = {
        {6, {"L4"}}, {5, {}}, {7, {"L4", "L5"}}, {2, {}}, {0, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE("lines: " + std::to_string(c.LineCount));
        TCatalogueFolder folder;
        std::vector<std::string> lines;
        // Only format lines are written, with no header or footer, so the line counts are exact.
        for (int i = 1; i <= c.LineCount; ++i) lines.push_back("<format name=\"L" + std::to_string(i) + "\" />");
        folder.WriteRawFormats(JoinLines(lines));
        TRecordingReporter reporter;
        TCatalogue catalogue(folder.Path(), reporter);
        catalogue.ReadFormats();
        EXPECT_EQ(Titles(catalogue.FormatList), c.Expected);
        EXPECT_EQ(catalogue.FormatAssigned.size(), c.Expected.size());
        EXPECT_TRUE(reporter.Reports.empty());
    }
}

TEST(FormatFileTest, EveryLineInTheRangeIsAFormatWhateverItHolds) {
    TCatalogueFolder folder;
    // The empty line and the line with no name attribute still count as formats, each with an
    // empty title.
    folder.WriteFormats({FormatLine("a", "First"), "", "not a format at all", FormatLine("a", "Last")});
    TLoaded loaded(folder.Path());
    EXPECT_EQ(Titles(loaded.Catalogue.FormatList), (std::vector<std::string>{"First", "", "", "Last"}));
}

TEST(FormatFileTest, TextIsDecodedByItsByteOrderMarkElseAsLatin1) {
    const std::string title = "Vid\xC3\xA9o \xE6\x97\xA5";  // "Vidéo 日" in UTF-8
    const std::string line = "<format name=\"" + title + "\" />";
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Expected;
    };
    // Writes the byte order mark and then each UTF-16 code unit in the chosen byte order. Every
    // character in the title fits in one code unit.
    auto utf16 = [](const std::string& AUtf8, bool ABigEndian) {
        const std::u16string units = QString::fromStdString(AUtf8).toStdU16String();
        std::string bytes = ABigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (char16_t u : units) {
            const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
            bytes += ABigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return bytes;
    };
    // Mixes CR LF, LF and lone CR line ends. The format line is the fourth of six lines, so with
    // three leading and two trailing lines it is the only format.
    const std::string text = "a\r\nb\nc\r" + line + "\r\nd\ne\n";
    const std::vector<TCase> cases = {
        {"utf-8 bom", "\xEF\xBB\xBF" + text, title},
        {"utf-16le bom", utf16(text, false), title},
        {"utf-16be bom", utf16(text, true), title},
        {"latin-1", "a\r\nb\nc\r<format name=\"Vid\xE9o\" />\r\nd\ne\n", "Vid\xC3\xA9o"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCatalogueFolder folder;
        folder.WriteRawFormats(c.Bytes);
        const std::vector<std::string> lines = ReadInvertedLines(folder.Path() + "/Formats.dat");
        ASSERT_EQ(lines.size(), 6u);  // CR LF, LF and CR all end a line; the final break adds none
        TLoaded loaded(folder.Path());
        ASSERT_EQ(loaded.Catalogue.FormatList.size(), 1u);
        EXPECT_EQ(loaded.Catalogue.FormatList[0].Title, c.Expected);
    }
}

// Each of the twenty-five attributes lands in its own field. extra_param keeps "<CRLF>" as literal
// text. AreSettingsChanged stays false after parsing.
TEST(FormatLineTest, EveryAttributeIsReadByItsFirstOccurrence) {
    TFormat f;
    ParseFormatLine(
        "<format id=\"cat\" name=\"Title\" description=\"Desc\" icon=\"ic\" format_ext=\".mkv\" audio_format=\"0\""
        " video_codec_name=\"libx265\" width=\"1280\" height=\"720\" keep_ori_frame_rate=\"1\" frame_rate=\"29970\""
        " video_bitrate=\"2000000\" audio_codec_name=\"ac3\" sample_rate=\"48000\" channel=\"6\" audio_bitrate=\"384000\""
        " extra_param=\"a=1<CRLF>b=2\" video_codecs=\"vc$V\" resolutions=\"r$1*1\" frame_rates=\"fr$F\""
        " video_bitrates=\"vb$VB\" audio_codecs=\"ac$A\" sample_rates=\"sr$S\" channels=\"ch$C\" audio_bitrates=\"ab$AB\" />",
        f);
    const std::vector<std::pair<std::string, std::string>> fields = {
        {f.Category, "cat"}, {f.Title, "Title"}, {f.Description, "Desc"}, {f.Icon, "ic"}, {f.FormatExt, ".mkv"},
        {f.IsAudioFormat, "0"}, {f.VideoCodecName, "libx265"}, {f.Width, "1280"}, {f.Height, "720"},
        {f.KeepOriFrameRate, "1"}, {f.FrameRate, "29970"}, {f.VideoBitRate, "2000000"}, {f.AudioCodecName, "ac3"},
        {f.SampleRate, "48000"}, {f.Channel, "6"}, {f.AudioBitRate, "384000"}, {f.ExtraParam, "a=1<CRLF>b=2"},
        {f.VideoCodecs, "vc$V"}, {f.Resolutions, "r$1*1"}, {f.FrameRates, "fr$F"}, {f.VideoBitRates, "vb$VB"},
        {f.AudioCodecs, "ac$A"}, {f.SampleRates, "sr$S"}, {f.Channels, "ch$C"}, {f.AudioBitRates, "ab$AB"},
    };
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].first, fields[i].second) << "field " << i;
    EXPECT_FALSE(f.AreSettingsChanged);
}

TEST(FormatLineTest, SearchRulesOfTheFirstOccurrence) {
    struct TCase {
        const char* Name;
        std::string Line;
        // A pointer to a member picks which TFormat field each case checks.
        std::string TFormat::*Field;
        std::string Expected;
    };
    // The cases show the search rules. "name=" is also found inside video_codec_name and
    // audio_codec_name, so whichever comes first sets the title. frame_rate is found only after a
    // blank, so it never matches inside keep_ori_frame_rate and a tab before it hides it. The
    // closing quote keeps singular and plural names apart.
    const std::vector<TCase> cases = {
        {"video_codec_name before name gives the title", "<f video_codec_name=\"libx264\" name=\"Title\" />",
         &TFormat::Title, "libx264"},
        {"audio_codec_name before name gives the title", "<f audio_codec_name=\"aac\" name=\"Title\" />", &TFormat::Title,
         "aac"},
        {"keep_ori_frame_rate never matches the frame rate", "<f keep_ori_frame_rate=\"1\" frame_rate=\"25000\" />",
         &TFormat::FrameRate, "25000"},
        {"a frame rate without a blank before it is not found", "<f keep_ori_frame_rate=\"1\"\tframe_rate=\"25000\" />",
         &TFormat::FrameRate, ""},
        {"the plural never matches the singular", "<f channels=\"1$Mono\" channel=\"2\" />", &TFormat::Channel, "2"},
        {"the singular never matches the plural", "<f sample_rate=\"44100\" sample_rates=\"a$b\" />",
         &TFormat::SampleRates, "a$b"},
        {"a missing attribute reads as empty", "<f name=\"Title\" />", &TFormat::VideoBitRate, ""},
        {"a value without a closing quote runs to the end", "<f name=\"Open", &TFormat::Title, "Open"},
        {"the first of two occurrences wins", "<f width=\"1\" width=\"2\" />", &TFormat::Width, "1"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormat f;
        ParseFormatLine(c.Line, f);
        EXPECT_EQ(f.*(c.Field), c.Expected);
    }
}

// These lines give four profiles plus "All Profiles", since the comment line is skipped and spaces
// around a line are allowed. The title is searched only after the id, and the icon only after the
// title. The icon is still found when no title follows the id.
TEST(ProfileFileTest, CategoryLinesAndTheirAttributeOrder) {
    TCatalogueFolder folder;
    folder.WriteProfiles({
        "  <category id=\"a\" title=\"Alpha\" icon=\"ia\" />  ",
        "<!-- a comment line -->",
        "title=\"Before\" <category id=\"b\" icon=\"ib\" />",  // title before the id is not found
        "<category id=\"c\" icon=\"ic\" title=\"Gamma\" />",  // the icon is searched after the title
        "<category id=\"d\" title=\"\" icon=\"id\" />",
    });
    folder.WriteFormats({});
    TLoaded loaded(folder.Path());
    const std::vector<TProfile>& p = loaded.Catalogue.ProfileList;
    ASSERT_EQ(p.size(), 5u);
    // ChooserHeight comes from the height on the profile line, which WriteProfiles sets to 470 by
    // default.
    EXPECT_EQ(loaded.Catalogue.ChooserHeight, 470);
    EXPECT_EQ((std::vector<std::string>{p[0].ID, p[0].Title, p[0].Icon}), (std::vector<std::string>{"a", "Alpha", "ia"}));
    EXPECT_EQ((std::vector<std::string>{p[1].ID, p[1].Title, p[1].Icon}), (std::vector<std::string>{"b", "", "ib"}));
    EXPECT_EQ((std::vector<std::string>{p[2].ID, p[2].Title, p[2].Icon}), (std::vector<std::string>{"c", "Gamma", ""}));
    EXPECT_EQ((std::vector<std::string>{p[3].ID, p[3].Title, p[3].Icon}), (std::vector<std::string>{"d", "", "id"}));
    EXPECT_TRUE(loaded.Reporter.Reports.empty());
}

TEST(ProfileFileTest, EndOfTheList) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Lines;
        bool Close;
        std::vector<std::string> ExpectedIDs;
    };
    // "0" is the id of the "All Profiles" entry added after the file's categories. A category
    // sharing the closing line is not read, and any lines after the closing line are ignored.
    const std::vector<TCase> cases = {
        {"closing line ends the list", {"<category id=\"a\" />", "</profile>", "<category id=\"b\" />"}, false, {"a", "0"}},
        {"a category on the closing line is not read", {"<category id=\"a\" /></profile>", "<category id=\"b\" />"}, false,
         {"0"}},
        {"without a closing line the file's end ends it", {"<category id=\"a\" />", "<category id=\"b\" />"}, false,
         {"a", "b", "0"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCatalogueFolder folder;
        folder.WriteProfiles(c.Lines, 300, c.Close);
        folder.WriteFormats({});
        TLoaded loaded(folder.Path());
        std::vector<std::string> ids;
        for (const TProfile& p : loaded.Catalogue.ProfileList) ids.push_back(p.ID);
        EXPECT_EQ(ids, c.ExpectedIDs);
        EXPECT_TRUE(loaded.Reporter.Reports.empty());
    }
}

// Both files missing gives two reports, profiles first. A non-numeric height reports the profiles
// error and drops category "a" as well, leaving one profile. A missing Formats.dat keeps "a". In
// every case "All Profiles" comes last.
TEST(ProfileFileTest, FailuresAreReportedAndAllProfilesIsAlwaysLast) {
    struct TCase {
        const char* Name;
        std::function<void(TCatalogueFolder&)> Prepare;
        std::vector<std::pair<std::string, std::string>> Reports;
        std::size_t Profiles;
    };
    const std::pair<std::string, std::string> profilesError{"Error loading profiles", CLM_LoadProfiles};
    const std::pair<std::string, std::string> formatsError{"Error loading formats", CLM_LoadFormats};
    const std::vector<TCase> cases = {
        {"both files missing", [](TCatalogueFolder&) {}, {profilesError, formatsError}, 1},
        {"a non-numeric height",
         [](TCatalogueFolder& f) {
             // Written by hand to put a non-numeric height on the profile line. The file keeps its
             // four lines in the usual places.
             test::WriteFile(f.Path() + "/Profiles.dat", "x\r\n<profile height=\"tall\">\r\nx\r\n<category id=\"a\" />\r\n");
             f.WriteFormats({});
         },
         {profilesError}, 1},
        {"Formats.dat missing", [](TCatalogueFolder& f) { f.WriteProfiles({"<category id=\"a\" />"}); }, {formatsError}, 2},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TCatalogueFolder folder;
        c.Prepare(folder);
        TLoaded loaded(folder.Path());
        // DistributeFormats runs even after a failed read.
        loaded.Catalogue.DistributeFormats();
        EXPECT_EQ(loaded.Reporter.Reports, c.Reports);
        ASSERT_EQ(loaded.Catalogue.ProfileList.size(), c.Profiles);
        const TProfile& all = loaded.Catalogue.ProfileList.back();
        EXPECT_EQ(all.Title, "All Profiles");
        EXPECT_EQ(all.ID, "0");
        EXPECT_EQ(all.Icon, "menuall");
    }
}

// A format joins the first profile whose id equals its category exactly, so "V" does not match "v"
// and the second "v" profile gets nothing. Formats matching no profile appear only in "All
// Profiles", which holds every format in file order. Every entry of FormatAssigned is true
// afterwards, orphans included.
TEST(DistributionTest, EachFormatJoinsTheFirstProfileOfItsIdAndAllProfilesGetsEvery) {
    TCatalogueFolder folder;
    folder.WriteProfiles({"<category id=\"v\" title=\"Video\" icon=\"iv\" />",
                          "<category id=\"a\" title=\"Audio\" icon=\"ia\" />",
                          "<category id=\"v\" title=\"Video again\" icon=\"iv\" />"});
    folder.WriteFormats({FormatLine("v", "V1"), FormatLine("a", "A1"), FormatLine("nobody", "Orphan"),
                         FormatLine("V", "Other case"), FormatLine("v", "V2")});
    TLoaded loaded(folder.Path());
    loaded.Catalogue.DistributeFormats();
    const std::vector<TProfile>& p = loaded.Catalogue.ProfileList;
    ASSERT_EQ(p.size(), 4u);
    EXPECT_EQ(Titles(p[0].Formats), (std::vector<std::string>{"V1", "V2"}));
    EXPECT_EQ(Titles(p[1].Formats), (std::vector<std::string>{"A1"}));
    EXPECT_TRUE(p[2].Formats.empty());  // the second profile with the same id
    EXPECT_EQ(Titles(p[3].Formats), (std::vector<std::string>{"V1", "A1", "Orphan", "Other case", "V2"}));
    EXPECT_EQ(loaded.Catalogue.FormatAssigned, std::vector<bool>(5, true));
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(p[3].Formats[i], loaded.Catalogue.FormatList[i]);
    EXPECT_TRUE(loaded.Reporter.Reports.empty());
}

TEST(DistributionTest, RecentPairBecomesCurrentOnlyWhenItExists) {
    struct TCase {
        int RecentProfile, RecentFormat;
        int CurrentProfile, CurrentFormat;
        std::vector<std::string> Shown;
    };
    // Here the profiles are Video (V1, V2) and All Profiles (V1, V2, A1), so pair (1, 2) is A1.
    // Video has no third format and there is no sixth profile. In both of those cases the current
    // pair falls back to (0, 0) and nothing is shown.
    const std::vector<TCase> cases = {
        {0, 0, 0, 0, {"V1"}},
        {1, 2, 1, 2, {"A1"}},           // the third format of "All Profiles"
        {0, 2, 0, 0, {}},               // past the end of the profile's list
        {5, 0, 0, 0, {}},               // past the end of the profile list
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.RecentProfile) + "," + std::to_string(c.RecentFormat));
        TCatalogueFolder folder;
        folder.WriteProfiles({"<category id=\"v\" title=\"Video\" icon=\"iv\" />"});
        folder.WriteFormats({FormatLine("v", "V1"), FormatLine("v", "V2"), FormatLine("a", "A1")});
        TLoaded loaded(folder.Path());
        loaded.Catalogue.RecentProfileIndex = c.RecentProfile;
        loaded.Catalogue.RecentFormatIndex = c.RecentFormat;
        loaded.Catalogue.DistributeFormats();
        EXPECT_EQ(loaded.Catalogue.CurrentProfileIndex, c.CurrentProfile);
        EXPECT_EQ(loaded.Catalogue.CurrentFormatIndex, c.CurrentFormat);
        EXPECT_EQ(loaded.Shown, c.Shown);
        EXPECT_TRUE(loaded.Reporter.Reports.empty());
    }
}

// The nine saved values are written into the last edited profile's copy of the format. FormatList
// and the same format's copy in "All Profiles" keep their file values.
TEST(DistributionTest, SavedValuesGoBackIntoTheLastEditedFormatOnly) {
    TCatalogueFolder folder;
    folder.WriteProfiles({"<category id=\"v\" title=\"Video\" icon=\"iv\" />"});
    folder.WriteFormats({FormatLine("v", "V1"), FormatLine("v", "V2")});

    TLoaded untouched(folder.Path());  // last edited (-1, -1): every copy equals its source
    // With no edited pair, a saved Width has no effect on any copy.
    untouched.Catalogue.SavedFormatValues.Width = "1";
    untouched.Catalogue.DistributeFormats();
    for (const TProfile& p : untouched.Catalogue.ProfileList)
        for (std::size_t i = 0; i < p.Formats.size(); ++i)
            EXPECT_EQ(p.Formats[i], untouched.Catalogue.FormatList[i]);

    TLoaded edited(folder.Path());
    TCatalogue& c = edited.Catalogue;
    c.LastEditedProfileIndex = 0;
    c.LastEditedFormatIndex = 1;
    // The order is video codec, video bit rate, frame rate, width, height, audio codec, audio bit
    // rate, sample rate and channels, as the check below reads them back.
    c.SavedFormatValues = {"libx265", "900000", "24000", "320", "240", "libmp3lame", "96000", "22050", "1"};
    c.DistributeFormats();
    const TFormat& f = c.ProfileList[0].Formats[1];
    EXPECT_EQ((std::vector<std::string>{f.VideoCodecName, f.VideoBitRate, f.FrameRate, f.Width, f.Height,
                                        f.AudioCodecName, f.AudioBitRate, f.SampleRate, f.Channel}),
              (std::vector<std::string>{"libx265", "900000", "24000", "320", "240", "libmp3lame", "96000", "22050", "1"}));
    // Taking the saved values clears keep_ori_frame_rate, while the title and description stay as
    // read.
    EXPECT_EQ(f.KeepOriFrameRate, "");
    EXPECT_EQ(f.Title, "V2");
    EXPECT_EQ(f.Description, "d");
    EXPECT_EQ(c.ProfileList[0].Formats[0], c.FormatList[0]);
    EXPECT_EQ(c.ProfileList[1].Formats[1], c.FormatList[1]);  // the same format in "All Profiles" is untouched
}

// Icon IDs are file names without the extension, with their case kept, sorted ignoring case. An
// upper-case .PNG is accepted. FindProfileIcon matches ignoring case and returns 0, the first
// icon, when nothing matches. The current format's profile icon "phone" is handed over as
// ProfileIconList[2].
TEST(ProfileIconTest, IconsAreMatchedIgnoringCaseAndTheFirstIsTheFallback) {
    TCatalogueFolder folder;
    folder.WriteIcon("Beta.png", Qt::green);
    folder.WriteIcon("Phone.PNG", Qt::red);
    folder.WriteIcon("alpha.png", Qt::blue);
    folder.WriteIcon("notes.txt.bak", Qt::black);  // not a picture file name
    folder.WriteProfiles({"<category id=\"p\" title=\"Phones\" icon=\"phone\" />"});
    folder.WriteFormats({FormatLine("p", "P1")});
    TLoaded loaded(folder.Path());
    TCatalogue& c = loaded.Catalogue;
    std::vector<std::string> ids;
    for (const TProfileIcon& icon : c.ProfileIconList) ids.push_back(icon.ID);
    EXPECT_EQ(ids, (std::vector<std::string>{"alpha", "Beta", "Phone"}));
    EXPECT_EQ(c.FindProfileIcon("phone"), 2);
    EXPECT_EQ(c.FindProfileIcon("BETA"), 1);
    EXPECT_EQ(c.FindProfileIcon("missing"), 0);
    EXPECT_EQ(c.ProfileIconList[2].Picture.pixelColor(0, 0), QColor(Qt::red));

    const TProfileIcon* shown = nullptr;
    // Capturing by reference replaces TLoaded's recorder, so only the icon pointer is checked.
    c.OnShowCurrentFormat = [&](const std::string&, const TProfileIcon* AIcon) { shown = AIcon; };
    c.DistributeFormats();
    EXPECT_EQ(shown, &c.ProfileIconList[2]);
}

// A picture named ID@2x.png is ID's drawing at twice the size: no icon of its own, the icon's
// picture on a screen of a higher resolution (made at the screen's own size, with its ratio).
TEST(ProfileIconTest, ADrawingAtTwiceTheSizeServesHighResolutionScreens) {
    TCatalogueFolder folder;
    folder.WriteIcon("phone.png", Qt::red, 32);
    folder.WriteIcon("phone@2x.png", Qt::blue, 64);
    folder.WriteIcon("tv.png", Qt::green, 32);  // drawn at one size only
    struct TCase {
        qreal Ratio;
        QSize PhoneSize;
        QColor Phone;
    };
    // At ratio 1 the plain 32-pixel red drawing is used. At ratio 2 the 64-pixel blue @2x drawing
    // is used. At ratio 1.5 the @2x drawing is scaled to 48 pixels. In each case the size divided
    // by the ratio stays 32 by 32, for example 48 / 1.5 = 32. The tv icon has no @2x drawing and
    // stays at 32 pixels.
    for (const TCase c : {TCase{1, {32, 32}, Qt::red}, TCase{2, {64, 64}, Qt::blue}, TCase{1.5, {48, 48}, Qt::blue}}) {
        TRecordingReporter reporter;
        TCatalogue catalogue(folder.Path(), reporter);
        catalogue.LoadProfileIcons(c.Ratio);
        // The @2x file adds no icon of its own, so only phone and tv are listed.
        ASSERT_EQ(catalogue.ProfileIconList.size(), 2u) << c.Ratio;
        const TProfileIcon& phone = catalogue.ProfileIconList[0];
        EXPECT_EQ(phone.ID, "phone");
        EXPECT_EQ(phone.Picture.size(), c.PhoneSize) << c.Ratio;
        EXPECT_EQ(phone.Picture.deviceIndependentSize(), QSizeF(32, 32)) << c.Ratio;
        EXPECT_EQ(phone.Picture.pixelColor(5, 5), c.Phone) << c.Ratio;
        EXPECT_EQ(catalogue.ProfileIconList[1].ID, "tv");
        EXPECT_EQ(catalogue.ProfileIconList[1].Picture.size(), QSize(32, 32)) << c.Ratio;
    }
}

TEST(ProfileIconTest, WithoutIconsTheCurrentFormatShowsNoPicture) {
    TCatalogueFolder folder;  // no Icons folder at all
    folder.WriteProfiles({"<category id=\"p\" title=\"Phones\" icon=\"phone\" />"});
    folder.WriteFormats({FormatLine("p", "P1")});
    TLoaded loaded(folder.Path());
    bool called = false;
    // A non-null start value, so a null pointer afterwards shows the callback really passed null.
    const TProfileIcon* shown = reinterpret_cast<const TProfileIcon*>(1);
    loaded.Catalogue.OnShowCurrentFormat = [&](const std::string& ATitle, const TProfileIcon* AIcon) {
        called = true;
        shown = AIcon;
        EXPECT_EQ(ATitle, "P1");
    };
    loaded.Catalogue.DistributeFormats();
    EXPECT_TRUE(loaded.Catalogue.ProfileIconList.empty());
    EXPECT_TRUE(called);
    EXPECT_EQ(shown, nullptr);
    EXPECT_TRUE(loaded.Reporter.Reports.empty());
}

TEST(ChoiceListTest, ValuesAndLabels) {
    struct TCase {
        std::string Text;
        std::vector<std::string> Values, Labels;
    };
    // Entries are separated by commas, and "value$label" splits at the dollar sign. An entry
    // without one adds a label but no value, so the two lists can differ in length.
    const std::vector<TCase> cases = {
        {"", {}, {}},
        {"25000$25 fps,30000$30 fps", {"25000", "30000"}, {"25 fps", "30 fps"}},
        {"640x480$640*480", {"640x480"}, {"640*480"}},
        {"label only,1$One", {"1"}, {"label only", "One"}},
    };
    for (const TCase& c : cases) {
        const TChoiceList list = ParseChoiceList(c.Text);
        EXPECT_EQ(list.Values, c.Values) << c.Text;
        EXPECT_EQ(list.Labels, c.Labels) << c.Text;
    }
}

}  // namespace
}  // namespace vidorra
