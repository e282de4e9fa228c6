/*
 * Catches SIGTERM and SIGHUP with a handler that only writes each signal's number as one byte into
 * a non-blocking pipe, and reads those bytes back on the event loop through a socket notifier on
 * the pipe's reading end. The handler reaches the pipe only through the atomic WriteEnd, which the
 * constructor sets and the destructor clears; a set WriteEnd means an object is already alive.
 */
#include "CloseSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vidorra {

namespace {

// The handler's only state: the pipe's writing end, safe to use there.
std::atomic<int> WriteEnd{-1};
constexpr int CloseSignalNumbers[] = {SIGTERM, SIGHUP};
constexpr int CloseSignalCount = sizeof CloseSignalNumbers / sizeof CloseSignalNumbers[0];
// The handlers in place before, indexed like CloseSignalNumbers, put back by the destructor.
struct sigaction PreviousActions[CloseSignalCount];

void HandleCloseSignal(int ASignal) {
    // write may change errno, and the interrupted code may still be reading it.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(ASignal);
    const int fd = WriteEnd.load();
    // On a full pipe the non-blocking write fails at once and that signal's byte is dropped, so
    // the handler never blocks.
    if (fd >= 0) (void)!::write(fd, &byte, 1);
    errno = saved;
}

}  // namespace

TCloseSignals::TCloseSignals() {
    if (WriteEnd.load() >= 0) throw std::logic_error("the close signals are caught already");
    if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot create the signal pipe: ") + std::strerror(errno));
    WriteEnd = FPipe[1];
    struct sigaction action {};
    action.sa_handler = HandleCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < CloseSignalCount; ++i) ::sigaction(CloseSignalNumbers[i], &action, &PreviousActions[i]);
    FNotifier = std::make_unique<QSocketNotifier>(FPipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { ReadPipe(); });
}

TCloseSignals::~TCloseSignals() {
    for (int i = 0; i < CloseSignalCount; ++i) ::sigaction(CloseSignalNumbers[i], &PreviousActions[i], nullptr);
    // Cleared after the earlier handlers are back, so no handler of ours writes to a descriptor
    // about to be closed.
    WriteEnd = -1;
    FNotifier.reset();
    ::close(FPipe[0]);
    ::close(FPipe[1]);
}

void TCloseSignals::ReadPipe() {
    unsigned char bytes[16];
    ssize_t count;
    // Drains the pipe until read fails with nothing left; each byte read is one signal.
    while ((count = ::read(FPipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            if (OnSignal) OnSignal(bytes[i]);
}

}  // namespace vidorra
