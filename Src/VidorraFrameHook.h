/* The interface of frame-hook modules: shared libraries that a conversion loads (the "vhook"
 * option: the module's file name followed by its arguments) and calls for every decoded picture
 * before it is filtered and encoded.
 *
 * A module exports, with C linkage:
 *   Configure  called once when the hook is added, with argv[0] the module's file name and
 *              argv[1..argc-1] its arguments; it stores its context in *ctxp and answers 0, or
 *              non-zero to refuse. Optional for a module that takes no arguments.
 *   Process    called for every picture, in place, on the conversion's thread.
 *   Release    called once when the conversion ends, with the context. Optional.
 * A module stays loaded until the process ends; several conversions may use it at the same time,
 * each with its own context. */
#ifndef VIDORRA_FRAME_HOOK_H
#define VIDORRA_FRAME_HOOK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Up to four planes with their row lengths in bytes. */
typedef struct VidorraPicture {
    uint8_t* data[4];
    int linesize[4];
} VidorraPicture;

/* pix_fmt: the media library's AVPixelFormat value; pts: microseconds. */
typedef int (*VidorraHookConfigure)(void** ctxp, int argc, char* argv[]);
typedef void (*VidorraHookProcess)(void* ctx, VidorraPicture* pict, int pix_fmt, int width, int height, int64_t pts);
typedef void (*VidorraHookRelease)(void* ctx);

#define VIDORRA_HOOK_EXPORT __attribute__((visibility("default")))

#ifdef VIDORRA_HOOK_MODULE
VIDORRA_HOOK_EXPORT int Configure(void** ctxp, int argc, char* argv[]);
VIDORRA_HOOK_EXPORT void Process(void* ctx, VidorraPicture* pict, int pix_fmt, int width, int height, int64_t pts);
VIDORRA_HOOK_EXPORT void Release(void* ctx);
#endif

#ifdef __cplusplus
}
#endif

#endif
