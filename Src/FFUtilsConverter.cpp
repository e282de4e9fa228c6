/*
 * Converts decoded pictures of any pixel format into an RGB layout that matches a QImage bitmap of
 * the chosen depth, and converts them back. The Depths table ties each bitmap depth to its bits
 * per pixel, library pixel format and QImage format, and SetBMPPixFmt picks one of its rows.
 * PictureToRGB fills the RGB picture and records it in FRGBRef and FDIB. That picture is either
 * the caller's own, when it is already in that layout, or the converter's buffer filled by a
 * cached scaler. RGBToBitmap, BitmapToRGB and RGBToPicture work only on that recorded picture and
 * throw until one exists.
 */
#include "FFUtilsConverter.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace vidorra {

namespace {

struct TDepth {
    TBMPPixelFormat BMPPixFmt;
    int BitsPixel;
    AVPixelFormat PixFmt;  // the library format with the same memory layout as the QImage format
    QImage::Format Format;
};

// QImage keeps 16-bit pixels as native (little-endian) words with red in the high bits and
// 32-bit ones as 0xAARRGGBB words, i.e. bytes B, G, R, A.
const TDepth Depths[] = {
    {TBMPPixelFormat::pf8bit, 8, AV_PIX_FMT_BGR8, QImage::Format_Indexed8},
    {TBMPPixelFormat::pf15bit, 16, AV_PIX_FMT_RGB555LE, QImage::Format_RGB555},
    {TBMPPixelFormat::pf16bit, 16, AV_PIX_FMT_RGB565LE, QImage::Format_RGB16},
    {TBMPPixelFormat::pf24bit, 24, AV_PIX_FMT_BGR24, QImage::Format_BGR888},
    {TBMPPixelFormat::pf32bit, 32, AV_PIX_FMT_BGRA, QImage::Format_ARGB32},
};

// Every TBMPPixelFormat value has a row in Depths, so the search always finds one and the
// dereference never reaches the end.
const TDepth& DepthOf(TBMPPixelFormat AFormat) {
    return *std::find_if(std::begin(Depths), std::end(Depths), [&](const TDepth& d) { return d.BMPPixFmt == AFormat; });
}

// The 3:3:2 palette of 8-bit bitmaps: index bits bbgggrrr, as the library's BGR8 packs them.
QList<QRgb> Palette332() {
    QList<QRgb> colors;
    // Each channel's bits are scaled to 0..255 with integer division: index 5 (red bits 101) gives
    // red 5*255/7 = 182 with green and blue 0, and index 255 gives white.
    for (int i = 0; i < 256; ++i) colors.append(qRgb((i & 7) * 255 / 7, ((i >> 3) & 7) * 255 / 7, (i >> 6) * 255 / 3));
    return colors;
}

QImage MakeBitmap(int AWidth, int AHeight, QImage::Format AFormat) {
    QImage image(AWidth, AHeight, AFormat);
    // An indexed bitmap needs a color table; the 3:3:2 palette makes the byte values of the
    // library's BGR8 format show as their colors.
    if (AFormat == QImage::Format_Indexed8) image.setColorTable(Palette332());
    return image;
}

}  // namespace

// Starts as an empty 0x0 bitmap at the default 24-bit depth; PictureToRGB gives it its real size.
TFormatConverter::TFormatConverter() { FBitmap = MakeBitmap(0, 0, DepthOf(FBMPPixFmt).Format); }

TFormatConverter::~TFormatConverter() = default;

void TFormatConverter::SetBitsPixel(int AValue) {
    switch (AValue) {
        case 8: SetBMPPixFmt(TBMPPixelFormat::pf8bit); break;
        case 15: SetBMPPixFmt(TBMPPixelFormat::pf15bit); break;
        case 16: SetBMPPixFmt(TBMPPixelFormat::pf16bit); break;
        case 24: SetBMPPixFmt(TBMPPixelFormat::pf24bit); break;
        case 32: SetBMPPixFmt(TBMPPixelFormat::pf32bit); break;
        default: throw std::invalid_argument("Invalid BitsPixel " + std::to_string(AValue));
    }
}

void TFormatConverter::SetBMPPixFmt(TBMPPixelFormat AValue) {
    const TDepth& depth = DepthOf(AValue);
    FBMPPixFmt = AValue;
    FBitsPixel = depth.BitsPixel;
    FRGBPixFmt = depth.PixFmt;
    // The DIB and RGB pictures describe rows in the old layout, so they are dropped, and
    // PictureToRGB must run again before RGBToBitmap, BitmapToRGB or RGBToPicture.
    ForgetPicture();
    // convertToFormat keeps the bitmap's size and pixels; conversion to 8 bits uses the same 3:3:2
    // palette, so colors map to the indexes that BGR8 uses.
    if (FBitmap.format() != depth.Format) {
        FBitmap = depth.Format == QImage::Format_Indexed8 ? FBitmap.convertToFormat(depth.Format, Palette332())
                                                          : FBitmap.convertToFormat(depth.Format);
    }
}

void TFormatConverter::ForgetPicture() {
    FDIB = TDIB{};
    FRGBPicture = TPicture{};
    FRGBRef = TPicture{};
    FHasRGBRef = false;
}

void TFormatConverter::RequireConverted(const char* AWhat) const {
    if (!FHasRGBRef) throw std::logic_error(std::string("Assertion failed (") + AWhat + "): no converted picture");
}

bool TFormatConverter::PictureToRGB(const TPicture& APicture, AVPixelFormat APixFmt, bool AToBitmap, int AHeight,
                                    int AWidth) {
    const QImage::Format format = DepthOf(FBMPPixFmt).Format;
    // A bitmap of another size or depth is replaced by a new one, which loses anything drawn on
    // it; a bitmap of the same size and depth is reused.
    if (FBitmap.width() != AWidth || FBitmap.height() != AHeight || FBitmap.format() != format)
        FBitmap = MakeBitmap(AWidth, AHeight, format);
    // Cleared first, so every failure return below leaves RGBPictureRef() null.
    FHasRGBRef = false;

    // The caller's picture can stand in for the RGB picture only when it has the bitmap's pixel
    // format, both sizes are even, and its row length equals the bitmap's bytesPerLine, so rows
    // copy straight across.
    const bool direct = APixFmt == FRGBPixFmt && AWidth % 2 == 0 && AHeight % 2 == 0 &&
                        APicture.linesize[0] == FBitmap.bytesPerLine();
    if (direct) {
        // No copy is made: FRGBRef points at the caller's planes, which must stay valid while the
        // later calls use them, and BitmapToRGB then writes into the caller's picture.
        FRGBRef = APicture;
    } else {
        // Rows padded to 32 bits, as the bitmap's.
        const int size = av::av_image_get_buffer_size(FRGBPixFmt, AWidth, AHeight, 4);
        // A negative size is the library's error for an impossible size or format. For example, 24
        // bits at 362 pixels wide gives rows of 1086 bytes, padded to 1088.
        if (size < 0) {
            FLastErrMsg = "Cannot initialize the toRGB conversion context";
            return false;
        }
        // The scaler's vector code writes a few bytes past the last row when the row is not a whole
        // number of its vectors (a 360 pixels wide picture): room for that after the picture.
        constexpr int ScalerOverrun = 64;
        // The buffer only grows, so a smaller picture reuses it; FBufferSize records the usable
        // size without the overrun room.
        if (static_cast<std::size_t>(size) > FBufferSize) {
            FBuffer.reset(static_cast<std::uint8_t*>(av::av_malloc(size + ScalerOverrun)));
            FBufferSize = FBuffer ? size : 0;
            if (!FBuffer) {
                FLastErrMsg = "Cannot allocate the RGB picture";
                return false;
            }
        }
        // Reset so that no plane pointer from an earlier picture survives; av_image_fill_arrays
        // then points data and linesize into FBuffer.
        FRGBPicture = TPicture{};
        av::av_image_fill_arrays(FRGBPicture.data, FRGBPicture.linesize, FBuffer.get(), FRGBPixFmt, AWidth, AHeight, 4);
        // The old context is handed to sws_getCachedContext, and whatever it returns, a reused
        // context, a new one or nullptr, is owned again by FToRGB.
        FToRGB.reset(av::sws_getCachedContext(FToRGB.release(), AWidth, AHeight, APixFmt, AWidth, AHeight, FRGBPixFmt,
                                              SWS_BICUBIC, nullptr, nullptr, nullptr));
        if (!FToRGB) {
            FLastErrMsg = "Cannot initialize the toRGB conversion context";
            return false;
        }
        // Width and height are the same in and out, so only the pixel format changes, with bicubic
        // filtering.
        av::sws_scale(FToRGB.get(), APicture.data, APicture.linesize, 0, AHeight, FRGBPicture.data,
                      FRGBPicture.linesize);
        FRGBRef = FRGBPicture;
    }
    FHasRGBRef = true;
    FRefWidth = AWidth;
    FRefHeight = AHeight;
    FDIB = TDIB{0, AWidth, AHeight, FRGBRef.linesize[0], 1, FBitsPixel, FRGBRef.data[0]};
    if (AToBitmap) RGBToBitmap();
    return true;
}

void TFormatConverter::CopyRows(bool AToBitmap) {
    // Only the overlap is copied: a 100-pixel 15-bit picture gives 100*16/8 = 200 bytes per row,
    // or fewer if the bitmap's rows are shorter.
    const int rows = std::min(FRefHeight, FBitmap.height());
    const std::size_t bytes = std::min<std::size_t>(static_cast<std::size_t>(FRefWidth) * FBitsPixel / 8,
                                                    static_cast<std::size_t>(FBitmap.bytesPerLine()));
    for (int y = 0; y < rows; ++y) {
        std::uint8_t* picture = FRGBRef.data[0] + static_cast<std::ptrdiff_t>(y) * FRGBRef.linesize[0];
        // True copies the picture's rows into the bitmap; false copies the bitmap's rows back into
        // the recorded picture, which may be the caller's own.
        if (AToBitmap)
            std::memcpy(FBitmap.scanLine(y), picture, bytes);
        else
            std::memcpy(picture, FBitmap.constScanLine(y), bytes);
    }
}

void TFormatConverter::RGBToBitmap() {
    RequireConverted("RGBToBitmap");
    CopyRows(true);
}

void TFormatConverter::BitmapToRGB() {
    RequireConverted("BitmapToRGB");
    CopyRows(false);
}

bool TFormatConverter::RGBToPicture(TPicture& ADest, AVPixelFormat ADestPixFmt, int AHeight, int AWidth) {
    RequireConverted("RGBToPicture");
    // A picture used directly already holds the result.
    if (ADestPixFmt == FRGBPixFmt && ADest.data[0] == FRGBRef.data[0]) return true;
    // Uses AWidth and AHeight as given, not the sizes recorded by PictureToRGB; the cached context
    // is kept for the next call.
    FFromRGB.reset(av::sws_getCachedContext(FFromRGB.release(), AWidth, AHeight, FRGBPixFmt, AWidth, AHeight, ADestPixFmt,
                                            SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!FFromRGB) {
        FLastErrMsg = "Cannot initialize the fromRGB conversion context";
        return false;
    }
    av::sws_scale(FFromRGB.get(), FRGBRef.data, FRGBRef.linesize, 0, AHeight, ADest.data, ADest.linesize);
    return true;
}

}  // namespace vidorra
