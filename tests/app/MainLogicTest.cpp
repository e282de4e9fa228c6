// The main window's logic without widgets: the open dialog's filter, the web pages, which commands
// are enabled when.
#include <gtest/gtest.h>

#include <cstdlib>

#include "CommandState.h"
#include "OpenDialogFilter.h"
#include "WebPages.h"

namespace vidorra {
namespace {

// Checks the whole open-dialog filter string. Entries alternate as name|patterns, and each
// per-type entry begins with its own '|'.
TEST(OpenDialogFilter, TheFilterTextInFull) {
    const std::string video =
        "*.mod;*.mts; *.ts; *m2ts; *.tp;*.avi;*.mp4; *.m4v;*.mpg; *.mpeg;*.3gp; *.3g2;*.wmv; *.asf;*.rm; *.rmvb;"
        "*.dat;*.mov;*.flv; *.f4v;*.mkv;*.dv;*.nut;*.h.264;*.nsv;*.vob;";
    const std::string audio =
        "*.aac;*.ac3;*.ape;*.dts;*.flac;*.mka;*.mpa;*.mp2;*.mp3;*.m4a;*.mpc;*.ofr;*.ogg;*.ra;*.tta;*.wav;*.wma;";
    const std::string types =
        "|MOD files (*.mod)|*.mod;"
        "|High-definition files (*.mts; *.ts; *m2ts; *.tp)|*.mts; *.ts; *m2ts; *.tp;"
        "|AVI files (*.avi)|*.avi;"
        "|MPEG-4 files (*.mp4; *.m4v)|*.mp4; *.m4v;"
        "|MPEG files (*.mpg; *.mpeg)|*.mpg; *.mpeg;"
        "|3GP files (*.3gp; *.3g2)|*.3gp; *.3g2;"
        "|Windows Media Video (*.wmv; *.asf)|*.wmv; *.asf;"
        "|Real Media files (*.rm; *.rmvb)|*.rm; *.rmvb;"
        "|Video CD files (*.dat)|*.dat;"
        "|Quick Time files (*.mov)|*.mov;"
        "|Flash Video files (*.flv; *.f4v)|*.flv; *.f4v;"
        "|Matroska files (*.mkv)|*.mkv;"
        "|Digital Video files (*.dv)|*.dv;"
        "|NUT files (*.nut)|*.nut;"
        "|Raw h.264 video files (*.h.264)|*.h.264;"
        "|Nullsoft Stream Video (*.nsv)|*.nsv;"
        "|Video Object files (*.vob)|*.vob;"
        "|Advanced Audio Coding (*.aac)|*.aac;"
        "|Dolby-digital AC-3 (*.ac3)|*.ac3;"
        "|Monkey's Audio (*.ape)|*.ape;"
        "|Digital Theater System (*.dts)|*.dts;"
        "|Free Lossless Audio (*.flac)|*.flac;"
        "|Matroska Audio (*.mka)|*.mka;"
        "|MPEG Audio (*.mpa)|*.mpa;"
        "|MP2 MPEG-1 layer 2 audio (*.mp2)|*.mp2;"
        "|MP3 MPEG-1 layer 3 audio (*.mp3)|*.mp3;"
        "|MPEG-4 Audio (*.m4a)|*.m4a;"
        "|Musepack (*.mpc)|*.mpc;"
        "|OptimFROG Audio (*.ofr)|*.ofr;"
        "|OGG Vorbis Audio (*.ogg)|*.ogg;"
        "|RealAudio files (*.ra)|*.ra;"
        "|The True Audio (*.tta)|*.tta;"
        "|Waveform files (*.wav)|*.wav;"
        "|Windows Media Audio (*.wma)|*.wma;";
    // The string is built from three groups: all formats (video then audio), video only, and audio
    // only. The 34 per-type entries follow in the same order.
    EXPECT_EQ(OpenDialogFilterText(),
              "All Supported Formats|" + video + audio + "|Video Formats|" + video + "|Audio Formats|" + audio + types);
}

TEST(OpenDialogFilter, QtReadsEveryEntryWithItsPatterns) {
    const std::vector<std::string> filters = QtNameFilters(OpenDialogFilterText());
    // 3 groups, then 17 video types and 17 audio types, so 37 filters.
    ASSERT_EQ(filters.size(), 3u + 17 + 17);
    // rfind with position 0 is a prefix test. Qt's form joins the patterns with single spaces
    // inside parentheses.
    EXPECT_EQ(filters[0].rfind("All Supported Formats (*.mod *.mts *.ts *m2ts *.tp *.avi ", 0), 0u) << filters[0];
    // The trailing ';' is dropped, so the group's list closes right after its last pattern.
    EXPECT_NE(filters[0].find(" *.wav *.wma)"), std::string::npos);
    EXPECT_EQ(filters[1].rfind("Video Formats (*.mod ", 0), 0u) << filters[1];
    EXPECT_EQ(filters[2].rfind("Audio Formats (*.aac ", 0), 0u) << filters[2];
    // Index 4 is the second per-type entry: the 3 groups come first, then MOD at index 3.
    EXPECT_EQ(filters[4], "High-definition files (*.mts *.ts *m2ts *.tp)");
    // Index 20 is 3 groups plus 17 video types, so the first audio entry.
    EXPECT_EQ(filters[20], "Advanced Audio Coding (*.aac)");
    EXPECT_EQ(filters.back(), "Windows Media Audio (*.wma)");
}

// The site comes from VIDORRA_WEB_SITE, with a built-in default when the variable is unset.
TEST(WebPages, PagesOfTheSiteAndTheSharePagesWithEncodedValues) {
    ::unsetenv("VIDORRA_WEB_SITE");
    const TWebPages pages = TWebPages::FromEnvironment();
    EXPECT_EQ(pages.Guide(), "http://www.kestrune.com/guide/video-converters.htm");
    EXPECT_EQ(pages.Contact(), "http://www.kestrune.com/contact.htm");
    EXPECT_EQ(pages.Home(), "http://www.kestrune.com/");
    // The share pages carry the home page (site plus '/'), with ':' and '/' percent-encoded.
    EXPECT_EQ(pages.FacebookShare(), "https://www.facebook.com/sharer.php?u=http%3A%2F%2Fwww.kestrune.com%2F");
    EXPECT_EQ(pages.TwitterShare(),
              "https://twitter.com/share?original_referer=http%3A%2F%2Fwww.kestrune.com%2F&text=Vidorra");

    ::setenv("VIDORRA_WEB_SITE", "https://example.test/a b&c", 1);
    const TWebPages other = TWebPages::FromEnvironment();
    // Page paths append the site as given, with no encoding.
    EXPECT_EQ(other.Guide(), "https://example.test/a b&c/guide/video-converters.htm");
    // Only the share value is encoded: a space becomes %20 and '&' becomes %26.
    EXPECT_EQ(other.FacebookShare(), "https://www.facebook.com/sharer.php?u=https%3A%2F%2Fexample.test%2Fa%20b%26c%2F");
    ::unsetenv("VIDORRA_WEB_SITE");
    // The second argument lists characters to keep as they are.
    EXPECT_EQ(PercentEncoded("Video+Converter", "+"), "Video+Converter");
    // Without it, '+' is encoded as %2B.
    EXPECT_EQ(PercentEncoded("Video+Converter"), "Video%2BConverter");
}

// Before any file, only trim and crop are on; AfterPrepare turns on all six.
TEST(CommandState, BeforeFilesAfterAddingAndAfterClearAll) {
    TCommandState state;
    EXPECT_TRUE(state.TrimButton && state.CropButton);
    EXPECT_FALSE(state.AdvancedButton || state.SnapshotItem || state.MainMenuJobItems || state.ContextJobItems);
    state.AfterPrepare();
    EXPECT_TRUE(state.TrimButton && state.CropButton && state.AdvancedButton && state.SnapshotItem &&
                state.MainMenuJobItems && state.ContextJobItems);
    // AfterClearAll turns off the toolbar and context-menu commands. The main-menu job items and
    // the snapshot item keep their earlier state.
    state.AfterClearAll();
    EXPECT_FALSE(state.TrimButton || state.CropButton || state.AdvancedButton || state.ContextJobItems);
    EXPECT_TRUE(state.MainMenuJobItems && state.SnapshotItem);  // the main menu keeps its state
    // A later AfterPrepare turns the cleared commands back on.
    state.AfterPrepare();
    EXPECT_TRUE(state.TrimButton && state.ContextJobItems);
}

}  // namespace
}  // namespace vidorra
