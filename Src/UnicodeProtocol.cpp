/*
 * Opens media files and FIFOs through a descriptor-backed AVIOContext whenever the given name
 * differs from its FileNameFromLibrary form or names a FIFO, and otherwise hands the name straight
 * to avformat_open_input or avio_open2. OpenOwn stores the descriptor and the caller's interrupt
 * callback in a heap TOwnFile, which becomes the context's opaque; OwnRead, OwnWrite and OwnSeek
 * serve the library through it. FIFOs are opened non-blocking, and each transfer polls in 50 ms
 * slices, checking the interrupt between slices. IsOwnIOContext spots these contexts by their read
 * callback, so the close functions free the buffer, descriptor and TOwnFile that the library does
 * not own.
 */
#include "UnicodeProtocol.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "FFLoadEntryPoints.h"
#include "FFUtils.h"

namespace vidorra {

namespace {

constexpr int IOBufferSize = 32768;
// Caps each poll and each sleep between open retries, so an interrupt is noticed within about 50
// ms.
constexpr int PipeWaitSliceMs = 50;

// The connection: a file descriptor and, for pipes, the interrupt callback that may end a wait.
struct TOwnFile {
    int Fd = -1;
    bool IsPipe = false;
    AVIOInterruptCB Interrupt{};
};

// A zero-initialized Interrupt has no callback and so never interrupts.
bool Interrupted(const TOwnFile& AFile) {
    return AFile.Interrupt.callback && AFile.Interrupt.callback(AFile.Interrupt.opaque);
}

// Waits until the descriptor is ready for AEvents; AVERROR_EXIT when interrupted meanwhile.
int WaitReady(const TOwnFile& AFile, short AEvents) {
    for (;;) {
        if (Interrupted(AFile)) return AVERROR_EXIT;
        pollfd p{AFile.Fd, AEvents, 0};
        // A timeout (n == 0) or EINTR goes round the loop again, which rechecks the interrupt
        // first.
        const int n = ::poll(&p, 1, PipeWaitSliceMs);
        if (n > 0) return 0;
        if (n < 0 && errno != EINTR) return AVERROR(errno);
    }
}

// Returns the byte count, AVERROR_EOF when read gives 0, or a negative AVERROR; EAGAIN from a
// non-blocking pipe retries after waiting again.
int OwnRead(void* AOpaque, uint8_t* ABuffer, int ASize) {
    auto* f = static_cast<TOwnFile*>(AOpaque);
    for (;;) {
        if (f->IsPipe) {
            if (int rc = WaitReady(*f, POLLIN); rc < 0) return rc;
        }
        const ssize_t n = ::read(f->Fd, ABuffer, static_cast<size_t>(ASize));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR && errno != EAGAIN) return AVERROR(errno);
    }
}

// Loops until all ASize bytes are written because write may take fewer; e.g. 32768 bytes with a
// pipe accepting 16384 needs a second pass from ABuffer + 16384.
int OwnWrite(void* AOpaque, uint8_t* ABuffer, int ASize) {  // the 5.1 signature is non-const
    auto* f = static_cast<TOwnFile*>(AOpaque);
    int done = 0;
    while (done < ASize) {
        if (f->IsPipe) {
            if (int rc = WaitReady(*f, POLLOUT); rc < 0) return rc;
        }
        const ssize_t n = ::write(f->Fd, ABuffer + done, static_cast<size_t>(ASize - done));
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return AVERROR(errno);
        }
        done += static_cast<int>(n);
    }
    return done;
}

// Pipes refuse to seek, AVSEEK_SIZE is answered from fstat, and AVSEEK_FORCE is masked off because
// lseek does not understand it.
int64_t OwnSeek(void* AOpaque, int64_t APosition, int AWhence) {
    auto* f = static_cast<TOwnFile*>(AOpaque);
    if (f->IsPipe) return AVERROR(ESPIPE);
    if (AWhence & AVSEEK_SIZE) {
        struct stat st{};
        return ::fstat(f->Fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t pos = ::lseek(f->Fd, APosition, AWhence & ~AVSEEK_FORCE);
    return pos < 0 ? AVERROR(errno) : pos;
}

bool IsPipe(const std::string& APath) {
    struct stat st{};
    return ::stat(APath.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

bool WantsOwnIO(const std::string& AName) {
    return AName != FileNameFromLibrary(AName) || IsPipe(AName);
}

// Opens the file behind AName (unicode form or pipe) and wraps it in an AVIOContext.
int OpenOwn(AVIOContext** APb, const std::string& AName, int AFlags, const AVIOInterruptCB* AInterrupt) {
    const std::string path = FileNameFromLibrary(AName);
    const bool pipe = IsPipe(path);
    int mode = O_RDONLY;
    // READ_WRITE includes the WRITE bit, so it must be tested before the plain write case.
    if ((AFlags & AVIO_FLAG_READ_WRITE) == AVIO_FLAG_READ_WRITE)
        mode = O_RDWR | O_CREAT | O_TRUNC;
    else if (AFlags & AVIO_FLAG_WRITE)
        mode = O_WRONLY | O_CREAT | O_TRUNC;
    // A pipe is opened without waiting for its other end; reads and writes then wait in slices.
    if (pipe) mode = (mode & ~(O_CREAT | O_TRUNC)) | O_NONBLOCK;
    auto* f = new TOwnFile;
    f->IsPipe = pipe;
    if (AInterrupt) f->Interrupt = *AInterrupt;
    f->Fd = ::open(path.c_str(), mode | O_CLOEXEC, 0666);
    int err = f->Fd < 0 ? AVERROR(errno) : 0;
    // ENXIO is what a non-blocking write-only open of a FIFO gives while no reader has it open.
    if (f->Fd < 0 && pipe && err == AVERROR(ENXIO)) {
        // Writing to a pipe nobody reads yet: wait for the reader like a blocking open would; an
        // interrupt ends the wait with its own code, as the libraries' opens give it.
        for (;;) {
            if (Interrupted(*f)) {
                err = AVERROR_EXIT;
                break;
            }
            ::usleep(PipeWaitSliceMs * 1000);
            f->Fd = ::open(path.c_str(), mode | O_CLOEXEC, 0666);
            if (f->Fd >= 0 || errno != ENXIO) {
                err = f->Fd < 0 ? AVERROR(errno) : 0;
                break;
            }
        }
    }
    if (f->Fd < 0) {
        delete f;
        return err;
    }
    auto* buffer = static_cast<unsigned char*>(av::av_malloc(IOBufferSize));
    // The write flag follows the WRITE bit, and f is the opaque the three callbacks receive.
    AVIOContext* pb = buffer ? av::avio_alloc_context(buffer, IOBufferSize, (AFlags & AVIO_FLAG_WRITE) ? 1 : 0, f,
                                                      OwnRead, OwnWrite, OwnSeek)
                             : nullptr;
    if (!pb) {
        av::av_free(buffer);
        ::close(f->Fd);
        delete f;
        return AVERROR(ENOMEM);
    }
    // Marking pipes unseekable keeps the library from calling OwnSeek on them.
    pb->seekable = pipe ? 0 : AVIO_SEEKABLE_NORMAL;
    *APb = pb;
    return 0;
}

// Flushes before freeing the buffer so pending output reaches the descriptor; opaque is read first
// because avio_context_free nulls *APb.
void CloseOwn(AVIOContext** APb) {
    AVIOContext* pb = *APb;
    if (!pb) return;
    if (pb->write_flag) av::avio_flush(pb);
    auto* f = static_cast<TOwnFile*>(pb->opaque);
    av::av_freep(&pb->buffer);
    av::avio_context_free(APb);
    if (f) {
        if (f->Fd >= 0) ::close(f->Fd);
        delete f;
    }
}

}  // namespace

bool IsOwnIOContext(const AVIOContext* APb) { return APb && APb->read_packet == OwnRead; }

int OpenInputContext(AVFormatContext** ACtx, const std::string& AName, const AVInputFormat* AFormat,
                     AVDictionary** AOptions) {
    if (!WantsOwnIO(AName)) return av::avformat_open_input(ACtx, AName.c_str(), AFormat, AOptions);
    // Allocates the format context when the caller gave none, so its interrupt_callback exists to
    // copy into TOwnFile.
    if (!*ACtx && !(*ACtx = av::avformat_alloc_context())) return AVERROR(ENOMEM);
    AVIOContext* pb = nullptr;
    if (int rc = OpenOwn(&pb, AName, AVIO_FLAG_READ, &(*ACtx)->interrupt_callback); rc < 0) {
        av::avformat_free_context(*ACtx);
        *ACtx = nullptr;
        return rc;
    }
    (*ACtx)->pb = pb;
    (*ACtx)->flags |= AVFMT_FLAG_CUSTOM_IO;
    // AVFMT_FLAG_CUSTOM_IO leaves pb to this code, so on failure it is closed here.
    const int rc = av::avformat_open_input(ACtx, FileNameFromLibrary(AName).c_str(), AFormat, AOptions);
    if (rc < 0) CloseOwn(&pb);  // the library freed the context, not our I/O
    return rc;
}

void CloseInputContext(AVFormatContext** ACtx) {
    if (!*ACtx) return;
    // The pointer is taken before avformat_close_input frees the context, which does not close
    // custom I/O.
    AVIOContext* own = IsOwnIOContext((*ACtx)->pb) ? (*ACtx)->pb : nullptr;
    av::avformat_close_input(ACtx);
    CloseOwn(&own);
}

int OpenIOContext(AVIOContext** APb, const std::string& AName, int AFlags, const AVIOInterruptCB* AInterrupt,
                  AVDictionary** AOptions) {
    if (WantsOwnIO(AName)) return OpenOwn(APb, AName, AFlags, AInterrupt);
    return av::avio_open2(APb, AName.c_str(), AFlags, AInterrupt, AOptions);
}

int CloseIOContext(AVIOContext** APb) {
    if (!*APb) return 0;
    if (IsOwnIOContext(*APb)) {
        // The context's error is saved before CloseOwn frees it and becomes the return value.
        const int err = (*APb)->error;
        CloseOwn(APb);
        return err;
    }
    return av::avio_closep(APb);
}

}  // namespace vidorra
