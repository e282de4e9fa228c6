// The encoder component: an ordered list of conversion tasks (TFFmpeg), built with AddTask,
// AddInputFile and SetOutputFile, run with Start(N) on at most N worker threads at once (or one
// after another on the calling thread with Start(0)), paused, resumed and stopped. Its events
// report progress, the end of every task and of the whole run, preview bitmaps, and the hooks that
// see decoded video frames and audio samples.
//
// Threads of a run (Start(N), N > 0):
//   * each converting task has its worker (TConvertThread of the task engine);
//   * progress and preview-bitmap events are moved to the user-interface thread with a waiting
//     call when TriggerEventInMainThread is set; hooks are called on the worker;
//   * termination notices are delivered on short-lived threads, one per notice, in the order the
//     tasks ended; a notice waits until the handler of the one before it has returned, so the
//     final notice (TaskIndex -1) always comes after the last task's handler;
//   * one lock per event kind serialises that kind of handler across tasks; the termination lock
//     also serialises the end of a task with the start of the next one.
// Start(0) converts every task on the calling thread; OnTerminate is then called there directly.
// The building calls take file names only: their stream forms ("stream:%d:%s") are not built.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FFBaseComponent.h"
#include "FFDecode.h"
#include "FFEncoderOptions.h"
#include "FFEncoderTypes.h"
#include "FFmpeg.h"

class QImage;

namespace vidorra {

class TCustomEncoder;

// Payload of the video hook events. Update and StopHook go back to the task: Update false leaves
// the frame as it was, StopHook true ends the hook for that task.
struct THookInfo {
    int TaskIndex = 0;
    QImage* Bitmap = nullptr;  // the frame, VideoHookBitsPixel deep; may be drawn on
    int FrameNumber = 0;
    std::int64_t PTS = 0;      // microseconds
    bool Update = true;
    bool StopHook = false;
};

// Payload of the preview-bitmap event.
struct TPreviewInfo {
    int TaskIndex = 0;
    QImage* Bitmap = nullptr;
    int FrameNumber = 0;
    std::int64_t PTS = 0;  // microseconds
};

// Priority of the worker threads (kept for callers; the workers run at the platform's default).
enum class TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// One task of the encoder: the task engine plus the stored option records and one decoder per
// opened input (attached to the opened input, read-only).
class TFFmpeg : public TCustomFFmpeg {
public:
    TFFmpeg(TCustomEncoder* AParent, int AMaxFiles);
    ~TFFmpeg() override;

    TCustomEncoder* Parent() const { return FParent; }
    // The decoder describing input AIndex while the task holds its inputs (until it has run);
    // null afterwards, when the inputs are closed.
    TFFDecoder* Decoder(int AIndex) const;
    // The stored copies of the records (a failed open leaves the defaults).
    const TInputOptions& InputOptions(int AIndex) const { return FInputOptions.at(AIndex); }
    const TOutputOptions& OutputOptions(int AIndex) const { return FOutputOptions.at(AIndex); }
    int InputOptionsCount() const { return static_cast<int>(FInputOptions.size()); }
    int OutputOptionsCount() const { return static_cast<int>(FOutputOptions.size()); }

private:
    friend class TCustomEncoder;
    TCustomEncoder* FParent;
    std::vector<std::unique_ptr<TFFDecoder>> FDecoders;  // by input index
    std::vector<TInputOptions> FInputOptions;            // by input index
    std::vector<TOutputOptions> FOutputOptions;          // by output index
};

// The ordered task list; owns its tasks.
class TFFmpegList {
public:
    int Add(std::unique_ptr<TFFmpeg> ATask);
    void Clear();
    void Delete(int AIndex);
    void Exchange(int AIndex1, int AIndex2);
    // An index outside the list raises std::out_of_range "List index out of bounds (%d)".
    TFFmpeg* Item(int AIndex) const;
    int IndexOf(const TCustomFFmpeg* ATask) const;
    int Count() const { return static_cast<int>(FItems.size()); }

    void PauseAll();
    void ResumeAll();
    void StopAll(bool AWaitForStop);  // stop for converting tasks, a notice for unstarted ones
    void SetPostHooks(bool APreview, bool APreviewBitmap);

private:
    void CheckIndex(int AIndex) const;
    std::vector<std::unique_ptr<TFFmpeg>> FItems;
};

// Delivers termination notices, each on a short-lived thread of its own, strictly in the order
// they were posted: a notice's thread waits until the notice before it has been handled.
class TTerminateNotices {
public:
    TTerminateNotices() = default;
    ~TTerminateNotices();
    TTerminateNotices(const TTerminateNotices&) = delete;
    TTerminateNotices& operator=(const TTerminateNotices&) = delete;

    void Post(std::function<void()> ADeliver);
    // Waits until every posted notice has been handled; the user-interface thread keeps running
    // pending calls meanwhile (a handler may be waiting for it).
    void WaitUntilDelivered();

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::uint64_t FPosted = 0;
    std::uint64_t FDelivered = 0;
};

class TCustomEncoder : public TFFBaseComponent {
public:
    // Event types; Sender is the encoder, except for OnBeforeFindStreamInfo (the task).
    using TProgressEvent = std::function<void(TCustomEncoder* Sender, TProgressInfo* AProgressInfo)>;
    using TTerminateEvent = std::function<void(TCustomEncoder* Sender, const TTerminateInfo& ATerminateInfo)>;
    using TPreviewBitmapEvent = std::function<void(TCustomEncoder* Sender, const TPreviewInfo& APreviewInfo)>;
    using TVideoHookEvent = std::function<void(TCustomEncoder* Sender, THookInfo* AHookInfo)>;
    using TAudioHookEvent =
        std::function<void(TCustomEncoder* Sender, int ATaskIndex, std::int64_t APTS, void* ASample, int ASize,
                           int ASampleRate, int AChannels, AVSampleFormat ASampleFormat)>;
    using TBeforeFindStreamInfoEvent = std::function<void(TFFmpeg* Sender, AVFormatContext* AFormatContext)>;

    TCustomEncoder();
    ~TCustomEncoder() override;

    // ---- building (each raises "Cannot %s while working." while Working) ----

    // Creates a task and opens its first input: the task's index, or -1 with LastErrMsg.
    int AddTask(const std::string& AFileName, const TInputOptions* AOptions = nullptr);
    // The same with option text: "TimeStart" lines set TimeStart, the rest become ExtOptions.
    int AddTask(const std::string& AFileName, const std::string& AExtOptions);
    // Adds a further input to a task (an invalid index raises std::out_of_range).
    bool AddInputFile(int ATaskIndex, const std::string& AFileName, const TInputOptions* AOptions = nullptr);
    bool AddInputFile(int ATaskIndex, const std::string& AFileName, const std::string& AExtOptions);
    // Creates the task's output (each call one more output).
    bool SetOutputFile(int ATaskIndex, const std::string& AFileName, const TOutputOptions* AOptions = nullptr);
    // A task of one input and one output that is built (its input opened, its output created)
    // only when it starts, on its worker: a long job's many chunks hold nothing until they
    // convert. A failure of that building is the task's failure. The task's index.
    int AddDeferredTask(const std::string& AFileName, const TInputOptions& AInput, const std::string& AOutputFile,
                        const TOutputOptions& AOutput);
    // The same with option text: "AudioHook", "VideoInputHook", "VideoOutputHook", "Join",
    // "VideoHookBitsPixel", "TimeStart" and "TimeLength" lines set those fields, the rest become
    // ExtOptions.
    bool SetOutputFile(int ATaskIndex, const std::string& AFileName, const std::string& AExtOptions);
    // Frees every task and returns to Idle; raises "Cannot ClearTasks while working." during a run.
    void ClearTasks();
    void Exchange(int ATaskIndex1, int ATaskIndex2);
    void RemoveTask(int ATaskIndex);
    int GetTaskIndex(const TCustomFFmpeg* AFFmpeg) const { return FFFmpegList.IndexOf(AFFmpeg); }
    int TasksCount() const { return FFFmpegList.Count(); }
    TFFmpeg* Task(int AIndex) const { return FFFmpegList.Item(AIndex); }

    // ---- libraries ----

    bool LoadAVLib(const std::string& APath);
    bool AVLibLoaded() const;
    void UnloadAVLib();

    // ---- running ----

    // Starts the queued tasks, at most AThreadCount at once on workers; 0 converts them all on the
    // calling thread before returning. An empty list ends the run at once with the final notice.
    void Start(int AThreadCount);
    void Pause();
    void Resume();
    // No further task starts; converting tasks are asked to stop (AWaitForStop: waited for, the
    // user-interface thread running pending calls meanwhile), unstarted tasks get their notices.
    // From inside a progress, preview or hook handler it never waits (the worker waits for the
    // handler).
    void Stop(bool AWaitForStop);

    // ---- properties ----

    const std::string& LastErrMsg() const { return FLastErrMsg; }
    void* UserData() const { return FData; }
    void SetUserData(void* AValue) { FData = AValue; }
    int CustomMaxFiles() const { return FCustomMaxFiles; }
    void SetCustomMaxFiles(int AValue) { FCustomMaxFiles = AValue; }
    bool HaltOnInvalidOption() const { return FHaltOnInvalidOption; }
    void SetHaltOnInvalidOption(bool AValue) { FHaltOnInvalidOption = AValue; }
    // Stopped tasks keep what they converted under the output's name when it holds media and no
    // file has that name (the rule of FFmpegOutputFile.h), instead of removing it; read as each
    // task starts. On by default: the window's Cancel and vidorra-cli's stop follow one rule.
    bool KeepStoppedOutputs() const { return FKeepStoppedOutputs.load(); }
    void SetKeepStoppedOutputs(bool AValue) { FKeepStoppedOutputs.store(AValue); }
    bool Preview() const { return FPreview; }
    void SetPreview(bool AValue);
    bool PreviewBitmap() const { return FPreviewBitmap; }
    void SetPreviewBitmap(bool AValue);
    int ProgressInterval() const { return FProgressInterval; }
    void SetProgressInterval(int AValue) { FProgressInterval = AValue <= 100 ? 100 : AValue; }  // ms
    int ReadTimeout() const { return FReadTimeout; }
    void SetReadTimeout(int AValue) { FReadTimeout = AValue; }  // ms
    TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TThreadPriority AValue) { FThreadPriority = AValue; }
    bool TriggerEventInMainThread() const { return FTriggerEventInMainThread; }
    void SetTriggerEventInMainThread(bool AValue) { FTriggerEventInMainThread = AValue; }
    int Verbose() const { return FVerbose; }
    void SetVerbose(int AValue) { FVerbose = AValue; }
    TFFDecoder& Decoder() { return FDecoder; }

    bool Working() const { return FWorking.load(); }
    bool Terminated() const { return FTerminated.load(); }
    bool Paused() const { return FPaused.load(); }

    // ---- events ----

    TAudioHookEvent OnAudioHook;
    TBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;
    TPreviewBitmapEvent OnPreviewBitmap;
    TProgressEvent OnProgress;
    TTerminateEvent OnTerminate;
    TVideoHookEvent OnVideoInputHook;
    TVideoHookEvent OnVideoOutputHook;

protected:
    // The dispatchers the tasks' events are connected to.
    virtual void DoInputVideoHook(TFFmpeg* ATask, QImage& ABitmap, int AFrameNumber, std::int64_t APTS, bool& AUpdate,
                                  bool& AStopHook);
    virtual void DoOutputVideoHook(TFFmpeg* ATask, QImage& ABitmap, int AFrameNumber, std::int64_t APTS,
                                   bool& AUpdate, bool& AStopHook);
    virtual void DoPreviewBitmap(TFFmpeg* ATask, QImage& ABitmap, int AFrameNumber, std::int64_t APTS);
    virtual void DoProgress(TFFmpeg* ATask, int AFileIndex, int AFrameNumber, int AFPS, float AQuality,
                            float ABitRate, std::int64_t ACurrentSize, std::int64_t ACurrentDuration,
                            std::int64_t ATotalDuration);
    virtual void TaskTerminated(TFFmpeg* ATask);
    void DoAudioHook(TFFmpeg* ATask, std::int64_t APTS, void* ASample, int ASize, int ASampleRate, int AChannels,
                     AVSampleFormat ASampleFormat);
    // Stops a run still going and silences the events for good. The workers call the dispatchers
    // above virtually, so the most derived class calls this first thing in its destructor.
    void Shutdown();

private:
    void CheckNotWorking(const char* ACall) const;
    // The first library of the encoder's set that is not loaded, as a message; empty when all are.
    static std::string MissingLibraryMessage();
    // The building steps; a failure's text goes to AError (the encoder's LastErrMsg for the calls
    // above, the task's own for a deferred task built on its worker).
    bool OpenTaskInput(TFFmpeg& ATask, const std::string& AFileName, const TInputOptions* AOptions, std::string& AError);
    bool CreateTaskOutput(TFFmpeg& ATask, const std::string& AFileName, const TOutputOptions* AOptions,
                          std::string& AError);
    void ConnectBuildEvents(TFFmpeg& ATask);
    void ConnectRunEvents(TFFmpeg& ATask);
    void InstallHooks(TFFmpeg& ATask, const TOutputOptions& AOptions);
    void DoVideoHook(const TVideoHookEvent& AHandler, TFFmpeg* ATask, QImage& ABitmap, int AFrameNumber,
                     std::int64_t APTS, bool& AUpdate, bool& AStopHook);
    // Under FTerminateLock: starts the task at FCurrentTask (in thread mode on its worker).
    void StartNextTask(std::unique_lock<std::recursive_mutex>& ALock);
    // Under FTerminateLock: the final notice, then Terminated.
    void AllTasksDone(std::unique_lock<std::recursive_mutex>& ALock);
    // Delivers a notice: on a notice thread in thread mode (or outside a run), else directly
    // (with the lock released, so that a handler may stop the run).
    void DeliverTerminate(const TTerminateInfo& AInfo, std::unique_lock<std::recursive_mutex>& ALock);

    std::string FLastErrMsg;
    void* FData = nullptr;
    int FCustomMaxFiles = 20;
    bool FHaltOnInvalidOption = true;
    std::atomic<bool> FKeepStoppedOutputs{true};
    bool FPreview = false;
    bool FPreviewBitmap = false;
    std::atomic<int> FProgressInterval{500};  // read by the worker that starts the next task
    int FReadTimeout = 10000;
    std::atomic<TThreadPriority> FThreadPriority{TThreadPriority::tpNormal};
    std::atomic<bool> FTriggerEventInMainThread{true};
    int FVerbose = 1;

    TProgressInfo FProgressInfo;
    TPreviewInfo FPreviewInfo;
    THookInfo FVideoHookInfo;

    std::mutex FAudioHookLock;
    std::mutex FPreviewLock;
    std::mutex FProgressLock;
    // Recursive: a task that cannot start reports its end from inside StartNextTask.
    std::recursive_mutex FTerminateLock;
    std::mutex FVideoHookLock;
    TTerminateNotices FNotices;

    TFFDecoder FDecoder;
    TFFmpegList FFFmpegList;

    // Run state; the counters are guarded by FTerminateLock.
    int FCompleteTasks = 0;
    int FCurrentTask = -1;
    int FPendingTasks = 0;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FThreadMode{false};
    std::atomic<bool> FWorking{false};
    std::atomic<bool> FPaused{false};
    std::atomic<bool> FDestroying{false};  // no handler is called any more
};

// The published component (properties and events as above).
class TFFEncoder : public TCustomEncoder {
public:
    TFFEncoder() = default;
    ~TFFEncoder() override { Shutdown(); }
};

}  // namespace vidorra
