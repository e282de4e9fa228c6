/*
 * Opens an output file again through the demuxer to find which demuxer reads it, how long a player
 * plays it, and the first probed stream of a given kind.
 */
#include "CliProbe.h"

#include <algorithm>

namespace vidorra::test {

std::string ContainerOf(const std::string& AFileName) {
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFileName), nullptr, nullptr) < 0) return "";
    // The context is owned from here on and is closed when the function returns.
    TInputContextPtr context(raw);
    return context->iformat->name;
}

double PlayedSeconds(const std::string& AFileName, const TProbe& AProbe) {
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFileName), nullptr, nullptr) < 0) return -1;
    TInputContextPtr context(raw);
    if (av::avformat_find_stream_info(context.get(), nullptr) < 0) return -1;
    double start = 1e9;
    for (unsigned i = 0; i < context->nb_streams && i < AProbe.Streams.size(); ++i) {
        const AVStream* stream = context->streams[i];
        // A set start_time is converted to seconds through the stream's time base; for example 512
        // in 1/1000 gives 0.512 s. Without one, the probe's first timestamp is used instead.
        start = std::min(start, stream->start_time == AV_NOPTS_VALUE ? AProbe.Streams[i].FirstPts
                                                                    : stream->start_time * av_q2d(stream->time_base));
    }
    double end = -1e9;
    for (const TProbedStream& s : AProbe.Streams) end = std::max(end, s.End);
    // Falls to -1 when a file cannot be opened or read, which callers have to keep apart from a
    // real length.
    return end - start;
}

const TProbedStream* StreamOfType(const TProbe& AProbe, AVMediaType AType) {
    for (const TProbedStream& s : AProbe.Streams)
        if (s.Type == AType) return &s;
    return nullptr;
}

}  // namespace vidorra::test
