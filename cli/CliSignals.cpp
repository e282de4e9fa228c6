/*
 * Delivers stop signals through a pipe: the handler counts the signal and writes its number as one
 * byte, and a QSocketNotifier on the reading end drains the pipe from the event loop and calls
 * OnSignal for each byte. The handler's state lives in atomics outside the object, which is why
 * only one object may exist at a time.
 */
#include "CliSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vidorra::cli {

namespace {

// The handler's only state: the pipe's writing end and the count, both safe to use there.
std::atomic<int> WriteEnd{-1};
std::atomic<int> CaughtSignals{0};
constexpr int StopSignals[] = {SIGINT, SIGTERM};
struct sigaction PreviousActions[2];

void HandleStopSignal(int ASignal) {
    // write can change errno in the interrupted code, so it is put back before returning.
    const int saved = errno;
    CaughtSignals.fetch_add(1);
    const unsigned char byte = static_cast<unsigned char>(ASignal);
    const int fd = WriteEnd.load();
    // The pipe does not block: when it is full the byte is lost, though the count has already gone
    // up.
    if (fd >= 0) (void)!::write(fd, &byte, 1);
    errno = saved;
}

}  // namespace

TStopSignals::TStopSignals() {
    // WriteEnd is -1 exactly while no object exists.
    if (WriteEnd.load() >= 0) throw std::logic_error("the stop signals are caught already");
    if (::pipe2(FPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error(std::string("cannot create the signal pipe: ") + std::strerror(errno));
    CaughtSignals = 0;
    WriteEnd = FPipe[1];
    struct sigaction action {};
    action.sa_handler = HandleStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // The earlier actions are saved so the destructor can put them back.
    for (int i = 0; i < 2; ++i) ::sigaction(StopSignals[i], &action, &PreviousActions[i]);
    FNotifier = std::make_unique<QSocketNotifier>(FPipe[0], QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] { ReadPipe(); });
}

TStopSignals::~TStopSignals() {
    for (int i = 0; i < 2; ++i) ::sigaction(StopSignals[i], &PreviousActions[i], nullptr);
    WriteEnd = -1;
    FNotifier.reset();
    ::close(FPipe[0]);
    ::close(FPipe[1]);
}

int TStopSignals::Caught() const { return CaughtSignals.load(); }

void TStopSignals::ReadPipe() {
    unsigned char bytes[16];
    ssize_t count;
    // Reads until the pipe is empty (read then fails on the non-blocking end), so one activation
    // hands over every pending signal.
    while ((count = ::read(FPipe[0], bytes, sizeof bytes)) > 0)
        for (ssize_t i = 0; i < count; ++i)
            if (OnSignal) OnSignal(bytes[i]);
}

}  // namespace vidorra::cli
