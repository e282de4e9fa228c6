// Small synthetic frames and a log recorder for the filter, converter and hook tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FFLoadEntryPoints.h"
#include "FFLog.h"
#include "FFPtr.h"

namespace vidorra::test {

// A frame with its own buffers; every sample of plane p at (x, y) is AFill(p, x, y).
inline TFramePtr MakeVideoFrame(int AWidth, int AHeight, AVPixelFormat AFormat,
                                const std::function<int(int, int, int)>& AFill, int64_t APts = 0) {
    TFramePtr frame = MakeFrame();
    frame->width = AWidth;
    frame->height = AHeight;
    frame->format = AFormat;
    frame->pts = APts;
    EXPECT_EQ(av::av_frame_get_buffer(frame.get(), 0), 0);
    const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(AFormat);
    int rowBytes[4] = {};
    av::av_image_fill_linesizes(rowBytes, AFormat, AWidth);
    for (int p = 0; p < 4 && frame->data[p]; ++p) {
        const bool chroma = p == 1 || p == 2;
        const int h = chroma ? -((-AHeight) >> desc->log2_chroma_h) : AHeight;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < rowBytes[p]; ++x)
                frame->data[p][y * frame->linesize[p] + x] = static_cast<uint8_t>(AFill(p, x, y));
    }
    return frame;
}

// Sample of plane p at (x, y).
inline int Sample(const AVFrame* AFrame, int APlane, int AX, int AY) {
    return AFrame->data[APlane][AY * AFrame->linesize[APlane] + AX];
}

// Size of plane p in samples (chroma rounded up).
inline std::pair<int, int> PlaneSize(const AVFrame* AFrame, int APlane) {
    const AVPixFmtDescriptor* desc = av::av_pix_fmt_desc_get(static_cast<AVPixelFormat>(AFrame->format));
    if (APlane == 1 || APlane == 2)
        return {-((-AFrame->width) >> desc->log2_chroma_w), -((-AFrame->height) >> desc->log2_chroma_h)};
    return {AFrame->width, AFrame->height};
}

// Installs a logger at debug level that records every line it receives (on the calling thread).
class TLogRecorder {
public:
    TLogRecorder() {
        FLogger.TriggerEventInMainThread = false;
        FLogger.SetLogLevel(TLogLevel::llDebug);
        FLogger.InstallAVLogCallback();
        FLogger.OnLog = [this](const void*, TThreadID, TLogLevel ALevel, const std::string& AText) {
            std::lock_guard lock(FLock);
            FLines.push_back({ALevel, AText});
        };
    }
    ~TLogRecorder() { ClearPendingLogLines(); }
    // Lines at ALevel that contain AText.
    int Count(TLogLevel ALevel, const std::string& AText) {
        std::lock_guard lock(FLock);
        int n = 0;
        for (auto& [level, text] : FLines) n += level == ALevel && text.find(AText) != std::string::npos;
        return n;
    }
    std::string All() {
        std::lock_guard lock(FLock);
        std::string all;
        for (auto& line : FLines) all += line.second + "\n";
        return all;
    }

private:
    TFFLogger FLogger;
    std::mutex FLock;
    std::vector<std::pair<TLogLevel, std::string>> FLines;
};

}  // namespace vidorra::test
