// Helpers of the task engine tests: building a task from option records, probing outputs with
// the libraries, and capturing the engine's log.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FFEncoderTypes.h"
#include "FFLog.h"
#include "FFPtr.h"
#include "FFUtils.h"
#include "FFmpeg.h"
#include "UnicodeProtocol.h"

namespace vidorra::test {

// Collects the log lines of the process logger while it exists.
class TLogCapture {
public:
    TLogCapture() {
        FFLogger().TriggerEventInMainThread = false;
        FFLogger().OnLog = [this](const void*, TThreadID, TLogLevel, const std::string& AMessage) {
            std::lock_guard lock(FLock);
            FLines.push_back(AMessage);
        };
    }
    ~TLogCapture() { FFLogger().OnLog = nullptr; }
    bool Contains(const std::string& AText) const {
        std::lock_guard lock(FLock);
        return std::any_of(FLines.begin(), FLines.end(),
                           [&](const std::string& ALine) { return ALine.find(AText) != std::string::npos; });
    }

private:
    mutable std::mutex FLock;
    std::vector<std::string> FLines;
};

struct TProbedStream {
    AVMediaType Type = AVMEDIA_TYPE_UNKNOWN;
    AVCodecID Codec = AV_CODEC_ID_NONE;
    int Packets = 0;
    std::int64_t Bytes = 0;  // the packets' sizes added up
    double FirstPts = 1e9;   // seconds, smallest presentation time
    double End = -1e9;       // seconds, largest presentation time plus duration
    std::string Language;
    int Width = 0;
    int Height = 0;
    std::uint32_t CodecTag = 0;
    int SampleRate = 0;
    int Channels = 0;
};
struct TProbe {
    bool Opened = false;
    double Duration = 0;  // seconds, as the container declares it
    std::vector<TProbedStream> Streams;
    int Chapters = 0;
    std::string Title;
};

// Opens a file with the libraries and reads every packet.
inline TProbe Probe(const std::string& AFileName) {
    TProbe probe;
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFileName), nullptr, nullptr) < 0) return probe;
    TInputContextPtr ctx(raw);
    if (av::avformat_find_stream_info(ctx.get(), nullptr) < 0) return probe;
    probe.Opened = true;
    probe.Duration = ctx->duration == AV_NOPTS_VALUE ? 0 : static_cast<double>(ctx->duration) / AV_TIME_BASE;
    probe.Chapters = static_cast<int>(ctx->nb_chapters);
    probe.Title = MetadataValue(ctx->metadata, "title", "");
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        TProbedStream s;
        s.Type = ctx->streams[i]->codecpar->codec_type;
        s.Codec = ctx->streams[i]->codecpar->codec_id;
        s.Language = MetadataValue(ctx->streams[i]->metadata, "language", "");
        const AVCodecParameters* par = ctx->streams[i]->codecpar;
        s.Width = par->width;
        s.Height = par->height;
        s.CodecTag = par->codec_tag;
        s.SampleRate = par->sample_rate;
        s.Channels = par->ch_layout.nb_channels;
        probe.Streams.push_back(s);
    }
    TPacketPtr packet = MakePacket();
    while (av::av_read_frame(ctx.get(), packet.get()) >= 0) {
        TProbedStream& s = probe.Streams[packet->stream_index];
        const AVRational tb = ctx->streams[packet->stream_index]->time_base;
        ++s.Packets;
        s.Bytes += packet->size;
        const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (ts != AV_NOPTS_VALUE) {
            s.FirstPts = std::min(s.FirstPts, ts * av_q2d(tb));
            s.End = std::max(s.End, (ts + packet->duration) * av_q2d(tb));
        }
        av::av_packet_unref(packet.get());
    }
    return probe;
}

// Copy of every stream kind.
inline TOutputOptions CopyOptions() {
    TOutputOptions options;
    options.VideoCodec = "copy";
    options.AudioCodec = "copy";
    options.SubtitleCodec = "copy";
    return options;
}

struct TTaskInput {
    std::string FileName;
    TInputOptions Options;
};

// A task with its inputs opened and its output created the way the encoder builds one.
// Building failures are recorded in Error (the task is returned as far as it got).
struct TBuiltTask {
    std::unique_ptr<TCustomFFmpeg> Task;
    std::string Error;
};

inline TBuiltTask BuildTask(const std::vector<TTaskInput>& AInputs, const std::string& AOutput,
                            TOutputOptions AOutputOptions) {
    TBuiltTask built{std::make_unique<TCustomFFmpeg>(20), {}};
    TCustomFFmpeg& task = *built.Task;
    task.Fverbose = -1;
    try {
        for (TTaskInput input : AInputs) {
            task.ApplyInputOptions(input.Options, input.FileName);
            if (!task.OpenInputFile(input.FileName)) {
                built.Error = task.LastErrMsg();
                return built;
            }
        }
        if (!AOutput.empty()) {
            task.ApplyOutputOptions(AOutputOptions, AOutput);
            if (task.CreateOutputFile(AOutput, AOutputOptions.Join) < 0) {
                built.Error = task.LastErrMsg();
                return built;
            }
            task.ApplyStreamOptions(AOutputOptions);
            if (AOutputOptions.Join) task.SetupJoin();
        }
    } catch (const std::exception& e) {
        built.Error = e.what();
    }
    return built;
}

}  // namespace vidorra::test
