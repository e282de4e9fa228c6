// Owning handles for the media libraries' objects: each frees its object through the bound
// entry point of the right library when it goes out of scope.
#pragma once

#include <memory>

#include "FFLoadEntryPoints.h"
#include "UnicodeProtocol.h"

namespace vidorra {

// An input context opened with OpenInputContext (plain or with our own I/O).
struct TInputContextDeleter {
    void operator()(AVFormatContext* p) const { CloseInputContext(&p); }
};
// An output context: closes I/O opened with OpenIOContext (a caller's own custom I/O, marked
// AVFMT_FLAG_CUSTOM_IO, stays with the caller) and frees the context.
struct TOutputContextDeleter {
    void operator()(AVFormatContext* p) const {
        if (p->pb && (IsOwnIOContext(p->pb) || !(p->flags & AVFMT_FLAG_CUSTOM_IO))) CloseIOContext(&p->pb);
        av::avformat_free_context(p);
    }
};
// A format context that never had I/O (the option store's default context).
struct TFormatContextDeleter {
    void operator()(AVFormatContext* p) const { av::avformat_free_context(p); }
};
struct TCodecContextDeleter {
    void operator()(AVCodecContext* p) const { av::avcodec_free_context(&p); }
};
struct TCodecParametersDeleter {
    void operator()(AVCodecParameters* p) const { av::avcodec_parameters_free(&p); }
};
struct TFrameDeleter {
    void operator()(AVFrame* p) const { av::av_frame_free(&p); }
};
struct TPacketDeleter {
    void operator()(AVPacket* p) const { av::av_packet_free(&p); }
};
struct TSwsContextDeleter {
    void operator()(SwsContext* p) const { av::sws_freeContext(p); }
};
struct TSwrContextDeleter {
    void operator()(SwrContext* p) const { av::swr_free(&p); }
};
struct TFilterGraphDeleter {
    void operator()(AVFilterGraph* p) const { av::avfilter_graph_free(&p); }
};
struct TFilterInOutDeleter {
    void operator()(AVFilterInOut* p) const { av::avfilter_inout_free(&p); }
};
struct TBSFContextDeleter {
    void operator()(AVBSFContext* p) const { av::av_bsf_free(&p); }
};
struct TAudioFifoDeleter {
    void operator()(AVAudioFifo* p) const { av::av_audio_fifo_free(p); }
};
struct TFifoDeleter {
    void operator()(AVFifo* p) const { av::av_fifo_freep2(&p); }
};
struct TIOContextDeleter {  // a custom AVIOContext: frees its buffer and itself
    void operator()(AVIOContext* p) const {
        if (p) av::av_freep(&p->buffer);
        av::avio_context_free(&p);
    }
};
struct TAVMemoryDeleter {
    void operator()(void* p) const { av::av_free(p); }
};
struct TTxContextDeleter {
    void operator()(AVTXContext* p) const { av::av_tx_uninit(&p); }
};

using TInputContextPtr = std::unique_ptr<AVFormatContext, TInputContextDeleter>;
using TOutputContextPtr = std::unique_ptr<AVFormatContext, TOutputContextDeleter>;
using TFormatContextPtr = std::unique_ptr<AVFormatContext, TFormatContextDeleter>;
using TCodecContextPtr = std::unique_ptr<AVCodecContext, TCodecContextDeleter>;
using TCodecParametersPtr = std::unique_ptr<AVCodecParameters, TCodecParametersDeleter>;
using TFramePtr = std::unique_ptr<AVFrame, TFrameDeleter>;
using TPacketPtr = std::unique_ptr<AVPacket, TPacketDeleter>;
using TSwsContextPtr = std::unique_ptr<SwsContext, TSwsContextDeleter>;
using TSwrContextPtr = std::unique_ptr<SwrContext, TSwrContextDeleter>;
using TFilterGraphPtr = std::unique_ptr<AVFilterGraph, TFilterGraphDeleter>;
using TFilterInOutPtr = std::unique_ptr<AVFilterInOut, TFilterInOutDeleter>;
using TBSFContextPtr = std::unique_ptr<AVBSFContext, TBSFContextDeleter>;
using TAudioFifoPtr = std::unique_ptr<AVAudioFifo, TAudioFifoDeleter>;
using TFifoPtr = std::unique_ptr<AVFifo, TFifoDeleter>;
using TIOContextPtr = std::unique_ptr<AVIOContext, TIOContextDeleter>;
using TTxContextPtr = std::unique_ptr<AVTXContext, TTxContextDeleter>;
template <class T>
using TAVMemoryPtr = std::unique_ptr<T, TAVMemoryDeleter>;

// An AVDictionary owned by the holder (options passed to open calls and the like).
class TDictionary {
public:
    TDictionary() = default;
    ~TDictionary() { av::av_dict_free(&FDict); }
    TDictionary(const TDictionary&) = delete;
    TDictionary& operator=(const TDictionary&) = delete;
    TDictionary(TDictionary&& o) noexcept : FDict(o.FDict) { o.FDict = nullptr; }
    TDictionary& operator=(TDictionary&& o) noexcept {
        if (this != &o) {
            av::av_dict_free(&FDict);
            FDict = o.FDict;
            o.FDict = nullptr;
        }
        return *this;
    }
    AVDictionary* Get() const { return FDict; }
    AVDictionary** Address() { return &FDict; }  // for calls that take and update the dictionary
    int Set(const char* AKey, const char* AValue, int AFlags = 0) { return av::av_dict_set(&FDict, AKey, AValue, AFlags); }
    int Count() const { return av::av_dict_count(FDict); }

private:
    AVDictionary* FDict = nullptr;
};

inline TFramePtr MakeFrame() { return TFramePtr(av::av_frame_alloc()); }
inline TPacketPtr MakePacket() { return TPacketPtr(av::av_packet_alloc()); }

}  // namespace vidorra
