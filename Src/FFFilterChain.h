// TFilterChain: runs a video filter description text over frames. The encoder and every player
// use it for their video filters.
//
// The description is in the filter library's graph syntax, usually a chain such as
//   "nativeeq=10:0,nativehue=0:5,crop=704:560:8:8,pad=768:576:32:8:black,scale=640:480".
// Runs of library filters become libavfilter graphs (buffer source -> parsed run -> buffer sink);
// the program's own filters (registered with RegisterFilterOnce, FFNativeFilter.h) run in-process
// between them and change the frames in place. Before a native filter the chain converts frames
// into a pixel format the filter accepts (a "format" filter closing the library run before it, or
// a conversion of its own when the filter comes first), and at the end into one of the formats the
// consumer accepts. A description with labels or several chains (';') is handed to the library as
// one graph whose open input is labelled "in" and open output "out"; it cannot hold native filters.
//
// Use:
//   TFilterChain chain;
//   if (chain.Configure("crop=600:400:20:10", input, {AV_PIX_FMT_YUV420P}) < 0) report(chain.LastErrMsg());
//   chain.Output().Width ...                       // what comes out
//   chain.Push(frame);                             // for every decoded frame
//   while (chain.Pull(out) == 0) { use(out); av_frame_unref(out); }
//   chain.Push(nullptr);                           // end of stream, then Pull until AVERROR_EOF
//
// One chain belongs to one thread at a time. Nothing is shared between chains except the
// registries of native filters and live values.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "FFPtr.h"

namespace vidorra {

class TNativeFilter;

// Frames entering or leaving a chain.
struct TVideoFormat {
    int Width = 0;
    int Height = 0;
    AVPixelFormat PixFmt = AV_PIX_FMT_NONE;
    AVRational TimeBase{1, 1000000};
    AVRational SampleAspect{0, 1};  // 0/1: unknown
    AVRational FrameRate{0, 1};     // 0/1: unknown (filters that need it then guess)
};

class TFilterChain {
public:
    TFilterChain();
    ~TFilterChain();
    TFilterChain(const TFilterChain&) = delete;
    TFilterChain& operator=(const TFilterChain&) = delete;

    // Scaler flags for the conversions the library inserts (SWS_BICUBIC unless set before Configure).
    void SetScaleFlags(int AFlags) { FScaleFlags = AFlags; }

    // Builds the chain for frames of AInput. ADescription empty: frames pass through, converted
    // only when their format is not in AOutputPixFmts. AOutputPixFmts empty: any format comes out.
    // Answers 0, or a negative library error with the reason in LastErrMsg(); a chain that failed
    // holds nothing. Configuring again replaces the previous chain and drops the frames it held.
    int Configure(const std::string& ADescription, const TVideoFormat& AInput,
                  const std::vector<AVPixelFormat>& AOutputPixFmts);
    bool Configured() const { return FConfigured; }
    const TVideoFormat& Input() const { return FInput; }
    const TVideoFormat& Output() const { return FOutput; }  // valid once configured

    // Feeds one frame of the input's size and format and takes its reference (AFrame is left
    // blank, as the library's buffer source does). nullptr ends the stream: every frame still
    // held in the chain is filtered out. Answers 0 or a negative library error (LastErrMsg()).
    int Push(AVFrame* AFrame);
    // Moves the next filtered frame into the blank AFrame: 0, AVERROR(EAGAIN) when the chain
    // needs more input, AVERROR_EOF once the stream has ended and every frame was taken.
    int Pull(AVFrame* AFrame);

    const std::string& LastErrMsg() const { return FLastErrMsg; }

private:
    struct TStage;

    void Clear();
    int Fail(int ACode, const std::string& AMessage);
    // Appends a libavfilter graph running AText (may be empty) and closing with a conversion into
    // AClosingPixFmts (when not empty); AFormat goes in as the graph's input and comes out as its output.
    int AddLibraryRun(const std::string& AText, const std::vector<AVPixelFormat>& AClosingPixFmts,
                      TVideoFormat& AFormat);
    int AddNative(const struct TNativeFilterDef* ADef, const char* AArgs, const TVideoFormat& AFormat);
    int Feed(size_t AStage, TFramePtr AFrame);
    int Drain(size_t AStage);

    std::vector<std::unique_ptr<TStage>> FStages;
    std::deque<TFramePtr> FReady;
    TVideoFormat FInput;
    TVideoFormat FOutput;
    int FScaleFlags;
    bool FConfigured = false;
    bool FEnded = false;
    std::string FLastErrMsg;
};

}  // namespace vidorra
