/* A frame-hook module without Configure and Release: inverts the luma plane. */
#define VIDORRA_HOOK_MODULE
#include "VidorraFrameHook.h"

void Process(void* ctx, VidorraPicture* pict, int pix_fmt, int width, int height, int64_t pts) {
    (void)ctx;
    (void)pix_fmt;
    (void)pts;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pict->data[0][y * pict->linesize[0] + x] = (uint8_t)(255 - pict->data[0][y * pict->linesize[0] + x]);
}
