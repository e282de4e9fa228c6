// Which streams of an input a conversion takes, how a video stream's pictures are turned to be
// shown upright, and whether the first look at a file found every stream's parameters. One rule
// for the task engine's stream mapping, the probe that sizes a job, and the players, so that the
// stream converted, the stream described and the size the bars are computed from are the same.
#pragma once

#include <cstdint>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vidorra {

// How a stored picture is turned for display: a quarter-turn rotation clockwise, then, when
// Mirrored, a mirror from left to right. Read from the stream's display matrix, or from the older
// "rotate" tag (degrees clockwise).
struct TPictureOrientation {
    int Rotation = 0;       // 0, 90, 180 or 270 degrees clockwise
    bool Mirrored = false;

    bool Upright() const { return Rotation == 0 && !Mirrored; }
    bool SwapsSides() const { return Rotation == 90 || Rotation == 270; }
    // The filters that show a stored picture upright, in the filter library's syntax
    // ("transpose=clock", "hflip,vflip", ...); empty for an upright picture.
    std::string Filters() const;
    bool operator==(const TPictureOrientation&) const = default;
};

// The orientation a display matrix describes (the libraries' 3x3 matrix of 16.16 and 2.30 fixed
// point numbers); turns that are not quarter turns are taken to the nearest quarter turn.
TPictureOrientation OrientationOfMatrix(const std::int32_t AMatrix[9]);
// The orientation of a "rotate" tag's text (degrees clockwise); upright for no text or another value.
TPictureOrientation OrientationOfRotateTag(const char* AText);
// The stream's orientation: its display matrix, else its "rotate" tag.
TPictureOrientation PictureOrientation(const AVStream* AStream);

// The size AStream's pictures are shown at: the stored size, with the sides swapped when the
// orientation turns the picture a quarter.
void DisplayedSize(const AVStream* AStream, int& AWidth, int& AHeight);

// Whether AStream may be the video of a conversion of AContext: a video stream the library does
// not discard; a cover picture (an attached picture) only when the file has no other video and no
// sound, since a file with sound is converted for its sound.
bool IsConversionVideo(const AVFormatContext* AContext, const AVStream* AStream);
// The video stream a conversion of AContext takes: among the IsConversionVideo streams the one
// with the most frames, the first of equals (the engine maps the same one); -1 when none.
int ConversionVideoStream(const AVFormatContext* AContext);

// True when a stream the conversion or the probe would use lacks the parameters the first look
// should have found (a video without a picture size, an audio stream without a sample rate or
// channels) while the libraries can decode it: the file is then to be looked at for longer.
bool StreamParametersMissing(const AVFormatContext* AContext);
// The limits of that longer look (the libraries' "probesize" in bytes and "analyzeduration" in
// microseconds).
inline constexpr std::int64_t LongProbeSize = 100'000'000;
inline constexpr std::int64_t LongAnalyzeDuration = 60'000'000;

}  // namespace vidorra
