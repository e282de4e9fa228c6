/*
 * Decides whether a file holds media by opening it and reading one packet, and removes regular
 * files that hold none.
 */
#include "OutputCheck.h"

#include <sys/stat.h>
#include <unistd.h>

#include "FFLoadEntryPoints.h"
#include "FFPtr.h"
#include "FFUtils.h"
#include "UnicodeProtocol.h"

namespace vidorra {

bool HoldsMedia(const std::string& AFileName) {
    AVFormatContext* raw = nullptr;
    if (OpenInputContext(&raw, FileNameForLibrary(AFileName), nullptr, nullptr) < 0) return false;
    TInputContextPtr context(raw);
    TPacketPtr packet = MakePacket();
    const bool read = av::av_read_frame(context.get(), packet.get()) >= 0;
    av::av_packet_unref(packet.get());
    return read;
}

bool RemoveOutputWithoutMedia(const std::string& AFileName) {
    struct stat st {};
    if (::stat(AFileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // An empty file is removed without being opened; a missing or non-regular file is kept.
    if (st.st_size > 0 && HoldsMedia(AFileName)) return false;
    return ::unlink(AFileName.c_str()) == 0;
}

}  // namespace vidorra
