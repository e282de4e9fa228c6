// A picture as the converter and the frame hooks see it: up to four planes with their row lengths
// (the layout of the first members of AVFrame, limited to four planes).
#pragma once

#include <cstdint>

extern "C" {
#include <libavutil/frame.h>
}

namespace vidorra {

struct TPicture {
    std::uint8_t* data[4] = {};
    int linesize[4] = {};
};

// The planes of AFrame (not owned; valid while the frame holds them).
inline TPicture PictureOf(const AVFrame* AFrame) {
    TPicture picture;
    for (int i = 0; i < 4; ++i) {
        picture.data[i] = AFrame->data[i];
        picture.linesize[i] = AFrame->linesize[i];
    }
    return picture;
}

}  // namespace vidorra
