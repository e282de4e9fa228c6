/*
 * Probes one source file through the decoder and turns what it reports into the window's display
 * texts. ProbeFileInformation loads the file, logs and reports a load failure, then fills name and
 * length, track lines and stream properties in that order before closing the file; the Fill
 * functions and text helpers do the formatting.
 */
#include "FileInformation.h"

#include <cmath>
#include <exception>

#include "ActionHistory.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"
#include "FFDecode.h"
#include "FFUtils.h"
#include "FFUtilsTracks.h"

namespace vidorra {

std::string BitRateText(int ABitRate) {
    // Integer division truncates: 128500 gives "128 Kb", 999 gives "0 Kb"; zero or negative gives
    // the fixed not-set text.
    return ABitRate <= 0 ? "is not preseted" : std::to_string(ABitRate / 1000) + " Kb";
}

std::string FrameRateText(AVRational AFrameRate) {
    // 30000/1001 is about 29.97 and gives "30 fps"; 25/2 is 12.5 and rounds to even, giving "12
    // fps".
    if (AFrameRate.num <= 0 || AFrameRate.den <= 0) return {};
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const double rate = std::nearbyint(static_cast<double>(AFrameRate.num) / AFrameRate.den);
    return std::to_string(static_cast<long long>(rate)) + " fps";
}

void FillFileTexts(TFileInfoTexts& ATexts, const std::string& ASource, TCustomDecoder& ADecoder) {
    const std::size_t slash = ASource.rfind('/');
    // Keeps only the text after the last '/': "/media/a.mkv" gives "a.mkv"; a source without '/'
    // is used whole.
    ATexts.FileName = slash == std::string::npos ? ASource : ASource.substr(slash + 1);
    ATexts.MediaLength = PlayTimeText(ADecoder.FileStreamInfo().Duration);
}

void FillStreamTexts(TFileInfoTexts& ATexts, TCustomDecoder& ADecoder) {
    for (int i = 0; i < ADecoder.StreamCount(); ++i) {
        if (ADecoder.IsVideoStream(i)) {
            const TVideoStreamInfo video = ADecoder.VideoStreamInfo(i);
            ATexts.Resolution = std::to_string(video.Width) + "x" + std::to_string(video.Height);
            ATexts.VideoBitRate = BitRateText(video.BitRate);
            // The frame rate is only overwritten when known, so an unknown rate keeps the earlier
            // text.
            if (std::string rate = FrameRateText(video.FrameRate); !rate.empty()) ATexts.FrameRate = rate;
        } else if (ADecoder.IsAudioStream(i)) {
            const TAudioStreamInfo audio = ADecoder.AudioStreamInfo(i);
            ATexts.SampleRate = std::to_string(audio.SampleRate) + " Hz";
            ATexts.Channels = std::to_string(audio.Channels) + " channel";
            ATexts.AudioBitRate = BitRateText(audio.BitRate);
        }
    }
}

void FillTrackTexts(TFileInfoTexts& ATexts, TCustomDecoder& ADecoder) {
    // Cleared first, so the track lines are the only field replaced for each file.
    ATexts.Tracks.clear();
    for (const TSourceTrack& track : SourceTracks(ADecoder.FileHandle())) ATexts.Tracks.push_back(TrackDescription(track));
}

bool ProbeFileInformation(const std::string& ASource, TCustomDecoder& ADecoder, TFileInfoTexts& ATexts,
                          TActionHistory& AHistory, TErrorReporter& AReporter) {
    bool loaded = false;
    std::string error;
    try {
        loaded = ADecoder.LoadFile(ASource);
        if (!loaded) error = ADecoder.LastErrMsg();
    } catch (const std::exception& e) {  // the decoder's libraries are missing
        error = e.what();
    }
    if (!loaded) {
        AHistory.AddEmptyLine();
        AHistory.AddHistoryLine("File load error: " + error);
        AHistory.AddEmptyLine();
        AReporter.ReportError("The information for this media is unavailable." + error, CLM_ProbeLoadFile);
        return false;
    }
    // Name, length and tracks come before the stream fields, so when FillStreamTexts raises they
    // are already filled; its failure is reported, yet true is still answered and the window shows
    // what was filled.
    FillFileTexts(ATexts, ASource, ADecoder);
    FillTrackTexts(ATexts, ADecoder);
    try {
        FillStreamTexts(ATexts, ADecoder);
    } catch (const std::exception&) {
        AReporter.ReportError("Error writing file info", CLM_WriteFileInfo);
    }
    ADecoder.CloseFile();
    return true;
}

}  // namespace vidorra
