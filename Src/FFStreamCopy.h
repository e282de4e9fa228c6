// What a conversion that copies a source's streams without encoding needs to know of the source:
// where a cut really falls (a copied picture stream can only start on a key picture), and what its
// picture and sound are (files joined without encoding must match in them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vidorra {

// The presentation time (microseconds from the file's start) of the last key picture of the first
// video stream shown at or before ATime; ATime itself when the file has no video stream. Nothing
// when the file does not open or no key picture comes before ATime (AError says why). The media
// libraries must be loaded.
std::optional<std::int64_t> KeyPictureAtOrBefore(const std::string& APath, std::int64_t ATime, std::string& AError);

// A source's first video and first audio stream as a join without encoding compares them.
struct TCopiedStreams {
    bool HasVideo = false;
    std::string VideoCodec;   // codec name
    int Width = 0, Height = 0;
    std::string PixelFormat;  // "yuv420p"; "" unknown
    bool HasAudio = false;
    std::string AudioCodec;
    std::string ChannelLayout;  // "stereo"
    int SampleRate = 0;
};
// Nothing when the file does not open (AError says why).
std::optional<TCopiedStreams> CopiedStreamsOf(const std::string& APath, std::string& AError);

// What differs between two sources' streams, as a person reads it ("picture size 1280x720, not
// 1920x1080; sound rate 44100 Hz, not 48000 Hz"); "" when they match. ABase is the first file's.
std::string StreamDifferences(const TCopiedStreams& ABase, const TCopiedStreams& AOther);

}  // namespace vidorra
