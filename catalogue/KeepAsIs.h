// Formats that keep the picture and the sound as they are (the profile "Keep as is"): the streams
// are copied into another container, cut at key pictures or joined, never encoded. Whatever needs
// encoding (cropping, picture adjustment, a frame size or rate, a size to fit, even loudness) is
// refused with such a format, with the reason the windows show as a hint and vidorra-cli prints.
#pragma once

#include <cstdint>
#include <string>

namespace vidorra {

struct TFormat;

// The codec name of a stream copied as it is (the engine's "copy").
inline constexpr const char* CopyCodecName = "copy";

// The format copies its picture (and its sound where the container holds it).
bool KeepsAsIs(const TFormat& AFormat);

// An edit of a job that needs its picture or its sound encoded.
enum class TEncodingEdit {
    eeCropAndAdjust,
    eeCrop,
    eeAdjust,
    eeFrameSize,
    eeFrameRate,
    eeFitSize,
    eeLoudness,
    eeBurnSubtitle
};

// Why AEdit cannot be used with AFormat ("Cropping needs encoding: "Same as source (MKV)" keeps the
// picture and the sound as they are. Choose another format to crop."); "" when it can.
std::string EncodingNeededText(const TFormat& AFormat, TEncodingEdit AEdit);

// A time as the cut notes give it: "00:01:02.35" (hours, minutes, seconds and hundredths; the
// hundredths cut, not rounded, so that the key picture is never shown later than it is).
std::string CutTimeText(std::int64_t ATime);
// Where a cut without encoding falls: "starts at the key frame 00:01:02.35".
std::string KeyPictureNote(std::int64_t AKeyTime);
// The events log's line when a job's cut starts before its chosen start: ""a.mkv" starts at the
// key frame 00:01:02.35, before its chosen start 00:01:03.00 (a cut without encoding starts on a
// key frame)".
std::string KeyPictureCutNote(const std::string& AName, std::int64_t AChosen, std::int64_t AKeyTime);

}  // namespace vidorra
