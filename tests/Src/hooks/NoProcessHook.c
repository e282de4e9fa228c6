/* A module that is not a frame hook: it has Configure but no Process. */
#define VIDORRA_HOOK_MODULE
#include "VidorraFrameHook.h"

int Configure(void** ctxp, int argc, char* argv[]) {
    (void)argc;
    (void)argv;
    *ctxp = 0;
    return 0;
}
