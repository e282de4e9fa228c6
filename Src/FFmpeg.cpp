// Life cycle of a conversion task: creation, the worker thread, stop / pause / resume, the
// interrupt callbacks that end blocking library calls, termination and clean-up.
#include "FFmpeg.h"

#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <filesystem>

#include "FFLoad.h"
#include "FFUtils.h"
#include "FFUtilsThread.h"

namespace vidorra {

// ---- TManualResetEvent ----

void TManualResetEvent::Set() {
    {
        std::lock_guard lock(FLock);
        FSignalled = true;
    }
    FChanged.notify_all();
}

void TManualResetEvent::Reset() {
    std::lock_guard lock(FLock);
    FSignalled = false;
}

bool TManualResetEvent::IsSet() const {
    std::lock_guard lock(FLock);
    return FSignalled;
}

void TManualResetEvent::Wait() const {
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FSignalled; });
}

bool TManualResetEvent::WaitFor(std::chrono::milliseconds ATimeout) const {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, ATimeout, [this] { return FSignalled; });
}

// ---- TConvertThread ----

TConvertThread::~TConvertThread() {
    WaitFor();
    // Freed from its own termination handler (which the encoder never does: it delivers notices
    // on threads of their own): the thread cannot wait for itself.
    if (FThread.joinable()) FThread.detach();
}

void TConvertThread::Start() {
    FThread = std::thread([this] {
        FThreadID.store(std::this_thread::get_id());
        try {
            FOwner->RunTask();
        } catch (...) {
            // RunTask guards each of its steps; nothing may leave the thread.
        }
        FOwner->FStopEvent.Set();
    });
}

void TConvertThread::WaitFor() {
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

// ---- TCustomFFmpeg ----

std::mutex& CodecListLock() {
    static std::mutex lock;
    return lock;
}

TCustomFFmpeg::TCustomFFmpeg(int AMaxFiles) : FMaxFiles(AMaxFiles) {
    if (AMaxFiles < 1 || AMaxFiles > 512) throw EAssertionFailed("AMaxFiles must be in 1..512");
}

TCustomFFmpeg::~TCustomFFmpeg() {
    Stop(true);
    if (FThread) FThread->WaitFor();
    if (FTerminateThread.joinable()) FTerminateThread.join();
    CleanupTask();
}

std::int64_t TCustomFFmpeg::Clock() { return av::av_gettime_relative(); }

void TCustomFFmpeg::Log(TLogLevel ALevel, const char* AFormat, ...) const {
    va_list args;
    va_start(args, AFormat);
    char buffer[2048];
    std::vsnprintf(buffer, sizeof buffer, AFormat, args);
    va_end(args);
    FFLogger().Log(this, ALevel, std::string(buffer));
}

TConvertThread* TCustomFFmpeg::StartConvert(bool AUseThread, int /*APriority: the platform's default is kept*/) {
    if (FConverting || FTerminated) return nullptr;
    const char* missing = FDeferredBuild           ? nullptr  // built on its worker
                          : Foutput_files.empty() ? "At least one output file must be specified"
                          : Finput_files.empty()  ? "At least one input file must be specified"
                                                  : nullptr;
    if (missing) {
        CleanupTask();
        RecordFatal(missing);
        TerminateTask();
        return nullptr;
    }
    FConverting = true;
    FBroken = false;
    FFinished = false;
    FTerminated = false;
    if (!AUseThread) {
        RunTask();
        return nullptr;
    }
    FStopEvent.Reset();
    FThread = std::make_unique<TConvertThread>(this);
    TConvertThread* thread = FThread.get();
    thread->Start();
    return thread;
}

template <class F>
void TCustomFFmpeg::Guarded(F&& AStep) {
    try {
        AStep();
    } catch (const ETaskStopped& e) {
        // The stop ended a library call: the task ends as any stopped task does.
        Log(TLogLevel::llInfo, "Stopped during %s", e.what());
    } catch (const std::exception& e) {
        RecordFatal(e.what());
    } catch (...) {
        RecordFatal("Unknown error");
    }
}

void TCustomFFmpeg::RecordFatal(const std::string& AMessage) {
    FFLogger().Log(this, TLogLevel::llQuiet, AMessage);
    FFatalException = true;
    FFatalMessage = AMessage;
}

void TCustomFFmpeg::RunTask() {
    // The libraries' error lines on this thread give a failure its reason (WithLibraryReason).
    const TLibraryErrorCapture errorLines;
    FFinished = false;
    Guarded([this] {
        if (!FDeferredBuild) return;
        const std::function<std::string()> build = std::move(FDeferredBuild);
        FDeferredBuild = nullptr;
        if (FBroken) return;  // stopped before it was built: nothing to convert
        if (const std::string error = build(); !error.empty()) throw FFmpegException(error);
    });
    if (!FFatalException && !Finput_files.empty()) Guarded([this] { Transcode(); });
    Guarded([this] { CloseCodecs(); });
    Guarded([this] { DeliverOutputs(); });
    Guarded([this] { CleanupTask(); });
    // The C library keeps what a task freed for later allocations: its large blocks (pictures,
    // encoder state) come from heaps once one of that size has been freed, and a heap gives
    // nothing back to the system. A batch of tasks would grow by a part of each task; handing the
    // free pages back keeps a run at the peak of the tasks converting at once.
    ::malloc_trim(0);
    Guarded([this] { TerminateTask(); });
}

void TCustomFFmpeg::CloseCodecs() {
    std::lock_guard lock(CodecListLock());
    // The contexts belong to the stream records; closing here only ends the bookkeeping, the
    // records free them with the task's tables.
    FEncoderList.clear();
    FDecoderList.clear();
}

void TCustomFFmpeg::TerminateTask() {
    // Terminated before no longer converting: a task is never seen as neither (StopOrTerminate
    // would then deliver a second notice).
    FTerminated = true;
    FConverting = false;
    if (OnTerminate) OnTerminate(this);
}

void TCustomFFmpeg::Stop(bool AWaitForStop) {
    FBroken = true;
    if (FThread && FConverting) {
        FPauseGate.Set();
        if (AWaitForStop) {
            const bool mainThread = IsMainThread();
            while (!FStopEvent.WaitFor(std::chrono::milliseconds(20)))
                if (mainThread) ProcessPendingMessages();
        }
    } else {
        FLastRead = 0;  // a blocking open in progress gives up at once
    }
}

void TCustomFFmpeg::StopOrTerminate(bool AWaitForStop) {
    if (FConverting) {
        Stop(AWaitForStop);
    } else if (!FTerminated) {
        if (FTerminateThread.joinable()) FTerminateThread.join();
        FTermEvent.Reset();
        FTerminateThread = std::thread([this] {
            // Never started: its output's temporary file goes now, not when the task is freed.
            Guarded([this] { CleanupTask(); });
            try {
                TerminateTask();
            } catch (...) {
            }
            FTermEvent.Set();
        });
        if (AWaitForStop) FTermEvent.Wait();
    }
}

void TCustomFFmpeg::Pause() {
    if (FThread && FConverting) FPauseGate.Reset();
}

void TCustomFFmpeg::Resume() { FPauseGate.Set(); }

// ---- interrupts ----

bool TCustomFFmpeg::IsInterruptedProc(void* ASender) { return static_cast<TCustomFFmpeg*>(ASender)->IsInterrupted(); }

bool TCustomFFmpeg::IsBrokenProc(void* ASender) { return static_cast<TCustomFFmpeg*>(ASender)->FBroken.load(); }

bool TCustomFFmpeg::IsBrokenOrInterruptedProc(void* ASender) {
    auto* self = static_cast<TCustomFFmpeg*>(ASender);
    return self->FBroken.load() || self->IsInterrupted();
}

bool TCustomFFmpeg::StoppedBy(int ACode, const AVIOContext* APb) const {
    if (!FBroken) return false;
    return ACode == AVERROR_EXIT || (APb && APb->error == AVERROR_EXIT);
}

void TCustomFFmpeg::RaiseLibraryFailure(const std::string& AText, int ACode, const AVIOContext* APb) const {
    if (StoppedBy(ACode, APb)) throw ETaskStopped(ErrorText(AText, ACode));
    throw FFmpegException(WithLibraryReason(ErrorText(AText, ACode)));
}

bool TCustomFFmpeg::IsInterrupted() {
    const int timeout = FReadTimeout.load();
    const std::int64_t lastRead = FLastRead.load();
    if (timeout <= 0 || lastRead == INT64_MAX) return false;
    if (Clock() - lastRead <= static_cast<std::int64_t>(timeout) * 1000) return false;
    if (!FInterruptLogged.exchange(true))
        Log(TLogLevel::llInfo, lastRead == 0 ? "connecting/reading/writing canceled" : "connecting/reading/writing timeout");
    return true;
}

// ---- clean-up ----

void TCustomFFmpeg::DeliverOutputs() {
    const bool keepStopped = !FFinished && KeepStoppedOutput && FBroken && !FFatalException;
    for (TOutputFile& file : Foutput_files) {
        // A task whose output could not be delivered has failed: its other outputs go too.
        const bool finished = FFinished;
        if (!file.Context || !file.Owner || !file.WritesFile) continue;
        // A file system may report a failed write only when the file is closed.
        if (const int closed = file.Context->pb ? CloseIOContext(&file.Context->pb) : 0; closed < 0 && finished) {
            FFinished = false;
            RecordFatal(ErrorText(file.FileName, closed));
            continue;
        }
        const TOutputTarget& target = file.Target;
        if (target.WrittenName.empty()) {
            if (finished || keepStopped) FDeliveredOutputs.push_back(file.FileName);
            continue;
        }
        if (!finished && !(keepStopped && HoldsMedia(target.WrittenName))) continue;
        struct stat st {};
        if (::stat(target.WrittenName.c_str(), &st) != 0 || st.st_size == 0) continue;  // nothing written
        if (!finished) {
            // Stopped: the part never replaces a file (FFmpegOutputFile.h).
            if (const int rc = CommitStoppedOutput(target); rc < 0) {
                if (rc != AVERROR(EEXIST))
                    Log(TLogLevel::llError, "%s", ("Cannot keep the stopped part: " + ErrorText(target.FinalName, rc)).c_str());
                FDroppedOutputs.push_back(file.FileName);
                continue;
            }
        } else if (const int rc = CommitOutput(target); rc < 0) {
            // The task's work did not reach its name: it failed, and the earlier file stays.
            FFinished = false;
            RecordFatal("Cannot replace " + ErrorText(target.FinalName, rc));
            continue;
        }
        file.Target.WrittenName.clear();
        FDeliveredOutputs.push_back(file.FileName);
    }
}

void TCustomFFmpeg::FreeOutputFile(TOutputFile& AFile) {
    if (!AFile.Context || !AFile.Owner) {
        AFile.Context = nullptr;
        return;
    }
    if (AFile.WritesFile && AFile.Context->pb) CloseIOContext(&AFile.Context->pb);
    av::avformat_free_context(AFile.Context);
    AFile.Context = nullptr;
    if (!AFile.Target.WrittenName.empty()) {
        DiscardOutput(AFile.Target);
        AFile.Target.WrittenName.clear();
        return;
    }
    if (!AFile.WritesFile) return;
    // Written in place: a file left empty, or holding nothing worth keeping, goes.
    struct stat st {};
    if (::stat(AFile.FileName.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_size == 0 || AFile.Discard))
        ::unlink(AFile.FileName.c_str());
}

void TCustomFFmpeg::CleanupTask() {
    FreeWorkingTables();
    {
        std::lock_guard lock(CodecListLock());
        FEncoderList.clear();
        FDecoderList.clear();
    }
    // Stream records first: their encoders may refer to the output streams.
    Foutput_streams_for_file.clear();
    for (TOutputFile& file : Foutput_files) FreeOutputFile(file);
    Foutput_files.clear();
    Foutput_codecs.clear();
    Finput_files.clear();
    FInputFileNames.clear();
    Finput_files_ts_offset.clear();
    Finput_files_ts_scale.clear();
    Finput_files_sought.clear();
    Finput_files_base_offset.clear();
    Finput_files_job_seek.clear();
    Finput_files_start.clear();
    Finput_files_subfile.clear();
    Finput_files_charenc.clear();
    Finput_codecs.clear();
    FSubtitleBuffer.clear();
    FSubtitleBuffer.shrink_to_fit();
}

}  // namespace vidorra
