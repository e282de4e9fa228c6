// TAudioFilter: runs an audio filter description text ("volume=9.8dB", "ebur128=peak=true:
// metadata=1") over decoded sound: abuffer -> the parsed chain -> abuffersink, a libavfilter
// graph. Frames go in and come out with their time in microseconds; what comes out keeps the
// frame metadata the filters attach. The loudness measure and the conversion's loudness gain use it.
//
//   TAudioFilter filter;
//   if (filter.Configure("volume=3dB", frame) < 0) report(filter.LastErrMsg());
//   filter.Push(frame);                       // each block; nullptr at the end
//   while (filter.Pull(out) == 0) { use(out); av_frame_unref(out); }
//
// One filter belongs to one thread at a time.
#pragma once

#include <string>

#include "FFPtr.h"

namespace vidorra {

class TAudioFilter {
public:
    TAudioFilter() = default;
    ~TAudioFilter();
    TAudioFilter(const TAudioFilter&) = delete;
    TAudioFilter& operator=(const TAudioFilter&) = delete;

    // Builds the graph for blocks like AFormat (sample format, rate, layout). The output is in
    // the filters' own sample format and rate. 0, or a negative library error (LastErrMsg()).
    int Configure(const std::string& ADescription, const AVFrame* AFormat);
    bool Configured() const { return FGraph != nullptr; }
    // Whether AFrame has the sample format, rate and layout the graph was built for.
    bool Accepts(const AVFrame* AFrame) const;
    const std::string& Description() const { return FDescription; }

    // Feeds a block (pts in microseconds, or none); the frame is left as it was. nullptr ends the
    // stream. 0 or a negative library error.
    int Push(const AVFrame* AFrame);
    // The next filtered block into the blank AFrame, pts in microseconds: 0, AVERROR(EAGAIN) when
    // more input is needed, AVERROR_EOF once everything came out after the end.
    int Pull(AVFrame* AFrame);

    const std::string& LastErrMsg() const { return FLastErrMsg; }

private:
    int Fail(int ACode, const std::string& AWhat);

    TFilterGraphPtr FGraph;
    AVFilterContext* FSource = nullptr;
    AVFilterContext* FSink = nullptr;
    std::string FDescription;
    int FFormat = -1;
    int FRate = 0;
    AVChannelLayout FLayout{};
    std::string FLastErrMsg;
};

}  // namespace vidorra
