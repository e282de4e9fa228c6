// The texts of the file information window without the window: the source's name and length,
// and the resolution, bit rate and frame rate of its video and the sample rate, channels and bit
// rate of its audio, from the probe. Fields are never cleared: a field the file does not set keeps
// the text of the previous file.
#pragma once

#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace vidorra {

class TActionHistory;
class TCustomDecoder;
class TErrorReporter;

struct TFileInfoTexts {
    std::string FileName;
    std::string MediaLength;
    std::string Resolution;
    std::string VideoBitRate;
    std::string FrameRate;
    std::string SampleRate;
    std::string Channels;
    std::string AudioBitRate;
    // Every audio and subtitle track, one line each ("audio 1: eng, aac, 2 channels, default");
    // unlike the fields above, replaced for every file.
    std::vector<std::string> Tracks;
};

// ABitRate div 1000 + " Kb", or "is not preseted" for 0 and less.
std::string BitRateText(int ABitRate);
// The rate to the nearest integer (halves to the even neighbour) + " fps"; empty when the rate is
// unknown (a denominator or numerator of 0 or less).
std::string FrameRateText(AVRational AFrameRate);

// The name and length ("%.2d:%.2d:%.2d", "00:00:00" without a duration) of the file ADecoder has open.
void FillFileTexts(TFileInfoTexts& ATexts, const std::string& ASource, TCustomDecoder& ADecoder);
// Every stream in order: a video stream fills the three video fields, an audio stream the three
// audio fields; with several of one kind the last one wins. Raises when the decoder fails.
void FillStreamTexts(TFileInfoTexts& ATexts, TCustomDecoder& ADecoder);
// The lines of every audio and subtitle track of the file ADecoder has open.
void FillTrackTexts(TFileInfoTexts& ATexts, TCustomDecoder& ADecoder);

// The probing step of the window's command. ADecoder opens ASource; when it cannot, the history gets
// an empty line, "File load error: " + the decoder's text and an empty line, the failure is
// reported ("The information for this media is unavailable." + the decoder's text, marked
// CLM_ProbeLoadFile) and false is answered: the window is not shown. Otherwise the texts and the
// track lines are filled (a failure there is reported as "Error writing file info", CLM_WriteFileInfo, keeping what
// was filled), the file is closed again and true is answered.
bool ProbeFileInformation(const std::string& ASource, TCustomDecoder& ADecoder, TFileInfoTexts& ATexts,
                          TActionHistory& AHistory, TErrorReporter& AReporter);

}  // namespace vidorra
