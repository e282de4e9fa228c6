// The rules of formats that keep the streams as they are: which formats do, the reason an edit is
// refused with, and the cut notes' times (cut, never rounded up past the key picture).
#include <gtest/gtest.h>

#include "Catalogue.h"
#include "KeepAsIs.h"

namespace vidorra {
namespace {

TFormat Format(const std::string& ATitle, const std::string& AVideoCodec) {
    TFormat f;
    f.Title = ATitle;
    f.VideoCodecName = AVideoCodec;
    return f;
}

TEST(KeepAsIsTest, OnlyACopiedPictureKeepsAndItsEditsNameTheFormat) {
    const TFormat kept = Format("Same as source (MP4)", "copy");
    const TFormat encoded = Format("MP4 H.264 Video", "libx264");
    EXPECT_TRUE(KeepsAsIs(kept));
    EXPECT_FALSE(KeepsAsIs(encoded));
    for (const TEncodingEdit edit : {TEncodingEdit::eeCropAndAdjust, TEncodingEdit::eeLoudness, TEncodingEdit::eeFitSize})
        EXPECT_EQ(EncodingNeededText(encoded, edit), "");
    EXPECT_EQ(EncodingNeededText(kept, TEncodingEdit::eeCropAndAdjust),
              "Cropping and picture adjustment need encoding: \"Same as source (MP4)\" keeps the picture and the "
              "sound as they are. Choose another format to crop or adjust the picture.");
    EXPECT_EQ(EncodingNeededText(kept, TEncodingEdit::eeFrameRate),
              "A frame rate needs encoding: \"Same as source (MP4)\" keeps the picture and the sound as they are. "
              "Choose another format to change the frame rate.");
}

TEST(KeepAsIsTest, CutTimesAreCutToHundredths) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "00:00:00.00"},
        {62350000, "00:01:02.35"},
        {62359999, "00:01:02.35"},  // never shown later than the key picture is
        {2009999, "00:00:02.00"},
        {3600000000LL * 25 + 1000000, "25:00:01.00"},  // hours past a day
        {-5, "00:00:00.00"},
    };
    for (const auto& [time, text] : cases) EXPECT_EQ(CutTimeText(time), text) << time;
    EXPECT_EQ(KeyPictureNote(62350000), "starts at the key frame 00:01:02.35");
    EXPECT_EQ(KeyPictureCutNote("a.mkv", 63000000, 62350000),
              "\"a.mkv\" starts at the key frame 00:01:02.35, before its chosen start 00:01:03.00 (a cut without "
              "encoding starts on a key frame)");
}

}  // namespace
}  // namespace vidorra
