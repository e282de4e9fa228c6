/*
 * Wraps one libavfilter graph made of abuffer, the parsed description and abuffersink. Configure
 * stores the input's sample format, rate and layout and builds the graph. Push writes blocks into
 * the source, and Pull drains the sink and rescales pts from the sink's time base to microseconds.
 * FGraph, FSource and FSink are only set together after a complete build, and Fail clears them
 * together, so Push and Pull see either a whole graph or none. FLayout is a layout owned by the
 * object and released in the destructor and before each new copy.
 */
#include "FFAudioFilter.h"

#include "FFLoad.h"
#include "FFUtils.h"

namespace vidorra {

namespace {
// One microsecond as a rational; the source is built with time_base=1/AV_TIME_BASE, so pushed pts
// already count in it.
constexpr AVRational MicroSeconds{1, AV_TIME_BASE};
}

// Frees the graph, which owns the source and sink filter contexts, then releases the stored
// layout.
TAudioFilter::~TAudioFilter() {
    FGraph.reset();
    av::av_channel_layout_uninit(&FLayout);
}

// Keeps the message and drops any partly built graph so Configured() turns false; it returns ACode
// so callers can write return Fail(...).
int TAudioFilter::Fail(int ACode, const std::string& AWhat) {
    FLastErrMsg = ErrorText(AWhat, ACode);
    FGraph.reset();
    FSource = FSink = nullptr;
    return ACode;
}

int TAudioFilter::Configure(const std::string& ADescription, const AVFrame* AFormat) {
    // The old graph goes first, so a failed reconfiguration leaves no usable graph rather than the
    // previous one.
    FGraph.reset();
    FSource = FSink = nullptr;
    FLastErrMsg.clear();
    FDescription = ADescription;
    FFormat = AFormat->format;
    FRate = AFormat->sample_rate;
    av::av_channel_layout_uninit(&FLayout);
    av::av_channel_layout_copy(&FLayout, &AFormat->ch_layout);

    // Held by a smart pointer, so every early return below frees the graph and the filters created
    // in it.
    TFilterGraphPtr graph(av::avfilter_graph_alloc());
    if (!graph) return Fail(AVERROR(ENOMEM), "avfilter_graph_alloc()");
    graph->nb_threads = 1;  // the conversion already keeps the cores busy
    char layout[128] = "";
    // An unspecified-order layout has no name abuffer can take; for example, 2 channels of unknown
    // order are described as the default 2-channel layout.
    if (FLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
        // Blocks without a named layout: the default one for their channel count.
        AVChannelLayout fallback{};
        av::av_channel_layout_default(&fallback, FLayout.nb_channels);
        av::av_channel_layout_describe(&fallback, layout, sizeof layout);
        av::av_channel_layout_uninit(&fallback);
    } else {
        av::av_channel_layout_describe(&FLayout, layout, sizeof layout);
    }
    // A sample format without a name is written as "none", so the args string stays printable in
    // the error text.
    const char* formatName = av::av_get_sample_fmt_name(static_cast<AVSampleFormat>(FFormat));
    // For example, 48000 Hz planar float stereo gives
    // time_base=1/1000000:sample_rate=48000:sample_fmt=fltp:channel_layout=stereo.
    const std::string args = FormatText("time_base=1/%d:sample_rate=%d:sample_fmt=%s:channel_layout=%s", AV_TIME_BASE,
                                        FRate, formatName ? formatName : "none", layout);
    AVFilterContext* source = nullptr;
    AVFilterContext* sink = nullptr;
    int rc = av::avfilter_graph_create_filter(&source, av::avfilter_get_by_name("abuffer"), "in", args.c_str(), nullptr,
                                              graph.get());
    if (rc < 0) return Fail(rc, "abuffer " + args);
    rc = av::avfilter_graph_create_filter(&sink, av::avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr,
                                          graph.get());
    if (rc < 0) return Fail(rc, "abuffersink");
    // With no description the source feeds the sink directly.
    if (ADescription.empty()) {
        rc = av::avfilter_link(source, 0, sink, 0);
        if (rc < 0) return Fail(rc, "avfilter_link()");
    } else {
        // The open ends for the parser: "in" is the source's output, where the chain starts, and
        // "out" is the sink's input, where it ends.
        TFilterInOutPtr outputs(av::avfilter_inout_alloc());
        TFilterInOutPtr inputs(av::avfilter_inout_alloc());
        if (!outputs || !inputs) return Fail(AVERROR(ENOMEM), "avfilter_inout_alloc()");
        outputs->name = av::av_strdup("in");
        outputs->filter_ctx = source;
        inputs->name = av::av_strdup("out");
        inputs->filter_ctx = sink;
        // Released to plain pointers because the parse call may replace the lists with whatever
        // stays unlinked; what comes back is freed just below.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        rc = av::avfilter_graph_parse_ptr(graph.get(), ADescription.c_str(), &in, &out, nullptr);
        av::avfilter_inout_free(&in);
        av::avfilter_inout_free(&out);
        if (rc < 0) return Fail(rc, "Audio filters \"" + ADescription + "\"");
    }
    // Negotiates formats on every link; the output's format and rate are the ones the filters
    // settle on.
    rc = av::avfilter_graph_config(graph.get(), nullptr);
    if (rc < 0) return Fail(rc, "Audio filters \"" + ADescription + "\"");
    // Stored only after the build succeeded.
    FGraph = std::move(graph);
    FSource = source;
    FSink = sink;
    return 0;
}

bool TAudioFilter::Accepts(const AVFrame* AFrame) const {
    // av_channel_layout_compare returns 0 only for equal layouts, so any difference counts as a
    // mismatch.
    return AFrame->format == FFormat && AFrame->sample_rate == FRate &&
           av::av_channel_layout_compare(&AFrame->ch_layout, &FLayout) == 0;
}

int TAudioFilter::Push(const AVFrame* AFrame) {
    // Without a graph there is nowhere to write.
    if (!FGraph) return AVERROR(EINVAL);
    const int rc = av::av_buffersrc_write_frame(FSource, AFrame);  // takes a reference of its own
    if (rc < 0) FLastErrMsg = ErrorText("Audio filters \"" + FDescription + "\"", rc);
    return rc;
}

int TAudioFilter::Pull(AVFrame* AFrame) {
    // No graph reads as the end of the stream, so drain loops stop.
    if (!FGraph) return AVERROR_EOF;
    const int rc = av::av_buffersink_get_frame(FSink, AFrame);
    if (rc < 0) {
        // EAGAIN and EOF are normal flow control, not errors, so they leave LastErrMsg alone.
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF)
            FLastErrMsg = ErrorText("Audio filters \"" + FDescription + "\"", rc);
        return rc;
    }
    // For example, a sink time base of 1/48000 and pts 48000 give 1000000 microseconds.
    if (AFrame->pts != AV_NOPTS_VALUE)
        AFrame->pts = av::av_rescale_q(AFrame->pts, av::av_buffersink_get_time_base(FSink), MicroSeconds);
    return 0;
}

}  // namespace vidorra
