// Sources whose picture times vary (phones record at a variable frame rate) and how a conversion
// keeps them in sync with the sound. A container that stores each picture's own time (MP4, MOV,
// Matroska, WebM) keeps the source's picture times: the encoder ticks far finer than a frame, and
// a source faster than the format's rate loses pictures so that it stays near that rate. A container with a constant rate
// gets the format's rate, each output frame showing the picture shown at its time: a picture is
// repeated over a gap and one whose frames the next picture takes is dropped, so that the
// pictures never drift from the sound (whose samples follow their time stamps).
#pragma once

#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vidorra {

// Whether the stream's picture times vary: its real base rate and its average rate differ by more
// than 1 % (a field rate twice the picture rate is no variation).
bool VariableFrameRate(AVRational ARealRate, AVRational AAverageRate);
bool VariableFrameRate(const AVStream* AStream);
// Whether AFormat keeps each picture's own time (mp4, mov, matroska, webm).
bool KeepsPictureTimes(const AVOutputFormat* AFormat);
// The encoder's time base for kept picture times: the input stream's own when encoders take it
// (1/N with N up to 65535), else milliseconds.
AVRational PictureTimesBase(AVRational AInputTimeBase);

// One picture's place in the output: how many times it is encoded (0: dropped), and the output
// clock (sync_opts, in the encoder's time base) it is encoded at.
struct TPicturePlace {
    std::int64_t Count = 1;
    std::int64_t At = 0;
};
// Kept picture times: ATime is the picture's time in the encoder's time base, AClock the output
// clock after the last picture (its time + 1), ATicksPerFrame the encoder ticks of one frame of
// the format's rate. The first picture is always kept; a later one is dropped when it comes less
// than three quarters of a frame after the last one kept (so a faster source keeps at most 4/3 of
// the format's rate, and one at that rate keeps every picture, however its times jitter).
TPicturePlace KeptTimePlace(double ATime, std::int64_t AClock, int AFrameNumber, double ATicksPerFrame);
// A constant rate: each frame shows the picture shown at the frame's middle, so a picture is at
// most half a frame early or late. A picture is held until the next one comes (at ANextTime, in
// frames of the rate); it then fills the frames from the clock AClock (the next frame to encode)
// to the one before the next picture's first: how many (0: the next one replaces it).
std::int64_t ConstantRateCopies(double ANextTime, std::int64_t AClock);

}  // namespace vidorra
