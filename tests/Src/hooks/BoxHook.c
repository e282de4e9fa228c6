/* A frame-hook module for the tests: fills a box of the luma plane with one value.
 * Arguments: x y width height value (none: an 8x8 box of 255 at 0,0). Counts its calls in
 * exported variables the tests read. */
#define VIDORRA_HOOK_MODULE
#include <stdlib.h>

#include "VidorraFrameHook.h"

typedef struct Box {
    int X, Y, W, H, Value;
} Box;

VIDORRA_HOOK_EXPORT int BoxHookProcessed = 0;
VIDORRA_HOOK_EXPORT int BoxHookReleased = 0;
VIDORRA_HOOK_EXPORT int64_t BoxHookLastPts = -1;

int Configure(void** ctxp, int argc, char* argv[]) {
    Box* box = malloc(sizeof(Box));
    if (!box) return -1;
    *box = (Box){0, 0, 8, 8, 255};
    if (argc == 6) {
        int* fields[] = {&box->X, &box->Y, &box->W, &box->H, &box->Value};
        for (int i = 0; i < 5; ++i) {
            char* end;
            *fields[i] = (int)strtol(argv[i + 1], &end, 10);
            if (*end) argc = -1;
        }
    }
    if (argc != 1 && argc != 6) {
        free(box);
        return 1;
    }
    *ctxp = box;
    return 0;
}

void Process(void* ctx, VidorraPicture* pict, int pix_fmt, int width, int height, int64_t pts) {
    const Box* box = ctx;
    (void)pix_fmt; /* the luma plane of any planar YUV picture */
    for (int y = box->Y; y < box->Y + box->H && y < height; ++y)
        for (int x = box->X; x < box->X + box->W && x < width; ++x) pict->data[0][y * pict->linesize[0] + x] = (uint8_t)box->Value;
    BoxHookProcessed++;
    BoxHookLastPts = pts;
}

void Release(void* ctx) {
    free(ctx);
    BoxHookReleased++;
}
