/*
 * Runs a video filter description as a chain of stages: each run of libavfilter filters becomes
 * one graph, and native filters (FFNativeFilter.h) sit between those graphs as stages of their
 * own. Configure parses the text and builds the stages in order; each graph is fed the format of
 * the stage before it, and ends in a format filter when the next stage takes only some pixel
 * formats. Push hands a frame to the first stage, each graph is drained into the stages after it,
 * and frames leaving the last stage wait in a queue that Pull empties in order. Push with null
 * flushes every graph. Failures return the library's negative code and put their text in
 * FLastErrMsg.
 */
#include "FFFilterChain.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "FFNativeFilter.h"

namespace vidorra {

// One step of the chain: a libavfilter graph, or one native filter.
struct TFilterChain::TStage {
    // Owns a library stage's graph. It is null for a native stage, which is how Push's flush loop
    // skips native stages.
    TFilterGraphPtr Graph;
    // Buffer source and sink of the graph; they are created inside it, so they live exactly as
    // long as Graph.
    AVFilterContext* Source = nullptr;
    AVFilterContext* Sink = nullptr;
    // Set only for a native stage; Feed tests it first to choose how to pass a frame on.
    std::unique_ptr<TNativeFilter> Native;
    std::string Name;  // the native filter's name, for messages
};

namespace {

// One filter of a simple chain: its text as written, its name and the text after '='.
struct TChainItem {
    std::string Text;
    std::string Name;
    std::string Args;
    // True only when '=' follows the name, so a filter written without arguments reaches AddNative
    // with null rather than an empty text.
    bool HasArgs = false;
};

struct TParsedChain {
    std::vector<TChainItem> Items;
    bool Complex = false;  // labels or several chains: only the library can run it
};

// Strips blanks, tabs and line ends at both ends; a text made only of these gives an empty string.
std::string Trim(const std::string& AText) {
    const size_t first = AText.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = AText.find_last_not_of(" \t\r\n");
    return AText.substr(first, last - first + 1);
}

// Example: "[in] scale=w=640:h=-1" gives Name "scale" and Args "w=640:h=-1"; "hflip" gives Name
// "hflip" with HasArgs false.
TChainItem MakeItem(const std::string& AText) {
    TChainItem item;
    item.Text = Trim(AText);
    // Labels before the name ("[in]name=...") belong to graphs only the library runs.
    size_t start = 0;
    while (start < item.Text.size() && item.Text[start] == '[') {
        const size_t close = item.Text.find(']', start);
        // An unclosed label stops the skipping at its '[', and the name then comes out empty.
        if (close == std::string::npos) break;
        start = item.Text.find_first_not_of(" \t\r\n", close + 1);
        if (start == std::string::npos) start = item.Text.size();
    }
    // The name ends at '=' or at a following label, so "hflip[out]" names "hflip" with no
    // arguments.
    const size_t end = item.Text.find_first_of("=[", start);
    item.Name = Trim(item.Text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end != std::string::npos && item.Text[end] == '=') {
        item.Args = item.Text.substr(end + 1);
        item.HasArgs = true;
    }
    return item;
}

// Splits a description at the commas (and semicolons) that separate filters, following the
// library's quoting ('...') and escaping (backslash) so that a comma inside an argument does not split.
TParsedChain ParseChain(const std::string& ADescription) {
    TParsedChain chain;
    // A blank description gives no items, so Configure builds at most the stage the output formats
    // need.
    if (Trim(ADescription).empty()) return chain;
    std::string current;
    bool quoted = false;
    for (size_t i = 0; i < ADescription.size(); ++i) {
        const char c = ADescription[i];
        // A backslash keeps the character after it, so an escaped comma or quote neither splits
        // the text nor toggles quoting.
        if (c == '\\' && i + 1 < ADescription.size()) {
            current += c;
            current += ADescription[++i];
            continue;
        }
        // Quotes stay in the item's text; Unquoted removes them from the arguments later.
        if (c == '\'') quoted = !quoted;
        // A label or semicolon anywhere outside quotes marks the whole description complex, even
        // when it is written as a single chain.
        if (!quoted && (c == ';' || c == '[' || c == ']')) chain.Complex = true;
        // Example: "scale=640:360,hflip" gives the items "scale=640:360" and "hflip", while
        // "drawtext=text='a,b'" stays one item.
        if (!quoted && (c == ',' || c == ';')) {
            chain.Items.push_back(MakeItem(current));
            current.clear();
            continue;
        }
        current += c;
    }
    // The text after the last separator always becomes an item, so a trailing comma yields an
    // empty one, which Configure rejects in a simple chain.
    chain.Items.push_back(MakeItem(current));
    return chain;
}

// The argument text as the library reads it: quotes removed, escapes resolved, blanks trimmed.
std::string Unquoted(const std::string& AArgs) {
    const char* text = AArgs.c_str();
    // av_get_token stops at the first unquoted '[', ']', ',' or ';' and allocates its result; when
    // it returns nothing, the text is used as written.
    TAVMemoryPtr<char> token(av::av_get_token(&text, "[],;"));
    return token ? std::string(token.get()) : AArgs;
}

// "name@instance" names the filter "name".
const TNativeFilterDef* NativeFilterOf(const TChainItem& AItem) {
    return FindNativeFilter(AItem.Name.substr(0, AItem.Name.find('@')));
}

// Copies a list ended by AV_PIX_FMT_NONE; a list holding only that end mark comes out empty.
std::vector<AVPixelFormat> PixFmtList(const AVPixelFormat* AList) {
    std::vector<AVPixelFormat> list;
    for (; *AList != AV_PIX_FMT_NONE; ++AList) list.push_back(*AList);
    return list;
}

// An empty list accepts every format, so a consumer without a list never needs a conversion stage.
bool Accepts(const std::vector<AVPixelFormat>& AList, AVPixelFormat AFormat) {
    return AList.empty() || std::find(AList.begin(), AList.end(), AFormat) != AList.end();
}

std::string PixFmtName(AVPixelFormat AFormat) {
    const char* name = av::av_get_pix_fmt_name(AFormat);
    return name ? name : "none";
}

std::string LibraryMessage(int ACode) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av::av_strerror(ACode, text, sizeof(text));
    return text;
}

// The first vsnprintf works on a copy of the arguments, because measuring consumes them. The text
// is then written into a string of that size; the size + 1 lets vsnprintf put its terminator at
// the string's end. A negative size gives an empty string.
__attribute__((format(printf, 1, 2))) std::string Printf(const char* AFormat, ...) {
    va_list args;
    va_start(args, AFormat);
    va_list copy;
    va_copy(copy, args);
    const int size = std::vsnprintf(nullptr, 0, AFormat, copy);
    va_end(copy);
    std::string text(size > 0 ? size : 0, '\0');
    if (size > 0) std::vsnprintf(text.data(), text.size() + 1, AFormat, args);
    va_end(args);
    return text;
}

// An AVFilterInOut naming one open pad of AFilter.
TFilterInOutPtr OpenPad(const char* ALabel, AVFilterContext* AFilter) {
    TFilterInOutPtr io(av::avfilter_inout_alloc());
    if (!io) return io;
    io->name = av::av_strdup(ALabel);
    io->filter_ctx = AFilter;
    io->pad_idx = 0;
    io->next = nullptr;
    // The label is copied with av_strdup because the library frees each entry's name with the
    // list; a failed copy gives null like a failed allocation.
    if (!io->name) io.reset();
    return io;
}

}  // namespace

// FScaleFlags reaches every graph through scale_sws_opts in AddLibraryRun.
TFilterChain::TFilterChain() : FScaleFlags(SWS_BICUBIC) {}
TFilterChain::~TFilterChain() = default;

// FInput and FLastErrMsg survive, so a failed Configure still reports its error after clearing.
void TFilterChain::Clear() {
    FReady.clear();
    FStages.clear();
    FConfigured = false;
    FEnded = false;
    FOutput = {};
}

// Stores the text and passes the code through, so each failure is a single return.
int TFilterChain::Fail(int ACode, const std::string& AMessage) {
    FLastErrMsg = AMessage;
    return ACode;
}

// Returns 0 with FConfigured set, or a negative code with every stage freed; each call replaces
// the previous chain entirely.
int TFilterChain::Configure(const std::string& ADescription, const TVideoFormat& AInput,
                            const std::vector<AVPixelFormat>& AOutputPixFmts) {
    Clear();
    FLastErrMsg.clear();
    // Push compares every frame against FInput.
    FInput = AInput;
    const int ret = [&]() -> int {
        if (AInput.Width <= 0 || AInput.Height <= 0 || AInput.PixFmt == AV_PIX_FMT_NONE)
            return Fail(AVERROR(EINVAL), Printf("Invalid input for the filters: %dx%d %s", AInput.Width,
                                                AInput.Height, PixFmtName(AInput.PixFmt).c_str()));
        const TParsedChain chain = ParseChain(ADescription);
        TVideoFormat format = AInput;
        std::string run;  // library filters waiting for the next native filter or the end
        // A complex description is handed whole to one library graph, and native filters are
        // refused in it.
        if (chain.Complex) {
            for (const TChainItem& item : chain.Items)
                if (NativeFilterOf(item))
                    return Fail(AVERROR(EINVAL), "The filter " + item.Name +
                                                     " cannot be used in a graph with labels or several chains: \"" +
                                                     ADescription + "\"");
            run = ADescription;
        } else {
            // Library filters collect in run until a native filter needs a stage. With native
            // filter X, "scale=640:360,X,hflip" builds the graph "scale=640:360" closed to X's
            // formats, then X, then the graph "hflip".
            for (const TChainItem& item : chain.Items) {
                if (item.Name.empty()) return Fail(AVERROR(EINVAL), "Missing filter name in \"" + ADescription + "\"");
                const TNativeFilterDef* native = NativeFilterOf(item);
                if (!native) {
                    // Unknown library filters are rejected before any graph is built; an '@'
                    // instance suffix is ignored.
                    if (!av::avfilter_get_by_name(item.Name.substr(0, item.Name.find('@')).c_str()))
                        return Fail(AVERROR_FILTER_NOT_FOUND, "No such filter: '" + item.Name + "'");
                    run += (run.empty() ? "" : ",") + item.Text;
                    continue;
                }
                const std::vector<AVPixelFormat> accepted = PixFmtList(native->PixFmts);
                // A graph goes before the native filter when library filters are waiting or the
                // current format is not one X takes; with nothing waiting, that graph only
                // converts the format.
                if (!run.empty() || !Accepts(accepted, format.PixFmt)) {
                    if (int r = AddLibraryRun(run, accepted, format); r < 0) return r;
                    run.clear();
                }
                // AddNative leaves format unchanged, so the next stage is configured with the size
                // and pixel format the native filter received.
                if (int r = AddNative(native, item.HasArgs ? Unquoted(item.Args).c_str() : nullptr, format); r < 0) return r;
            }
        }
        // A last graph carries the waiting filters or converts the frames to one of
        // AOutputPixFmts. An empty chain with an accepted input builds no stage, and Feed queues
        // frames directly.
        if (!run.empty() || !Accepts(AOutputPixFmts, format.PixFmt))
            if (int r = AddLibraryRun(run, AOutputPixFmts, format); r < 0) return r;
        // FOutput is the format frames have when they leave the chain.
        FOutput = format;
        return 0;
    }();
    if (ret < 0) {
        Clear();
        return ret;
    }
    FConfigured = true;
    return 0;
}

// Builds buffer, then the text (if any), then an optional format filter, then buffersink. After
// configuring, it writes the sink's size, format, time base, aspect and rate back into AFormat for
// the next stage.
int TFilterChain::AddLibraryRun(const std::string& AText, const std::vector<AVPixelFormat>& AClosingPixFmts,
                                TVideoFormat& AFormat) {
    auto stage = std::make_unique<TStage>();
    const std::string shown = AText.empty() ? std::string("format conversion") : "\"" + AText + "\"";
    stage->Graph.reset(av::avfilter_graph_alloc());
    if (!stage->Graph) return Fail(AVERROR(ENOMEM), "Cannot allocate a filter graph");
    AVFilterGraph* graph = stage->Graph.get();
    graph->scale_sws_opts = av::av_strdup(Printf("flags=0x%X", FScaleFlags).c_str());

    std::string source = Printf("video_size=%dx%d:pix_fmt=%d:time_base=%d/%d:pixel_aspect=%d/%d", AFormat.Width,
                                AFormat.Height, static_cast<int>(AFormat.PixFmt), AFormat.TimeBase.num,
                                AFormat.TimeBase.den, AFormat.SampleAspect.num, AFormat.SampleAspect.den);
    // The frame rate is announced only when both parts are positive.
    if (AFormat.FrameRate.num > 0 && AFormat.FrameRate.den > 0)
        source += Printf(":frame_rate=%d/%d", AFormat.FrameRate.num, AFormat.FrameRate.den);
    int ret = av::avfilter_graph_create_filter(&stage->Source, av::avfilter_get_by_name("buffer"), "in",
                                               source.c_str(), nullptr, graph);
    if (ret < 0) return Fail(ret, "Cannot create the buffer source: " + LibraryMessage(ret));
    ret = av::avfilter_graph_create_filter(&stage->Sink, av::avfilter_get_by_name("buffersink"), "out", nullptr,
                                           nullptr, graph);
    if (ret < 0) return Fail(ret, "Cannot create the buffer sink: " + LibraryMessage(ret));

    // The run ends in a "format" filter when the next consumer accepts only some formats.
    AVFilterContext* end = stage->Sink;
    // Formats are joined with '|', as in "pix_fmts=yuv420p|nv12"; configuration then converts the
    // run's output to one of them.
    if (!AClosingPixFmts.empty()) {
        std::string names;
        for (AVPixelFormat f : AClosingPixFmts) names += (names.empty() ? "" : "|") + PixFmtName(f);
        AVFilterContext* format = nullptr;
        ret = av::avfilter_graph_create_filter(&format, av::avfilter_get_by_name("format"), "closing_format",
                                               ("pix_fmts=" + names).c_str(), nullptr, graph);
        if (ret < 0) return Fail(ret, "Cannot create the format filter: " + LibraryMessage(ret));
        if ((ret = av::avfilter_link(format, 0, stage->Sink, 0)) < 0)
            return Fail(ret, "Cannot link the format filter: " + LibraryMessage(ret));
        end = format;
    }

    // With no filter text, the source links straight to the end, giving a graph that only converts
    // formats.
    if (AText.empty()) {
        if ((ret = av::avfilter_link(stage->Source, 0, end, 0)) < 0)
            return Fail(ret, "Cannot link the filters: " + LibraryMessage(ret));
    } else {
        TFilterInOutPtr outputs = OpenPad("in", stage->Source);
        TFilterInOutPtr inputs = OpenPad("out", end);
        if (!outputs || !inputs) return Fail(AVERROR(ENOMEM), "Cannot allocate the filter graph's pads");
        // The parser consumes and rewrites the lists, so it gets raw pointers, and whatever it
        // leaves is taken back to be freed.
        AVFilterInOut* in = inputs.release();
        AVFilterInOut* out = outputs.release();
        ret = av::avfilter_graph_parse_ptr(graph, AText.c_str(), &in, &out, nullptr);
        inputs.reset(in);
        outputs.reset(out);
        if (ret < 0) return Fail(ret, "Cannot parse the filters " + shown + ": " + LibraryMessage(ret));
    }
    if ((ret = av::avfilter_graph_config(graph, nullptr)) < 0)
        return Fail(ret, "Cannot configure the filters " + shown + ": " + LibraryMessage(ret));

    // Read after configuration, when the sink carries the negotiated properties.
    AFormat.Width = av::av_buffersink_get_w(stage->Sink);
    AFormat.Height = av::av_buffersink_get_h(stage->Sink);
    AFormat.PixFmt = static_cast<AVPixelFormat>(av::av_buffersink_get_format(stage->Sink));
    AFormat.TimeBase = av::av_buffersink_get_time_base(stage->Sink);
    AFormat.SampleAspect = av::av_buffersink_get_sample_aspect_ratio(stage->Sink);
    AFormat.FrameRate = av::av_buffersink_get_frame_rate(stage->Sink);
    FStages.push_back(std::move(stage));
    return 0;
}

// The filter's own reason text is preferred over the library's message for the code.
int TFilterChain::AddNative(const TNativeFilterDef* ADef, const char* AArgs, const TVideoFormat& AFormat) {
    auto stage = std::make_unique<TStage>();
    stage->Name = ADef->Name;
    stage->Native = ADef->Create();
    std::string reason;
    int ret = stage->Native->Init(AArgs, reason);
    if (ret < 0)
        return Fail(ret, "Cannot initialize the filter " + stage->Name + " with \"" + (AArgs ? AArgs : "") +
                             "\": " + (reason.empty() ? LibraryMessage(ret) : reason));
    if ((ret = stage->Native->ConfigInput(AFormat.Width, AFormat.Height, AFormat.PixFmt)) < 0)
        return Fail(ret, "Cannot configure the filter " + stage->Name + ": " + LibraryMessage(ret));
    FStages.push_back(std::move(stage));
    return 0;
}

// Takes the caller's frame in every case: its references move into the chain or are released on
// failure, so the caller's frame comes back blank.
int TFilterChain::Push(AVFrame* AFrame) {
    if (!FConfigured) {
        if (AFrame) av::av_frame_unref(AFrame);
        return Fail(AVERROR(EINVAL), "The filters are not configured");
    }
    if (FEnded) {
        if (AFrame) av::av_frame_unref(AFrame);
        return AVERROR_EOF;
    }
    if (!AFrame) {
        // End of stream: close each graph in order; what it still held goes through the rest.
        FEnded = true;
        // Graphs are closed in stage order, so frames an earlier graph releases reach each later
        // graph while it still accepts input.
        for (size_t i = 0; i < FStages.size(); ++i) {
            if (!FStages[i]->Graph) continue;
            int ret = av::av_buffersrc_add_frame_flags(FStages[i]->Source, nullptr, 0);
            if (ret < 0) return Fail(ret, "Error while closing the filters: " + LibraryMessage(ret));
            if ((ret = Drain(i)) < 0) return ret;
        }
        return 0;
    }
    // Only frames of the size and format given to Configure are accepted; the chain is not rebuilt
    // when they change.
    if (AFrame->width != FInput.Width || AFrame->height != FInput.Height || AFrame->format != FInput.PixFmt) {
        const std::string message =
            Printf("Frame of %dx%d %s given to filters configured for %dx%d %s", AFrame->width, AFrame->height,
                   PixFmtName(static_cast<AVPixelFormat>(AFrame->format)).c_str(), FInput.Width, FInput.Height,
                   PixFmtName(FInput.PixFmt).c_str());
        av::av_frame_unref(AFrame);
        return Fail(AVERROR(EINVAL), message);
    }
    TFramePtr frame = MakeFrame();
    if (!frame) {
        av::av_frame_unref(AFrame);
        return Fail(AVERROR(ENOMEM), "Cannot allocate a frame");
    }
    av::av_frame_move_ref(frame.get(), AFrame);
    return Feed(0, std::move(frame));
}

// Native filters change the frame in place and the walk goes on. The first graph met takes the
// frame, and Drain carries its output onward. A frame that passes every stage is queued for Pull.
int TFilterChain::Feed(size_t AStage, TFramePtr AFrame) {
    for (size_t i = AStage; i < FStages.size(); ++i) {
        TStage& stage = *FStages[i];
        if (stage.Native) {
            if (int ret = stage.Native->FilterFrame(AFrame.get()); ret < 0)
                return Fail(ret, "Error while filtering with " + stage.Name + ": " + LibraryMessage(ret));
            continue;
        }
        // With flags 0 the source takes the frame's references.
        if (int ret = av::av_buffersrc_add_frame_flags(stage.Source, AFrame.get(), 0); ret < 0)
            return Fail(ret, "Error while feeding the filters: " + LibraryMessage(ret));
        return Drain(i);
    }
    FReady.push_back(std::move(AFrame));
    return 0;
}

// Pulls every ready frame from the graph and feeds each into the next stage. The recursion goes at
// most one level per stage.
int TFilterChain::Drain(size_t AStage) {
    for (;;) {
        TFramePtr frame = MakeFrame();
        if (!frame) return Fail(AVERROR(ENOMEM), "Cannot allocate a frame");
        int ret = av::av_buffersink_get_frame(FStages[AStage]->Sink, frame.get());
        // EAGAIN and EOF only mean nothing more for now, so they end the loop without an error.
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF) return 0;
        if (ret < 0) return Fail(ret, "Error while filtering: " + LibraryMessage(ret));
        if ((ret = Feed(AStage + 1, std::move(frame))) < 0) return ret;
    }
}

int TFilterChain::Pull(AVFrame* AFrame) {
    // An empty queue gives AVERROR(EAGAIN) while input may still follow, and AVERROR_EOF after the
    // flush.
    if (FReady.empty()) return FEnded ? AVERROR_EOF : AVERROR(EAGAIN);
    av::av_frame_move_ref(AFrame, FReady.front().get());
    FReady.pop_front();
    return 0;
}

}  // namespace vidorra
