// The program's own file access for names the libraries cannot open themselves: names in the
// "unicode:utf8:" form, and named pipes (read with waits the interrupt callback can end, where
// the library's file protocol would block in open() until a writer appears).
#pragma once

#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

namespace vidorra {

// Opens an input format context for a name as handed to the libraries (FileNameForLibrary).
// *ACtx may be a context prepared by the caller (interrupt callback, options) or null. Returns
// 0 or the library's error code; on failure *ACtx is freed and null, as avformat_open_input does.
int OpenInputContext(AVFormatContext** ACtx, const std::string& AName, const AVInputFormat* AFormat,
                     AVDictionary** AOptions);
// Closes a context opened by OpenInputContext, with our I/O when it has it.
void CloseInputContext(AVFormatContext** ACtx);

// Opens byte I/O (AVIO_FLAG_READ, AVIO_FLAG_WRITE or AVIO_FLAG_READ_WRITE) for a name as handed
// to the libraries; the unicode form and named pipes get our I/O, others avio_open2.
int OpenIOContext(AVIOContext** APb, const std::string& AName, int AFlags, const AVIOInterruptCB* AInterrupt,
                  AVDictionary** AOptions);
// Flushes and closes I/O opened by OpenIOContext; *APb becomes null. Returns 0 or an error code.
int CloseIOContext(AVIOContext** APb);

// True when APb is one of our own I/O contexts.
bool IsOwnIOContext(const AVIOContext* APb);

}  // namespace vidorra
