// Pictures spread over a file, decoded cheaply for analysis (finding black bars): the video stream
// a conversion takes, one picture near each of a list of times, handed out as 8-bit planes (luma
// and, for a picture in colour, its two chroma planes) in the stored picture's coordinates. Each
// picture is the key frame at or before its time, decoded alone, so that a long file is not
// decoded whole; where that key frame lies before the picture's share of the file (a short file,
// key frames far apart) the decoder goes on to the time while a budget of decoded pixels lasts.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FFUtilsStreams.h"

namespace vidorra {

// One plane of 8-bit samples: Height rows of Width samples, Stride bytes apart.
struct TSamplePlane {
    const std::uint8_t* Data = nullptr;
    std::ptrdiff_t Stride = 0;
    int Width = 0;
    int Height = 0;
};

// One picture handed out: its luma and, when it has colour, its chroma planes, reduced by
// 2^ChromaShiftX across and 2^ChromaShiftY down; a chroma sample of 128 is no colour. Samples of
// more than 8 bits come shifted down to 8; packed and RGB pictures come as full-range 4:4:4.
struct TSampledPicture {
    TSamplePlane Luma;
    TSamplePlane Cb;  // no Data: a picture without colour (grey)
    TSamplePlane Cr;
    int ChromaShiftX = 0;
    int ChromaShiftY = 0;
    int Black = 16;  // the luma of black: 16 in limited range, 0 in full range
    bool HasColour() const { return Cb.Data && Cr.Data; }
};
inline constexpr int NeutralChroma = 128;

class TPictureSampler {
public:
    // ACancel, when given, is polled between pictures and while the file is read; a set flag ends
    // the work early (Sample then answers what it handed out so far).
    explicit TPictureSampler(const std::atomic<bool>* ACancel = nullptr);
    ~TPictureSampler();
    TPictureSampler(const TPictureSampler&) = delete;
    TPictureSampler& operator=(const TPictureSampler&) = delete;

    // Opens AFileName with the probe's rules and takes the stream a conversion would. The
    // decoder's libraries must be loaded. False with LastErrMsg when the file has no such picture.
    bool Open(const std::string& AFileName);

    // The stored picture's size and chroma subsampling (log2 of the chroma planes' reduction), how
    // it is turned to be shown upright, and the stream's length (microseconds, -1 when unknown).
    int Width() const;
    int Height() const;
    int ChromaShiftX() const;
    int ChromaShiftY() const;
    TPictureOrientation Orientation() const;
    std::int64_t Duration() const;

    // Decoded pixels allowed for pictures between key frames (the default suits a few hundred
    // small pictures or a few dozen large ones).
    void SetForwardBudget(std::int64_t APixels) { FForwardBudget = APixels; }

    // Hands APicture one picture (and its time in microseconds from the stream's start) near
    // each of ATimes (microseconds from the start, ascending); a picture already handed out is
    // not handed out twice. With no times (a length that is not known) the pictures from the start
    // on, up to ACount. Answers the number of pictures handed out.
    using TPictureProc = std::function<void(const TSampledPicture& APicture, std::int64_t ATime)>;
    int Sample(const std::vector<std::int64_t>& ATimes, const TPictureProc& APicture);
    int SampleFromStart(int ACount, const TPictureProc& APicture);

    const std::string& LastErrMsg() const { return FLastErrMsg; }

private:
    struct TState;

    bool Cancelled() const { return FCancel && FCancel->load(); }
    bool DecodeNear(std::int64_t ATarget, std::int64_t ASlotStart);
    bool Hand(const TPictureProc& APicture);

    const std::atomic<bool>* FCancel;
    std::unique_ptr<TState> FState;
    std::int64_t FForwardBudget = 100'000'000;
    std::string FLastErrMsg;
};

}  // namespace vidorra
