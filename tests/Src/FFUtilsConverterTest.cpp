// TFormatConverter: depths and their bitmap layouts (colours stay where they belong), straight
// rows at odd row lengths, room for the scaler past the last row, direct use of pictures already in
// the bitmap's layout, round trips and failures.
#include <gtest/gtest.h>

#include <QColor>

#include <cstdlib>

#include "FFUtilsConverter.h"
#include "FrameTestSupport.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

class ConverterTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { LoadEngineLibraries(); }
    TLogRecorder Log;
};

// Four vertical bands: red, green, blue, white.
TFramePtr ColourBands(int AWidth, int AHeight) {
    return MakeVideoFrame(AWidth, AHeight, AV_PIX_FMT_RGB24, [AWidth](int, int x, int) {
        const int band = (x / 3) * 4 / AWidth, channel = x % 3;
        return band == 3 || band == channel ? 255 : 0;
    });
}

TEST(ConverterDepthTest, BitsPixelChoices) {
    TFormatConverter c;
    EXPECT_EQ(c.BitsPixel(), 24);
    EXPECT_EQ(c.BMPPixFmt(), TBMPPixelFormat::pf24bit);
    const std::tuple<int, int, TBMPPixelFormat, AVPixelFormat> table[] = {
        {8, 8, TBMPPixelFormat::pf8bit, AV_PIX_FMT_BGR8},
        {15, 16, TBMPPixelFormat::pf15bit, AV_PIX_FMT_RGB555LE},
        {16, 16, TBMPPixelFormat::pf16bit, AV_PIX_FMT_RGB565LE},
        {24, 24, TBMPPixelFormat::pf24bit, AV_PIX_FMT_BGR24},
        {32, 32, TBMPPixelFormat::pf32bit, AV_PIX_FMT_BGRA},
    };
    for (auto [set, read, bmp, pixfmt] : table) {
        c.SetBitsPixel(set);
        EXPECT_EQ(c.BitsPixel(), read) << set;
        EXPECT_EQ(c.BMPPixFmt(), bmp) << set;
        EXPECT_EQ(c.RGBPixFmt(), pixfmt) << set;
    }
    try {
        c.SetBitsPixel(12);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Invalid BitsPixel 12");
    }
    EXPECT_EQ(c.BitsPixel(), 32);  // unchanged
}

TEST_F(ConverterTest, ColoursLandInTheRightChannelsAtEveryDepth) {
    TFramePtr bands = ColourBands(32, 4);
    const QColor expected[] = {Qt::red, Qt::green, Qt::blue, Qt::white};
    for (int bits : {8, 15, 16, 24, 32}) {
        TFormatConverter c;
        c.SetBitsPixel(bits);
        ASSERT_TRUE(c.PictureToRGB(PictureOf(bands.get()), AV_PIX_FMT_RGB24, true, 4, 32)) << c.LastErrMsg();
        ASSERT_EQ(c.Bitmap().size(), QSize(32, 4));
        for (int band = 0; band < 4; ++band) {
            const QColor got = c.Bitmap().pixelColor(band * 8 + 4, 2);
            EXPECT_NEAR(got.red(), expected[band].red(), 8) << bits << " bits, band " << band;
            EXPECT_NEAR(got.green(), expected[band].green(), 8) << bits << " bits, band " << band;
            EXPECT_NEAR(got.blue(), expected[band].blue(), 8) << bits << " bits, band " << band;
        }
    }
}

TEST_F(ConverterTest, A642PixelWidePictureKeepsStraightRows) {
    // A vertical line at x = 321 in every row, from YUV, from RGB with rows packed tightly (1926
    // bytes) and from RGB with rows padded like the bitmap's (1928 bytes, used directly).
    auto line = [](int p, int x, int) { return p == 0 ? (x == 321 ? 235 : 16) : 128; };
    TFramePtr yuv = MakeVideoFrame(642, 40, AV_PIX_FMT_YUV420P, line);
    std::vector<uint8_t> packed(1926 * 40), padded(1928 * 40);
    for (int y = 0; y < 40; ++y) {
        packed[y * 1926 + 321 * 3] = packed[y * 1926 + 321 * 3 + 1] = packed[y * 1926 + 321 * 3 + 2] = 255;
        padded[y * 1928 + 321 * 3] = padded[y * 1928 + 321 * 3 + 1] = padded[y * 1928 + 321 * 3 + 2] = 255;
    }
    TPicture rgbPacked, rgbPadded;
    rgbPacked.data[0] = packed.data();
    rgbPacked.linesize[0] = 1926;
    rgbPadded.data[0] = padded.data();
    rgbPadded.linesize[0] = 1928;
    const std::tuple<const char*, TPicture, AVPixelFormat> pictures[] = {
        {"yuv", PictureOf(yuv.get()), AV_PIX_FMT_YUV420P},
        {"packed bgr", rgbPacked, AV_PIX_FMT_BGR24},
        {"padded bgr", rgbPadded, AV_PIX_FMT_BGR24}};

    for (const auto& [name, picture, format] : pictures) {
        TFormatConverter c;
        ASSERT_TRUE(c.PictureToRGB(picture, format, true, 40, 642)) << c.LastErrMsg();
        EXPECT_EQ(c.RGBPictureRef()->data[0] == padded.data(), std::string(name) == "padded bgr") << "direct use";
        EXPECT_EQ(c.DIB().WidthBytes, 1928);
        for (int y = 0; y < 40; ++y) {
            int brightest = 0;
            for (int x = 1; x < 642; ++x)
                if (qGray(c.Bitmap().pixel(x, y)) > qGray(c.Bitmap().pixel(brightest, y))) brightest = x;
            ASSERT_EQ(brightest, 321) << name << " row " << y;
        }
    }
}

// A picture 360 pixels wide (a phone's portrait video shown upright): the scaler's vector code
// writes past the last row of its RGB picture, which must have room for it (the sanitizer's run
// sees a write outside); the last row comes out whole.
TEST_F(ConverterTest, APicture360PixelsWideConvertsToItsLastPixel) {
    TFramePtr yuv = MakeVideoFrame(360, 640, AV_PIX_FMT_YUV420P, [](int p, int x, int y) {
        return p == 0 ? (y == 639 && x >= 352 ? 235 : 16) : 128;
    });
    for (int bits : {24, 32}) {
        TFormatConverter c;
        c.SetBitsPixel(bits);
        ASSERT_TRUE(c.PictureToRGB(PictureOf(yuv.get()), AV_PIX_FMT_YUV420P, true, 640, 360)) << c.LastErrMsg();
        EXPECT_GT(qGray(c.Bitmap().pixel(359, 639)), 200) << bits;
        EXPECT_LT(qGray(c.Bitmap().pixel(351, 639)), 40) << bits;
    }
}

TEST_F(ConverterTest, RoundTripAtEveryDepthCarriesDrawingBack) {
    // A smooth YUV picture goes to the bitmap, a white square is drawn there, and the result comes
    // back into a YUV picture: the square is white, the rest close to the original.
    auto smooth = [](int p, int x, int y) { return p == 0 ? 40 + x + y : p == 1 ? 100 + x / 2 : 150 - y / 2; };
    TFramePtr original = MakeVideoFrame(64, 48, AV_PIX_FMT_YUV420P, smooth);
    const std::pair<int, int> tolerance[] = {{8, 40}, {15, 10}, {16, 10}, {24, 3}, {32, 3}};
    for (auto [bits, limit] : tolerance) {
        TFormatConverter c;
        c.SetBitsPixel(bits);
        ASSERT_TRUE(c.PictureToRGB(PictureOf(original.get()), AV_PIX_FMT_YUV420P, true, 48, 64)) << c.LastErrMsg();
        for (int y = 8; y < 24; ++y)
            for (int x = 8; x < 24; ++x) c.Bitmap().setPixel(x, y, bits == 8 ? 255 : qRgb(255, 255, 255));
        c.BitmapToRGB();
        TFramePtr back = MakeVideoFrame(64, 48, AV_PIX_FMT_YUV420P, [](int, int, int) { return 0; });
        TPicture dest = PictureOf(back.get());
        ASSERT_TRUE(c.RGBToPicture(dest, AV_PIX_FMT_YUV420P, 48, 64)) << c.LastErrMsg();
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 64; ++x) {
                const bool square = x >= 10 && x < 22 && y >= 10 && y < 22;  // away from the edges' filtering
                const bool near = x >= 6 && x < 26 && y >= 6 && y < 26;
                // 5-bit channels come back as 248 at most.
                if (square) {
                    ASSERT_NEAR(Sample(back.get(), 0, x, y), 235, bits == 15 || bits == 16 ? 8 : 2)
                        << bits << " bits at " << x << "," << y;
                } else if (!near) {
                    ASSERT_NEAR(Sample(back.get(), 0, x, y), Sample(original.get(), 0, x, y), limit)
                        << bits << " bits at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(ConverterTest, APictureUsedDirectlyIsChangedInPlace) {
    std::vector<uint8_t> pixels(48 * 8);  // 16 pixels of 3 bytes: rows already padded to 32 bits
    TPicture picture;
    picture.data[0] = pixels.data();
    picture.linesize[0] = 48;
    TFormatConverter c;
    ASSERT_TRUE(c.PictureToRGB(picture, AV_PIX_FMT_BGR24, true, 8, 16));
    ASSERT_EQ(c.RGBPictureRef()->data[0], pixels.data());
    EXPECT_EQ(c.DIB().Bits, pixels.data());
    c.Bitmap().setPixel(3, 2, qRgb(10, 20, 30));
    c.BitmapToRGB();
    EXPECT_EQ(pixels[2 * 48 + 3 * 3], 30);  // B, G, R in memory
    EXPECT_EQ(pixels[2 * 48 + 3 * 3 + 2], 10);
    EXPECT_TRUE(c.RGBToPicture(picture, AV_PIX_FMT_BGR24, 8, 16));
    EXPECT_EQ(pixels[2 * 48 + 3 * 3 + 2], 10);

    // Odd sizes are never used directly.
    ASSERT_TRUE(c.PictureToRGB(picture, AV_PIX_FMT_BGR24, true, 7, 16));
    EXPECT_NE(c.RGBPictureRef()->data[0], pixels.data());
}

TEST_F(ConverterTest, FailuresAreReportedAndNothingStaysConverted) {
    TFormatConverter c;
    EXPECT_THROW(c.RGBToBitmap(), std::logic_error);
    EXPECT_THROW(c.BitmapToRGB(), std::logic_error);
    TPicture none;
    EXPECT_THROW(c.RGBToPicture(none, AV_PIX_FMT_YUV420P, 8, 8), std::logic_error);

    TFramePtr picture = MakeVideoFrame(16, 8, AV_PIX_FMT_YUV420P, [](int, int, int) { return 0; });
    ASSERT_TRUE(c.PictureToRGB(PictureOf(picture.get()), AV_PIX_FMT_YUV420P, false, 8, 16));
    TPicture dest = PictureOf(picture.get());
    EXPECT_FALSE(c.RGBToPicture(dest, AV_PIX_FMT_VAAPI, 8, 16));  // a hardware format: no scaler
    EXPECT_EQ(c.LastErrMsg(), "Cannot initialize the fromRGB conversion context");

    EXPECT_FALSE(c.PictureToRGB(PictureOf(picture.get()), AV_PIX_FMT_VAAPI, true, 8, 16));
    EXPECT_EQ(c.LastErrMsg(), "Cannot initialize the toRGB conversion context");
    EXPECT_EQ(c.RGBPictureRef(), nullptr);
    EXPECT_THROW(c.RGBToBitmap(), std::logic_error);
}

TEST_F(ConverterTest, ChangingTheDepthForgetsTheConvertedPicture) {
    TFramePtr picture = MakeVideoFrame(16, 8, AV_PIX_FMT_YUV420P, [](int, int, int) { return 90; });
    TFormatConverter c;
    ASSERT_TRUE(c.PictureToRGB(PictureOf(picture.get()), AV_PIX_FMT_YUV420P, true, 8, 16));
    EXPECT_EQ(c.DIB().BitsPixel, 24);
    c.SetBitsPixel(32);
    EXPECT_EQ(c.RGBPictureRef(), nullptr);
    EXPECT_EQ(c.DIB().Bits, nullptr);
    EXPECT_EQ(c.Bitmap().format(), QImage::Format_ARGB32);
    EXPECT_EQ(c.Bitmap().size(), QSize(16, 8));
}

}  // namespace
