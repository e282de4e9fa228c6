// Bitmap subtitles (DVD, Blu-ray, DVB) drawn into decoded pictures. The task decodes the
// subtitle stream beside the pictures and hands every decoded subtitle over with the time it
// starts; each picture inside a subtitle's time gets the subtitle's rectangles blended in before
// the picture enters the video filters, in the subtitle's own coordinates (scaled to the picture
// when the subtitle's canvas has another size). Text subtitles are drawn by the filter library's
// "subtitles" filter instead (SubtitlesFilterText).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

namespace vidorra {

class TSubtitleBurner {
public:
    // Keeps what ASubtitle shows, from APts + its start to APts + its end (microseconds). A
    // subtitle without an end lasts until the next one; the next one also ends an earlier one that
    // would still be shown, and one without rectangles only ends it. ACanvasWidth/Height: the
    // size the rectangles' coordinates refer to (0: the picture's).
    void Add(const AVSubtitle& ASubtitle, std::int64_t APts, int ACanvasWidth, int ACanvasHeight);

    // Blends what is shown at AFrame->pts (microseconds) into AFrame, which is made writable
    // first. True when something was drawn. A picture whose pixel format is not planar YUV is left
    // as it is (TakeWarning() says so once).
    bool Draw(AVFrame* AFrame);

    // Subtitles kept and not yet over at the last picture drawn.
    std::size_t Pending() const { return FEvents.size(); }
    // The first time a picture could not be drawn into: why (then empty again).
    std::string TakeWarning();

private:
    struct TImage {
        int X = 0;
        int Y = 0;
        int Width = 0;
        int Height = 0;
        std::vector<std::uint8_t> Indices;   // Width x Height palette indices
        std::array<std::uint32_t, 256> Palette{};  // 0xAARRGGBB
    };
    struct TEvent {
        std::int64_t Start = 0;
        std::int64_t End = INT64_MAX;  // microseconds; INT64_MAX until the next subtitle
        int CanvasWidth = 0;
        int CanvasHeight = 0;
        std::vector<TImage> Images;
    };

    bool Blend(const TEvent& AEvent, AVFrame* AFrame);

    std::deque<TEvent> FEvents;  // in the order they start
    std::string FWarning;
    bool FWarned = false;
};

// The filter text that draws text subtitle track AOrdinal (from 0 among the file's subtitle
// tracks) of AFileName into the pictures: the library's "subtitles" filter with the name escaped
// for the filter syntax. The pictures' time stamps run AShift microseconds behind the file's own
// (the task's pictures start near 0): the filter sees them moved by AShift. ACharacterSet: the
// file's character set when it is not UTF-8.
std::string SubtitlesFilterText(const std::string& AFileName, int AOrdinal, std::int64_t AShift,
                                const std::string& ACharacterSet = "");

}  // namespace vidorra
