// TFormatConverter: pictures of the media libraries to and from the toolkit's bitmaps (QImage),
// for the encoder's video hooks and previews and the players' snapshots.
//
//   TFormatConverter c;                 // 24 bits per pixel (QImage::Format_BGR888)
//   c.PictureToRGB(picture, AV_PIX_FMT_YUV420P, true, height, width);   // -> c.Bitmap()
//   ... draw on c.Bitmap() ...
//   c.BitmapToRGB(); c.RGBToPicture(picture, AV_PIX_FMT_YUV420P, height, width);
//
// A converter belongs to one thread at a time.
#pragma once

#include <QImage>

#include <cstdint>
#include <string>

#include "FFPicture.h"
#include "FFPtr.h"

namespace vidorra {

// The bitmap depths; 15 and 16 bits both have 16 bits per pixel.
enum class TBMPPixelFormat { pf8bit, pf15bit, pf16bit, pf24bit, pf32bit };

// Description of the RGB picture last converted (type 0, planes 1).
struct TDIB {
    int Type = 0;
    int Width = 0;
    int Height = 0;
    int WidthBytes = 0;
    int Planes = 1;
    int BitsPixel = 0;
    std::uint8_t* Bits = nullptr;
};

class TFormatConverter {
public:
    TFormatConverter();
    ~TFormatConverter();
    TFormatConverter(const TFormatConverter&) = delete;
    TFormatConverter& operator=(const TFormatConverter&) = delete;

    // Changing the depth forgets the converted picture and converts the bitmap's pixel format.
    TBMPPixelFormat BMPPixFmt() const { return FBMPPixFmt; }
    void SetBMPPixFmt(TBMPPixelFormat AValue);
    int BitsPixel() const { return FBitsPixel; }
    // 8, 15, 16, 24 or 32; anything else throws std::invalid_argument "Invalid BitsPixel %d".
    void SetBitsPixel(int AValue);
    // The library's pixel format with the bitmap's memory layout.
    AVPixelFormat RGBPixFmt() const { return FRGBPixFmt; }

    QImage& Bitmap() { return FBitmap; }
    const TDIB& DIB() const { return FDIB; }
    // The picture over the converter's own RGB buffer.
    const TPicture& RGBPicture() const { return FRGBPicture; }
    // The picture last converted: RGBPicture, or the caller's picture when it was already in the
    // bitmap's layout; nullptr before the first conversion and after a failed one.
    const TPicture* RGBPictureRef() const { return FHasRGBRef ? &FRGBRef : nullptr; }
    const std::string& LastErrMsg() const { return FLastErrMsg; }

    // Converts APicture (APixFmt, AWidth x AHeight) to RGB; with AToBitmap also into Bitmap().
    // False with LastErrMsg when no conversion is possible.
    bool PictureToRGB(const TPicture& APicture, AVPixelFormat APixFmt, bool AToBitmap, int AHeight, int AWidth);
    // Copies the converted picture into Bitmap(), and back. Both throw std::logic_error before a
    // picture was converted.
    void RGBToBitmap();
    void BitmapToRGB();
    // Converts the RGB picture into ADest (ADestPixFmt, AWidth x AHeight). False with LastErrMsg
    // when impossible; throws std::logic_error before a picture was converted.
    bool RGBToPicture(TPicture& ADest, AVPixelFormat ADestPixFmt, int AHeight, int AWidth);

private:
    void ForgetPicture();
    void RequireConverted(const char* AWhat) const;
    void CopyRows(bool AToBitmap);

    TBMPPixelFormat FBMPPixFmt = TBMPPixelFormat::pf24bit;
    int FBitsPixel = 24;
    AVPixelFormat FRGBPixFmt = AV_PIX_FMT_BGR24;
    QImage FBitmap;
    TDIB FDIB;
    TAVMemoryPtr<std::uint8_t> FBuffer;
    std::size_t FBufferSize = 0;
    TPicture FRGBPicture;
    TPicture FRGBRef;
    bool FHasRGBRef = false;
    int FRefWidth = 0;
    int FRefHeight = 0;
    TSwsContextPtr FToRGB;
    TSwsContextPtr FFromRGB;
    std::string FLastErrMsg;
};

}  // namespace vidorra
