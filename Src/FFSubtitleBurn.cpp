/*
 * Keeps decoded bitmap subtitles as timed events and blends their palette images into planar YUV
 * pictures; it also builds the filter text for text subtitles. Add copies each subtitle's
 * rectangles into owned index and palette arrays and inserts the event by its start time. Draw
 * drops the events that have ended, then blends every event that has already started through
 * Blend. Blend scales each image from its canvas to the picture, converts its palette with
 * PaletteColour into the picture's matrix, range and depth, and mixes it in sample by sample on
 * each of the three planes. Events are erased for good once a picture's time passes their end.
 */
#include "FFSubtitleBurn.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstring>

#include "FFLoadEntryPoints.h"
#include "FFPtr.h"
#include "FFUtils.h"

namespace vidorra {

namespace {

// Components already scaled to the luma depth of the picture they are drawn into.
struct TYuva {
    int Component[3] = {0, 0, 0};  // Y, U, V at the picture's depth
    int Alpha = 0;                 // 0..255
};

// The colour of a palette entry (0xAARRGGBB) in the picture's colours: its matrix (BT.601, BT.709
// or BT.2020), its range and its depth.
TYuva PaletteColour(std::uint32_t AArgb, AVColorSpace ASpace, bool AFullRange, int ADepth) {
    double kr = 0.299;
    double kb = 0.114;
    if (ASpace == AVCOL_SPC_BT709) {
        kr = 0.2126;
        kb = 0.0722;
    } else if (ASpace == AVCOL_SPC_BT2020_NCL || ASpace == AVCOL_SPC_BT2020_CL) {
        kr = 0.2627;
        kb = 0.0593;
    }
    const double r = (AArgb >> 16) & 0xFF;
    const double g = (AArgb >> 8) & 0xFF;
    const double b = AArgb & 0xFF;
    const double y = kr * r + (1 - kr - kb) * g + kb * b;
    const double cb = (b - y) / (2 * (1 - kb));
    const double cr = (r - y) / (2 * (1 - kr));
    // Example: opaque white in limited 8-bit range: y = 255 gives 16 + 219 = 235, and cb = cr = 0
    // give 128; at 10 bits the scale of 4 turns these into 940 and 512.
    const double values[3] = {AFullRange ? y : 16 + y * 219 / 255, 128 + cb * (AFullRange ? 1.0 : 224.0 / 255),
                              128 + cr * (AFullRange ? 1.0 : 224.0 / 255)};
    TYuva colour;
    const double scale = static_cast<double>(1 << (ADepth - 8));
    // Each component is rounded and held within the depth's range: 0..255 at 8 bits and 0..1023 at
    // 10.
    for (int i = 0; i < 3; ++i)
        colour.Component[i] = std::clamp(static_cast<int>(std::lround(values[i] * scale)), 0, (256 << (ADepth - 8)) - 1);
    colour.Alpha = static_cast<int>(AArgb >> 24);
    return colour;
}

// Planar YUV of 8 to 16 bits in little-endian words, Y U V on planes 0 1 2.
bool PlanarYuv(const AVPixFmtDescriptor* ADesc) {
    // Formats with RGB, palette, hardware, bit-packed, big-endian or float samples are refused,
    // because Blend writes plain bytes or 16-bit words.
    const auto excluded = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_HWACCEL |
                          AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_BE | AV_PIX_FMT_FLAG_FLOAT;
    if (!ADesc || (ADesc->flags & excluded) || !(ADesc->flags & AV_PIX_FMT_FLAG_PLANAR) || ADesc->nb_components < 3)
        return false;
    for (int p = 0; p < 3; ++p) {
        const AVComponentDescriptor& c = ADesc->comp[p];
        // Each of the first three components must sit alone on its own plane at bit 0, with one
        // byte per sample up to 8 bits and two bytes above that.
        if (c.plane != p || c.shift != 0 || c.offset != 0 || c.depth < 8 || c.depth > 16 || c.step != (c.depth > 8 ? 2 : 1))
            return false;
    }
    return true;
}

AVColorSpace ColourSpaceOf(const AVFrame* AFrame) {
    if (AFrame->colorspace != AVCOL_SPC_UNSPECIFIED) return AFrame->colorspace;
    // With no colour space given, pictures 720 lines or taller are taken as BT.709; smaller ones
    // are taken as BT470BG, which PaletteColour treats with BT.601 coefficients.
    return AFrame->height >= 720 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
}

bool FullRange(const AVFrame* AFrame, const AVPixFmtDescriptor* ADesc) {
    // The yuvj formats are full range whatever the frame's range field says.
    return AFrame->color_range == AVCOL_RANGE_JPEG || std::strncmp(ADesc->name, "yuvj", 4) == 0;
}

std::string Escaped(const std::string& AText, const char* ASpecial) {
    char* escaped = nullptr;
    // If escaping fails, the text is used as it is; on success, the library's buffer is copied
    // into the returned string while owner holds it.
    if (av::av_escape(&escaped, AText.c_str(), ASpecial, AV_ESCAPE_MODE_BACKSLASH, 0) < 0 || !escaped) return AText;
    TAVMemoryPtr<char> owner(escaped);
    return escaped;
}

}  // namespace

void TSubtitleBurner::Add(const AVSubtitle& ASubtitle, std::int64_t APts, int ACanvasWidth, int ACanvasHeight) {
    TEvent event;
    // Subtitle display times are milliseconds from APts. Example: APts 5000000 us with start 200
    // and end 3200 gives 5200000 to 8200000 us.
    event.Start = APts + static_cast<std::int64_t>(ASubtitle.start_display_time) * 1000;
    // An end not after the start, or UINT32_MAX, leaves End at INT64_MAX, so the event lasts until
    // a later one trims it.
    if (ASubtitle.end_display_time > ASubtitle.start_display_time && ASubtitle.end_display_time != UINT32_MAX)
        event.End = APts + static_cast<std::int64_t>(ASubtitle.end_display_time) * 1000;
    event.CanvasWidth = ACanvasWidth;
    event.CanvasHeight = ACanvasHeight;
    // A new subtitle takes the place of the one shown before it.
    for (TEvent& earlier : FEvents)
        if (earlier.Start <= event.Start && earlier.End > event.Start) earlier.End = event.Start;
    // Earlier events have already been trimmed at this point; rectangles that are not bitmaps, are
    // empty, or lack index or palette data are skipped.
    for (unsigned i = 0; i < ASubtitle.num_rects; ++i) {
        const AVSubtitleRect* rect = ASubtitle.rects[i];
        if (!rect || rect->type != SUBTITLE_BITMAP || rect->w <= 0 || rect->h <= 0 || !rect->data[0] || !rect->data[1])
            continue;
        TImage image;
        image.X = rect->x;
        image.Y = rect->y;
        image.Width = rect->w;
        image.Height = rect->h;
        // Rows are copied without the padding of linesize, so Indices holds exactly Width x Height
        // bytes.
        image.Indices.resize(static_cast<std::size_t>(rect->w) * rect->h);
        for (int row = 0; row < rect->h; ++row)
            std::memcpy(image.Indices.data() + static_cast<std::size_t>(row) * rect->w,
                        rect->data[0] + static_cast<std::ptrdiff_t>(row) * rect->linesize[0], static_cast<std::size_t>(rect->w));
        // Only nb_colors entries are copied; the rest of the palette stays zero, and its alpha of
        // 0 makes any index beyond them transparent.
        const int colours = std::clamp(rect->nb_colors, 0, 256);
        std::memcpy(image.Palette.data(), rect->data[1], static_cast<std::size_t>(colours) * sizeof(std::uint32_t));
        event.Images.push_back(std::move(image));
    }
    if (event.Images.empty()) return;
    // upper_bound keeps FEvents sorted by Start and places an event after others with the same
    // start, in arrival order.
    const auto at = std::upper_bound(FEvents.begin(), FEvents.end(), event.Start,
                                     [](std::int64_t AStart, const TEvent& AEvent) { return AStart < AEvent.Start; });
    FEvents.insert(at, std::move(event));
}

bool TSubtitleBurner::Draw(AVFrame* AFrame) {
    if (!AFrame || AFrame->pts == AV_NOPTS_VALUE) return false;
    const std::int64_t pts = AFrame->pts;
    // Events that are over at this time are erased for good, so a later picture with an earlier
    // time no longer sees them.
    FEvents.erase(std::remove_if(FEvents.begin(), FEvents.end(), [pts](const TEvent& AEvent) { return AEvent.End <= pts; }),
                  FEvents.end());
    bool writable = false;
    bool drawn = false;
    for (const TEvent& event : FEvents) {
        // FEvents is sorted by start, so the first event still to come ends the loop.
        if (event.Start > pts) break;
        // The format check and the copy-on-write happen only once an event is due, so pictures
        // with nothing shown are left untouched.
        if (!writable) {
            const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(AFrame->format));
            if (!PlanarYuv(desc)) {
                // The warning text is set only once: FWarned stays true after TakeWarning empties
                // FWarning, so the text is not set again.
                if (!FWarned)
                    FWarning = std::string("subtitles cannot be drawn into pictures of the pixel format ") +
                               (desc ? desc->name : "unknown");
                FWarned = true;
                return false;
            }
            if (av::av_frame_make_writable(AFrame) < 0) return false;
            writable = true;
        }
        // Blend is called first so that the || does not skip it once something has been drawn.
        drawn = Blend(event, AFrame) || drawn;
    }
    return drawn;
}

std::string TSubtitleBurner::TakeWarning() {
    std::string warning;
    warning.swap(FWarning);
    return warning;
}

bool TSubtitleBurner::Blend(const TEvent& AEvent, AVFrame* AFrame) {
    const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(AFrame->format));
    const int width = AFrame->width;
    const int height = AFrame->height;
    // A canvas size of 0 means the rectangle coordinates are already in the picture's own pixels.
    const std::int64_t canvasWidth = AEvent.CanvasWidth > 0 ? AEvent.CanvasWidth : width;
    const std::int64_t canvasHeight = AEvent.CanvasHeight > 0 ? AEvent.CanvasHeight : height;
    const AVColorSpace space = ColourSpaceOf(AFrame);
    const bool full = FullRange(AFrame, desc);
    bool drawn = false;
    for (const TImage& image : AEvent.Images) {
        // The rectangle on the picture, its pixels picked from the nearest pixel of the subtitle.
        const int x0 = static_cast<int>(std::clamp<std::int64_t>(image.X * width / canvasWidth, 0, width));
        // Example: canvas 720 wide, picture 1920 wide, image X 100 and Width 200: x0 = 100 * 1920
        // / 720 = 266 and x1 = 300 * 1920 / 720 = 800; the 64-bit products keep large sizes from
        // overflowing.
        const int x1 = static_cast<int>(std::clamp<std::int64_t>((image.X + image.Width) * width / canvasWidth, 0, width));
        const int y0 = static_cast<int>(std::clamp<std::int64_t>(image.Y * height / canvasHeight, 0, height));
        const int y1 = static_cast<int>(std::clamp<std::int64_t>((image.Y + image.Height) * height / canvasHeight, 0, height));
        if (x0 >= x1 || y0 >= y1) continue;
        std::array<TYuva, 256> colours;
        // All 256 palette entries are converted once per image, at luma depth, before the pixel
        // loops.
        for (int i = 0; i < 256; ++i) colours[i] = PaletteColour(image.Palette[i], space, full, desc->comp[0].depth);
        for (int p = 0; p < 3; ++p) {
            const int shiftX = p ? desc->log2_chroma_w : 0;
            const int shiftY = p ? desc->log2_chroma_h : 0;
            const int depth = desc->comp[p].depth;
            const int wide = depth > 8;
            const int scale = depth - desc->comp[0].depth;  // chroma deeper or shallower than luma
            // Walks the plane samples that cover luma rows y0..y1-1, with the end rounded up for
            // subsampled chroma. Example for 4:2:0 with y0 101 and y1 200: py runs 50..99, and
            // lumaY for py 50 is clamped from 100 up to 101.
            for (int py = y0 >> shiftY; py < ((y1 + (1 << shiftY) - 1) >> shiftY); ++py) {
                const int lumaY = std::clamp(py << shiftY, y0, y1 - 1);
                // The picture row maps back to a canvas row by truncation, then to a row of the
                // image, clamped in case rounding steps past its edge.
                const int row = std::clamp(static_cast<int>(lumaY * canvasHeight / height) - image.Y, 0, image.Height - 1);
                std::uint8_t* line = AFrame->data[p] + static_cast<std::ptrdiff_t>(py) * AFrame->linesize[p];
                for (int px = x0 >> shiftX; px < ((x1 + (1 << shiftX) - 1) >> shiftX); ++px) {
                    const int lumaX = std::clamp(px << shiftX, x0, x1 - 1);
                    const int column =
                        std::clamp(static_cast<int>(lumaX * canvasWidth / width) - image.X, 0, image.Width - 1);
                    const TYuva& colour = colours[image.Indices[static_cast<std::size_t>(row) * image.Width + column]];
                    if (colour.Alpha == 0) continue;
                    int value = colour.Component[p];
                    // Colours come at luma depth, so a chroma plane of another depth shifts them
                    // to its own depth.
                    value = scale >= 0 ? value << scale : value >> -scale;
                    const int a = colour.Alpha;
                    // Alpha blend with rounding: new = (value * a + old * (255 - a) + 127) / 255.
                    // Example: a 128, value 235, old 16 gives (30080 + 2032 + 127) / 255 = 126.
                    if (wide) {
                        auto* sample = reinterpret_cast<std::uint16_t*>(line) + px;
                        *sample = static_cast<std::uint16_t>((value * a + *sample * (255 - a) + 127) / 255);
                    } else {
                        std::uint8_t* sample = line + px;
                        *sample = static_cast<std::uint8_t>((value * a + *sample * (255 - a) + 127) / 255);
                    }
                    drawn = true;
                }
            }
        }
    }
    return drawn;
}

std::string SubtitlesFilterText(const std::string& AFileName, int AOrdinal, std::int64_t AShift,
                                const std::string& ACharacterSet) {
    // The name is an option value (quotes, backslashes and the option separator escaped), the
    // filter a part of a filter description (quotes, backslashes and the graph's separators).
    std::string filter = "subtitles=filename=" + Escaped(AFileName, "':") + ":si=" + std::to_string(AOrdinal);
    if (!ACharacterSet.empty()) filter += ":charenc=" + Escaped(ACharacterSet, "':");
    const std::string text = Escaped(filter, "'[],;");
    if (AShift == 0) return text;
    // Example: AShift 2000000 gives setpts=PTS+2000000, then the filter, then setpts=PTS-2000000,
    // so the filters after it get the original stamps back.
    return FormatText("setpts=PTS%+" PRId64 ",", AShift) + text + FormatText(",setpts=PTS%+" PRId64, -AShift);
}

}  // namespace vidorra
