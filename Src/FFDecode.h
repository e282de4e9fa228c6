// The decoder component: opens a media file with the format library and answers questions about
// its container and streams (the probe the application uses for added files), and decodes single
// video frames and audio blocks from it.
//
//   FFDecode.cpp       opening, closing, attaching, counters and the stream-information queries
//   FFDecodeInfo.cpp   the text report of a file (FileInfoText)
//   FFDecodeFrame.cpp  frame decoding, stepping, seeking, bitmaps and audio decoding
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "FFBaseComponent.h"
#include "FFLoad.h"
#include "FFLog.h"
#include "FFPicture.h"
#include "FFPtr.h"
#include "FFUtilsConverter.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/rational.h>
#include <libavutil/samplefmt.h>
}

namespace vidorra {

// Raised for a missing library and for seeking or decoding a context attached from elsewhere.
class EDecoderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Container properties. Numbers are -1 when unknown unless said otherwise.
struct TFileStreamInfo {
    std::int64_t StartTime = -1;  // microseconds
    std::int64_t Duration = -1;   // microseconds
    int BitRate = -1;             // bits per second, 0 when the file has none
    std::int64_t TimeStamp = -1;  // creation time, seconds since 1970-01-01 UTC (0 without one)
    int Year = -1;                // 0 without the tag
    int Track = -1;               // 0 without the tag
    std::string Title, Author, Copyright, Comment, Album, Genre;
};

struct TAudioStreamInfo {
    std::string Language;
    std::string CodecName;
    std::int64_t StartTime = -1;        // stream time base
    std::int64_t StartTimeScaled = -1;  // microseconds
    std::int64_t Duration = -1;         // stream time base
    std::int64_t DurationScaled = -1;   // microseconds
    int BitRate = -1;
    int Channels = -1;
    int SampleRate = -1;
    int SampleFormat = -1;  // AVSampleFormat
};

struct TVideoStreamInfo {
    std::string Language;
    std::string CodecName;
    std::int64_t StartTime = -1;
    std::int64_t StartTimeScaled = -1;
    std::int64_t Duration = -1;
    std::int64_t DurationScaled = -1;
    int BitRate = -1;
    int Height = -1;
    int Width = -1;
    float AspectRatio = -1.0f;  // width × sample aspect / height
    int PixFmt = -1;            // AVPixelFormat
    AVRational FrameRate{-1, -1};
    // How the stored Width x Height picture is shown: turned Rotation degrees clockwise (0, 90,
    // 180, 270), then mirrored when Mirrored; DisplayWidth x DisplayHeight is the upright size.
    int Rotation = 0;
    bool Mirrored = false;
    int DisplayWidth = -1;
    int DisplayHeight = -1;
};

struct TSubtitleStreamInfo {
    std::string Language;
    std::string CodecName;
};

// The last decoded picture. Time stamps are AV_NOPTS_VALUE when unknown.
struct TFrameInfo {
    int PixFmt = -1;
    int Width = 0;
    int Height = 0;
    bool IsKeyFrame = false;
    TPictureType PictureType = TPictureType::ptUnknown;
    std::int64_t PTS = AV_NOPTS_VALUE;  // microseconds from the stream start
    std::int64_t OriginalDTS = AV_NOPTS_VALUE;
    std::int64_t OriginalPTS = AV_NOPTS_VALUE;
    int StreamIndex = -1;
    std::int64_t Position = -1;  // reader's byte position before the packets were read
    bool Ready = false;
    TPicture Picture;             // planes over Buffer
    std::uint8_t* Buffer = nullptr;  // owned by the decoder
    int Size = 0;
};

// The last decoded audio block, in the desired channels, rate and sample format (interleaved).
struct TWaveInfo {
    int Channels = 0;
    int SampleRate = 0;
    int SampleFormat = -1;  // AVSampleFormat
    int BytesPerSample = 0;
    int BytesPerSecond = 0;
    std::int64_t PTS = AV_NOPTS_VALUE;
    std::int64_t OriginalDTS = AV_NOPTS_VALUE;
    std::int64_t OriginalPTS = AV_NOPTS_VALUE;
    int StreamIndex = -1;
    bool Ready = false;
    std::uint8_t* Buffer = nullptr;  // owned by the decoder
    int Size = 0;                    // bytes
    std::int64_t Duration = 0;       // microseconds
};

// The codec of a stream as "name(long name)", with the fallbacks for codecs the library has no
// decoder (or, with AEncoder, no encoder) for.
std::string CodecNameText(const AVCodecParameters* APar, bool AEncoder = false);

// The file and the property queries.
class TCustomDecoder : public TFFBaseComponent {
public:
    TCustomDecoder();
    ~TCustomDecoder() override;

    // Library loading for the decoder's set (DecoderLibraries).
    bool LoadAVLib(const std::string& APath);
    bool AVLibLoaded() const;
    void UnloadAVLib();

    // Opens AFileName (AFormatName empty: the library detects the format). Throws EDecoderError
    // when a library is missing.
    bool LoadFile(const std::string& AFileName, const std::string& AFormatName = "");
    virtual void CloseFile();

    AVFormatContext* FileHandle() const { return FFileHandle; }
    // Attaches a context opened elsewhere, read-only (nullptr: no file).
    virtual void SetFileHandle(AVFormatContext* AValue);
    bool Owned() const { return FOwned; }

    const std::string& LastErrMsg() const { return FLastErrMsg; }
    const std::string& ForceFormat() const { return FForceFormat; }

    std::int64_t FileSize() const { return FFileSize; }
    int StreamCount() const { return FStreamCount; }
    int ProgramCount() const { return FProgramCount; }
    int AudioStreamCount() const { return FAudioStreamCount; }
    int VideoStreamCount() const { return FVideoStreamCount; }
    int SubtitleStreamCount() const { return FSubtitleStreamCount; }
    int FirstAudioStreamIndex() const { return FFirstAudioStreamIndex; }
    int FirstVideoStreamIndex() const { return FFirstVideoStreamIndex; }
    int FirstSubtitleStreamIndex() const { return FFirstSubtitleStreamIndex; }

    std::string FileName();
    std::string FormatName();
    std::string FormatLongName();

    TFileStreamInfo FileStreamInfo();
    TAudioStreamInfo AudioStreamInfo(int AStreamIndex);  // -1: the first audio stream
    TVideoStreamInfo VideoStreamInfo(int AStreamIndex);
    TSubtitleStreamInfo SubtitleStreamInfo(int AStreamIndex);
    TAudioStreamInfo FirstAudioStreamInfo() { return AudioStreamInfo(-1); }
    TVideoStreamInfo FirstVideoStreamInfo() { return VideoStreamInfo(-1); }
    TSubtitleStreamInfo FirstSubtitleStreamInfo() { return SubtitleStreamInfo(-1); }

    // The video stream a conversion of the file takes (the engine maps the same one; a cover
    // picture only when the file has no sound); -1 when none, or no file.
    int ConversionVideoStreamIndex();

    bool IsAudioStream(int AStreamIndex);
    bool IsVideoStream(int AStreamIndex);
    bool IsSubtitleStream(int AStreamIndex);

    // A text report of the file: container, metadata, chapters, programs and stream lines.
    std::string FileInfoText();

protected:
    virtual void UpdateFileInfo();

    // Logs AMessage with this decoder as sender and keeps it in LastErrMsg.
    void Report(TLogLevel ALevel, const std::string& AMessage);
    void Report(TLogLevel ALevel, const char* AFormat, ...) __attribute__((format(printf, 3, 4)));
    void SetLastErrMsg(const std::string& AMessage) { FLastErrMsg = AMessage; }

    // The stream AStreamIndex when it is of AType (-1: the first of that kind, AFirst); else
    // reports why not and answers nullptr. ATypeName: "audio", "video" or "subtitle".
    AVStream* StreamOfType(int AStreamIndex, AVMediaType AType, int AFirst, const char* ATypeName);
    bool CheckFileLoaded();
    // The stream's time base after repairing a zero denominator in place.
    static AVRational RepairedTimeBase(AVStream* AStream);

    AVFormatContext* FFileHandle = nullptr;

private:
    bool IsStreamOfType(int AStreamIndex, AVMediaType AType);
    void ResetCounters();

    TInputContextPtr FOwnedContext;
    bool FOwned = false;
    std::string FLastErrMsg;
    std::string FForceFormat;
    std::int64_t FFileSize = -1;
    int FStreamCount = -1;
    int FProgramCount = -1;
    int FAudioStreamCount = -1;
    int FVideoStreamCount = -1;
    int FSubtitleStreamCount = -1;
    int FFirstAudioStreamIndex = -1;
    int FFirstVideoStreamIndex = -1;
    int FFirstSubtitleStreamIndex = -1;
};

class TFormatConverter;  // picture → bitmap conversion (FFUtilsConverter.h)

// The component: the probe plus frame, seeking and audio decoding.
class TFFDecoder : public TCustomDecoder {
public:
    TFFDecoder();
    ~TFFDecoder() override;

    void CloseFile() override;
    void SetFileHandle(AVFormatContext* AValue) override;

    // Decodes the next picture of the video stream (-1: the stream decoded last, else the first).
    bool Decode(int AStreamIndex = -1);
    bool DecodeNextKeyFrame(int AStreamIndex = -1);
    bool DecodePreviousFrame(int AStreamIndex = -1);
    bool DecodePreviousKeyFrame(int AStreamIndex = -1);
    // APTS in microseconds (bytes with sfByte).
    bool Seek(std::int64_t APTS, TSeekFlags ASeekFlags = {});

    // Decodes the next audio packet of the stream into the desired format (WaveInfo).
    bool DecodeAudio(int AStreamIndex = -1);
    // Hands out up to ACount bytes of decoded audio (decoding more when none remain); with no
    // buffer answers the count without consuming. -1 when decoding fails.
    int ReadAudio(std::uint8_t* ABuffer, int ACount, int AStreamIndex = -1);

    std::int64_t Position();
    bool Eof() const { return FEOF; }
    const TFrameInfo& FrameInfo() const { return FFrameInfo; }
    const TWaveInfo& WaveInfo() const { return FWaveInfo; }

    // The decoded picture as a bitmap (BitmapBitsPixel deep). False, with ABitmap sized to the
    // picture and black, when no picture is ready or it cannot be converted.
    bool CopyToBitmap(QImage& ABitmap);
    // The decoded picture converted to RGB, described by the converter (valid until the next
    // conversion); nullptr on failure.
    const TDIB* GetBitmapPtr();

    bool Deinterlace() const { return FDeinterlace; }
    void SetDeinterlace(bool AValue) { FDeinterlace = AValue; }
    // 8, 15, 16, 24 or 32 (15 reads back as 16); anything else throws "Invalid BitsPixel %d".
    int BitmapBitsPixel() const { return FBitmapBitsPixel; }
    void SetBitmapBitsPixel(int AValue);

    int DesireAudioChannels() const { return FDesireAudioChannels; }
    void SetDesireAudioChannels(int AValue);
    int DesireAudioSampleRate() const { return FDesireAudioSampleRate; }
    void SetDesireAudioSampleRate(int AValue);
    AVSampleFormat DesireAudioSampleFormat() const { return FDesireAudioSampleFormat; }
    void SetDesireAudioSampleFormat(AVSampleFormat AValue);

protected:
    void UpdateFileInfo() override;

private:
    struct TDecoderState;  // codecs, buffers, resampler, deinterlacer

    // The video (AAudio: audio) stream to decode, after the checks of the queries.
    AVStream* ResolveStream(int AStreamIndex, bool AAudio);
    void RequireOwned();
    bool OpenCodec(AVStream* AStream, bool AAudio);
    // Reads the next packet of AStream into APacket. On a read failure reports it, sets EOF as the
    // code says and answers the code; 0 on success.
    int ReadPacketOf(AVStream* AStream, AVPacket* APacket);
    void StorePicture(AVStream* AStream, AVFrame* AFrame, std::int64_t APosition);
    // Converts the ready picture to RGB (and into the converter's bitmap with AToBitmap).
    bool ConvertPicture(bool AToBitmap);
    bool DeinterlaceFrame(AVFrame* AFrame);
    bool ConvertAudio(AVStream* AStream);
    void FillWaveInfo(AVStream* AStream, std::int64_t ADts, std::int64_t APts);
    std::int64_t ToStreamMicroseconds(AVStream* AStream, std::int64_t ATimeStamp) const;
    std::int64_t StepDuration(int AStreamIndex);
    void ClearFrameInfo();
    void ClearWaveInfo();
    void DropAudioConversion();
    void ResetDecoding();

    TDecoderState* FState;
    int FSeekIndex = -1;
    std::int64_t FSeekStartTime = 0;
    int FDecodeIndex = -1;
    int FDesireAudioIndex = -1;
    bool FDeinterlace = false;
    bool FEOF = false;
    int FBitmapBitsPixel = 24;
    int FDesireAudioChannels = 2;
    int FDesireAudioSampleRate = 44100;
    AVSampleFormat FDesireAudioSampleFormat = AV_SAMPLE_FMT_S16;
    TFrameInfo FFrameInfo;
    TWaveInfo FWaveInfo;
    std::int64_t FLastPTS = AV_NOPTS_VALUE;
    std::int64_t FLastPosition = -1;
    int FAudioRemaining = 0;  // bytes of WaveInfo not yet handed out by ReadAudio
};

}  // namespace vidorra
