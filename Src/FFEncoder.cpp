// The encoder component: task building, the run (thread mode and inline), the termination
// notices and the event dispatchers.
#include "FFEncoder.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "FFLoad.h"
#include "FFUtilsThread.h"
#include "FFmpegException.h"
#include "FFmpegOptionText.h"

namespace vidorra {

namespace {

// Formats printf-style text into a fixed 256-byte buffer, so any result longer than 255 characters
// comes back cut at that length.
std::string Format(const char* AFormat, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* AFormat, ...) {
    va_list args;
    va_start(args, AFormat);
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, AFormat, args);
    va_end(args);
    return buffer;
}

// Joins with a newline only between lines, so there is no trailing newline, one line comes back
// unchanged and an empty list gives an empty string.
std::string JoinLines(const std::vector<std::string>& ALines) {
    std::string text;
    for (const std::string& line : ALines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    return text;
}

// Text that TryStrToInt64 cannot read becomes AV_NOPTS_VALUE, which marks the time field as not
// set rather than zero.
std::int64_t Int64OrNoValue(const std::string& AValue) {
    std::int64_t value = 0;
    return TryStrToInt64(AValue, value) ? value : AV_NOPTS_VALUE;
}

// The text forms of AddTask and AddInputFile: "TimeStart" lines set that field, every other line
// is kept as option text.
TInputOptions InputOptionsFromText(const std::string& AText) {
    // Each line that is not a time line is rebuilt as "name=value" and joined with newlines into
    // ExtOptions, so ApplyInputOptions later sees the remaining options in their parsed order.
    TInputOptions options;
    std::vector<std::string> rest;
    for (const TOptionLine& line : ParseOptionText(AText)) {
        if (line.Name == "timestart")
            options.TimeStart = Int64OrNoValue(line.Value);
        else
            rest.push_back(line.Name + "=" + line.Value);
    }
    options.ExtOptions = JoinLines(rest);
    return options;
}

// The text form of SetOutputFile: the hook, join and time lines set those fields, every other
// line is kept as option text.
TOutputOptions OutputOptionsFromText(const std::string& AText) {
    // Every hook and join flag is on for any value other than the exact text "0", so "1", "yes"
    // and an empty value all switch it on.
    TOutputOptions options;
    std::vector<std::string> rest;
    for (const TOptionLine& line : ParseOptionText(AText)) {
        if (line.Name == "audiohook") {
            options.AudioHook = line.Value != "0";
        } else if (line.Name == "videoinputhook") {
            options.VideoInputHook = line.Value != "0";
        } else if (line.Name == "videooutputhook") {
            options.VideoOutputHook = line.Value != "0";
        } else if (line.Name == "join") {
            options.Join = line.Value != "0";
        } else if (line.Name == "videohookbitspixel") {
            int bits = 0;
            // A bit depth that cannot be read falls back to 24 instead of failing the whole option
            // text.
            options.VideoHookBitsPixel = TryStrToInt(line.Value, bits) ? bits : 24;
        } else if (line.Name == "timestart") {
            options.TimeStart = Int64OrNoValue(line.Value);
        } else if (line.Name == "timelength") {
            options.TimeLength = Int64OrNoValue(line.Value);
        } else {
            rest.push_back(line.Name + "=" + line.Value);
        }
    }
    options.ExtOptions = JoinLines(rest);
    return options;
}

// Handlers of progress, preview and hook events running on this thread. A stop asked for from
// inside one cannot wait: the worker it would wait for is waiting for that handler to return.
thread_local int HandlerDepth = 0;

// Raises this thread's HandlerDepth for as long as a handler runs; nested handlers stack, and Stop
// reads a depth above zero as being inside one.
struct THandlerScope {
    THandlerScope() { ++HandlerDepth; }
    ~THandlerScope() { --HandlerDepth; }
    THandlerScope(const THandlerScope&) = delete;
    THandlerScope& operator=(const THandlerScope&) = delete;
};

}  // namespace

// ---- TFFmpeg ----

TFFmpeg::TFFmpeg(TCustomEncoder* AParent, int AMaxFiles) : TCustomFFmpeg(AMaxFiles), FParent(AParent) {}

// The engine's destructor stops the conversion and joins its threads before its events go, so a
// late event still reaches a live encoder; the decoders only point at the inputs, never close them.
TFFmpeg::~TFFmpeg() = default;

TFFDecoder* TFFmpeg::Decoder(int AIndex) const {
    // at() throws std::out_of_range for a bad index even after termination; a valid index answers
    // null once the task has terminated, so callers must test the result.
    TFFDecoder* decoder = FDecoders.at(AIndex).get();
    return Terminated() ? nullptr : decoder;
}

// ---- TFFmpegList ----

int TFFmpegList::Add(std::unique_ptr<TFFmpeg> ATask) {
    // The task's index is its position at the moment it is added; Exchange and Delete later move
    // tasks, so the index stays valid only while the list is unchanged.
    FItems.push_back(std::move(ATask));
    return Count() - 1;
}

void TFFmpegList::Clear() {
    // Freed in list order, each task stopping and joining its threads first.
    std::vector<std::unique_ptr<TFFmpeg>> items;
    // After the swap FItems is already empty, so anything that calls IndexOf or Count while a task
    // stops during its destruction no longer finds any task in the list.
    items.swap(FItems);
    for (auto& item : items) item.reset();
}

void TFFmpegList::CheckIndex(int AIndex) const {
    // Every indexed list call checks here first, so a bad index throws std::out_of_range with the
    // index in the message instead of reaching the vector.
    if (AIndex < 0 || AIndex >= Count()) throw std::out_of_range(Format("List index out of bounds (%d)", AIndex));
}

void TFFmpegList::Delete(int AIndex) {
    CheckIndex(AIndex);
    // The task is moved out before the erase, so it is destroyed when this function returns, after
    // the list has stopped holding it.
    std::unique_ptr<TFFmpeg> task = std::move(FItems[static_cast<size_t>(AIndex)]);
    FItems.erase(FItems.begin() + AIndex);
}

void TFFmpegList::Exchange(int AIndex1, int AIndex2) {
    CheckIndex(AIndex1);
    CheckIndex(AIndex2);
    std::swap(FItems[static_cast<size_t>(AIndex1)], FItems[static_cast<size_t>(AIndex2)]);
}

TFFmpeg* TFFmpegList::Item(int AIndex) const {
    CheckIndex(AIndex);
    return FItems[static_cast<size_t>(AIndex)].get();
}

int TFFmpegList::IndexOf(const TCustomFFmpeg* ATask) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == ATask) return static_cast<int>(i);
    // -1 means the task is not in this list, for example after it has been deleted or cleared.
    return -1;
}

void TFFmpegList::PauseAll() {
    for (auto& item : FItems) item->Pause();
}

void TFFmpegList::ResumeAll() {
    for (auto& item : FItems) item->Resume();
}

void TFFmpegList::StopAll(bool AWaitForStop) {
    // Every converting task is asked first, so that tasks converting at once stop together; then,
    // in list order, each is waited for and the unstarted ones get their notices.
    if (AWaitForStop)
        for (auto& item : FItems)
            if (item->Converting()) item->Stop(false);
    // With AWaitForStop false, nothing is asked in advance, and each task only gets
    // StopOrTerminate without waiting.
    for (auto& item : FItems) item->StopOrTerminate(AWaitForStop);
}

void TFFmpegList::SetPostHooks(bool APreview, bool APreviewBitmap) {
    for (auto& item : FItems) {
        // Starts from the task's current hook set, so only the preview and bitmap hooks change and
        // every other post hook is kept.
        TPostHooks hooks = item->FPostHooks;
        if (APreview) hooks.Include(TPostHook::phPreview); else hooks.Exclude(TPostHook::phPreview);
        if (APreviewBitmap) hooks.Include(TPostHook::phBitmap); else hooks.Exclude(TPostHook::phBitmap);
        item->SetPostHooks(hooks);  // safe while the task converts
    }
}

// ---- TTerminateNotices ----

TTerminateNotices::~TTerminateNotices() { WaitUntilDelivered(); }

void TTerminateNotices::Post(std::function<void()> ADeliver) {
    // Tickets are handed out in posting order under the lock; a notice's thread waits until
    // FDelivered reaches its ticket, so the notices run one at a time and in the order they were
    // posted, even though each runs on its own detached thread.
    std::uint64_t ticket = 0;
    {
        std::lock_guard lock(FLock);
        ticket = FPosted++;
    }
    auto deliver = [this, ticket, ADeliver] {
        {
            std::unique_lock lock(FLock);
            // Example: with tickets 0, 1 and 2 posted, the thread holding ticket 2 sleeps until
            // the deliveries of 0 and 1 have each raised FDelivered.
            FChanged.wait(lock, [&] { return FDelivered == ticket; });
        }
        try {
            ADeliver();
        } catch (...) {
            // A handler's failure must not end the process nor hold up the notices after it.
        }
        // The count rises even when the handler threw, so one failing notice never blocks the ones
        // after it.
        std::lock_guard lock(FLock);
        ++FDelivered;
        FChanged.notify_all();
    };
    try {
        std::thread(deliver).detach();
    } catch (const std::system_error&) {
        deliver();  // no thread to be had: delivered here, still in its turn
    }
}

void TTerminateNotices::WaitUntilDelivered() {
    // Returns once every posted notice has run. On the main thread the wait lasts 20 ms at a time
    // and pending messages are processed in between, because a notice's handler may itself be
    // waiting for the main thread.
    const bool mainThread = IsMainThread();
    std::unique_lock lock(FLock);
    while (FDelivered != FPosted) {
        if (!mainThread) {
            FChanged.wait(lock);
            continue;
        }
        FChanged.wait_for(lock, std::chrono::milliseconds(20));
        lock.unlock();
        ProcessPendingMessages();
        lock.lock();
    }
}

// ---- TCustomEncoder: building ----

TCustomEncoder::TCustomEncoder() = default;

TCustomEncoder::~TCustomEncoder() {
    Shutdown();
    FFFmpegList.Clear();
}

void TCustomEncoder::Shutdown() {
    // No handler is called from here on. A run still going is stopped (the user-interface thread
    // keeps serving the workers' waiting calls meanwhile) before the locks are taken: a worker may
    // hold one while it waits for that thread.
    if (FDestroying.exchange(true)) return;
    // Stop can throw; that is ignored here, so clearing the handlers below still happens during
    // destruction.
    try {
        Stop(true);
    } catch (...) {
    }
    FNotices.WaitUntilDelivered();
    {
        // Each dispatcher holds its own lock for as long as its handler runs, so taking all of
        // them together makes the handlers below go only once no dispatcher is inside one.
        std::scoped_lock locks(FAudioHookLock, FPreviewLock, FProgressLock, FTerminateLock, FVideoHookLock);
        OnAudioHook = nullptr;
        OnBeforeFindStreamInfo = nullptr;
        OnPreviewBitmap = nullptr;
        OnProgress = nullptr;
        OnTerminate = nullptr;
        OnVideoInputHook = nullptr;
        OnVideoOutputHook = nullptr;
    }
}

void TCustomEncoder::CheckNotWorking(const char* ACall) const {
    if (FWorking) throw FFmpegException(std::string("Cannot ") + ACall + " while working.");
}

std::string TCustomEncoder::MissingLibraryMessage() {
    // Libraries are checked in this table's order, and only the first missing one is reported; an
    // empty string means every library here is loaded.
    static const std::pair<TLibrary, const char*> required[] = {
        {TLibrary::avCodec, "LibAVCodec not loaded."},   {TLibrary::avFilter, "LibAVFilter not loaded."},
        {TLibrary::avFormat, "LibAVFormat not loaded."}, {TLibrary::avUtil, "LibAVUtil not loaded."},
        {TLibrary::swScale, "LibSwScale not loaded."},   {TLibrary::swResample, "LibSwResample not loaded."}};
    for (const auto& [library, message] : required)
        if (!SharedLoader().Loaded(library)) return message;
    return {};
}

void TCustomEncoder::ConnectBuildEvents(TFFmpeg& ATask) {
    // Copies the encoder's current settings into the task, so a later change to them reaches only
    // tasks built after it, apart from the preview flags that SetPreview and SetPreviewBitmap push
    // to every task.
    ATask.HaltOnInvalidOption = FHaltOnInvalidOption;
    ATask.Fverbose = FVerbose;
    TPostHooks hooks;
    if (FPreview) hooks.Include(TPostHook::phPreview);
    if (FPreviewBitmap) hooks.Include(TPostHook::phBitmap);
    ATask.SetPostHooks(hooks);
    ATask.OnPreviewBitmap = [this](TCustomFFmpeg* ASender, QImage& ABitmap, int AFrameNumber, std::int64_t APTS) {
        DoPreviewBitmap(static_cast<TFFmpeg*>(ASender), ABitmap, AFrameNumber, APTS);
    };
    ATask.OnBeforeFindStreamInfo = [this](TCustomFFmpeg* ASender, AVFormatContext* AContext) {
        // OnBeforeFindStreamInfo is read when the event fires, not when the task is built, so it
        // can be set or cleared afterwards.
        if (OnBeforeFindStreamInfo) OnBeforeFindStreamInfo(static_cast<TFFmpeg*>(ASender), AContext);
    };
}

void TCustomEncoder::ConnectRunEvents(TFFmpeg& ATask) {
    // These are connected only once the input has opened, so a task that fails to build never
    // reports progress or termination to the encoder.
    ATask.OnProgress = [this](TCustomFFmpeg* ASender, int AFileIndex, int AFrameNumber, int AFPS, float AQuality,
                              float ABitRate, std::int64_t ACurrentSize, std::int64_t ACurrentDuration,
                              std::int64_t ATotalDuration) {
        DoProgress(static_cast<TFFmpeg*>(ASender), AFileIndex, AFrameNumber, AFPS, AQuality, ABitRate, ACurrentSize,
                   ACurrentDuration, ATotalDuration);
    };
    ATask.OnTerminate = [this](TCustomFFmpeg* ASender) { TaskTerminated(static_cast<TFFmpeg*>(ASender)); };
}

void TCustomEncoder::InstallHooks(TFFmpeg& ATask, const TOutputOptions& AOptions) {
    // Each hook is installed only when its option is set; a task without it leaves the matching
    // event empty.
    ATask.SetVideoHookBitsPixel(AOptions.VideoHookBitsPixel);
    if (AOptions.AudioHook)
        ATask.OnAudioHook = [this](TCustomFFmpeg* ASender, std::int64_t APTS, void* ASample, int ASize,
                                   int ASampleRate, int AChannels, AVSampleFormat ASampleFormat) {
            DoAudioHook(static_cast<TFFmpeg*>(ASender), APTS, ASample, ASize, ASampleRate, AChannels, ASampleFormat);
        };
    if (AOptions.VideoInputHook)
        ATask.OnInputVideoHook = [this](TCustomFFmpeg* ASender, QImage& ABitmap, int AFrameNumber, std::int64_t APTS,
                                        bool& AUpdate, bool& AStopHook) {
            DoInputVideoHook(static_cast<TFFmpeg*>(ASender), ABitmap, AFrameNumber, APTS, AUpdate, AStopHook);
        };
    if (AOptions.VideoOutputHook)
        ATask.OnOutputVideoHook = [this](TCustomFFmpeg* ASender, QImage& ABitmap, int AFrameNumber, std::int64_t APTS,
                                         bool& AUpdate, bool& AStopHook) {
            DoOutputVideoHook(static_cast<TFFmpeg*>(ASender), ABitmap, AFrameNumber, APTS, AUpdate, AStopHook);
        };
}

bool TCustomEncoder::OpenTaskInput(TFFmpeg& ATask, const std::string& AFileName, const TInputOptions* AOptions,
                                   std::string& AError) {
    ATask.HaltOnInvalidOption = FHaltOnInvalidOption;
    // A slot is reserved before the file opens so that FInputOptions[index] lines up with the
    // input file's index; every failure, whether a false result or an exception, shrinks the
    // vector back to index.
    const size_t index = ATask.FInputOptions.size();
    ATask.FInputOptions.emplace_back();
    try {
        if (AOptions) {
            // ApplyInputOptions gets a copy and may change it; the changed record is what gets
            // stored for this input.
            TInputOptions record = *AOptions;
            ATask.ApplyInputOptions(record, AFileName);
            ATask.FInputOptions[index] = record;
        }
        ATask.SetReadTimeout(FReadTimeout);
        if (!ATask.OpenInputFile(AFileName)) {
            ATask.FInputOptions.resize(index);
            AError = ATask.LastErrMsg();
            return false;
        }
    } catch (...) {
        ATask.FInputOptions.resize(index);
        throw;
    }
    // The decoder gets the input just opened, the task's last input, so FDecoders stays parallel
    // to the inputs.
    auto decoder = std::make_unique<TFFDecoder>();
    decoder->SetFileHandle(ATask.InputFile(ATask.InputFileCount() - 1));
    ATask.FDecoders.push_back(std::move(decoder));
    return true;
}

int TCustomEncoder::AddTask(const std::string& AFileName, const TInputOptions* AOptions) {
    // Precondition check: throws while a run is going rather than returning -1.
    CheckNotWorking("AddTask");
    if (const std::string missing = MissingLibraryMessage(); !missing.empty()) {
        FLastErrMsg = missing;
        return -1;
    }
    try {
        auto task = std::make_unique<TFFmpeg>(this, FCustomMaxFiles);
        ConnectBuildEvents(*task);
        // On failure the task is freed when this returns, so the list never holds a task without
        // an input.
        if (!OpenTaskInput(*task, AFileName, AOptions, FLastErrMsg)) return -1;
        ConnectRunEvents(*task);
        return FFFmpegList.Add(std::move(task));
    } catch (const std::exception& e) {
        FLastErrMsg = e.what();
        return -1;
    }
}

int TCustomEncoder::AddTask(const std::string& AFileName, const std::string& AExtOptions) {
    const TInputOptions options = InputOptionsFromText(AExtOptions);
    return AddTask(AFileName, &options);
}

bool TCustomEncoder::AddInputFile(int ATaskIndex, const std::string& AFileName, const TInputOptions* AOptions) {
    CheckNotWorking("AddInputFile");
    // A bad index throws from Item here, outside the try below, rather than answering false.
    TFFmpeg* task = FFFmpegList.Item(ATaskIndex);
    // The task's own capacity (CustomMaxFiles when it was created) bounds its arrays.
    if (task->InputFileCount() >= task->MaxFiles()) {
        FLastErrMsg = Format("max input files %d reached", task->MaxFiles());
        return false;
    }
    try {
        return OpenTaskInput(*task, AFileName, AOptions, FLastErrMsg);
    } catch (const std::exception& e) {
        FLastErrMsg = e.what();
        return false;
    }
}

bool TCustomEncoder::AddInputFile(int ATaskIndex, const std::string& AFileName, const std::string& AExtOptions) {
    const TInputOptions options = InputOptionsFromText(AExtOptions);
    return AddInputFile(ATaskIndex, AFileName, &options);
}

bool TCustomEncoder::SetOutputFile(int ATaskIndex, const std::string& AFileName, const TOutputOptions* AOptions) {
    CheckNotWorking("SetOutputFile");
    // Item throws for a bad task index; other failures come back as false with LastErrMsg set.
    return CreateTaskOutput(*FFFmpegList.Item(ATaskIndex), AFileName, AOptions, FLastErrMsg);
}

bool TCustomEncoder::CreateTaskOutput(TFFmpeg& ATask, const std::string& AFileName, const TOutputOptions* AOptions,
                                      std::string& AError) {
    TFFmpeg* task = &ATask;
    // Counts outputs against the same MaxFiles capacity that bounds inputs.
    if (task->OutputFileCount() >= task->MaxFiles()) {
        AError = Format("max output files %d reached", task->MaxFiles());
        return false;
    }
    const size_t index = task->FOutputOptions.size();
    bool created = false;
    try {
        task->HaltOnInvalidOption = FHaltOnInvalidOption;
        task->SetReadTimeout(FReadTimeout);
        // Without options, the default record is stored and neither options nor hooks are applied,
        // and the output is never joined.
        TOutputOptions record = AOptions ? *AOptions : TOutputOptions();
        if (AOptions) {
            task->ApplyOutputOptions(record, AFileName);
            InstallHooks(*task, record);
        }
        // Pushed before CreateOutputFile so the record shares the new output's index while it is
        // created.
        task->FOutputOptions.push_back(record);
        if (task->CreateOutputFile(AFileName, AOptions && record.Join) < 0) {
            task->FOutputOptions.resize(index);
            AError = task->LastErrMsg();
            return false;
        }
        created = true;
        if (AOptions) {
            task->ApplyStreamOptions(record);
            if (record.Join) task->SetupJoin();
        }
        return true;
    } catch (const std::exception& e) {
        // Once the output exists its record is kept, so a throw from ApplyStreamOptions or
        // SetupJoin leaves the record and the output paired.
        if (!created) task->FOutputOptions.resize(index);
        AError = e.what();
        return false;
    }
}

int TCustomEncoder::AddDeferredTask(const std::string& AFileName, const TInputOptions& AInput,
                                    const std::string& AOutputFile, const TOutputOptions& AOutput) {
    // Only the events are connected now; the input and output are opened later by the deferred
    // build, whose error text is returned, so a bad file here is not found until the task is
    // built.
    CheckNotWorking("AddTask");
    if (const std::string missing = MissingLibraryMessage(); !missing.empty()) {
        FLastErrMsg = missing;
        return -1;
    }
    auto task = std::make_unique<TFFmpeg>(this, FCustomMaxFiles);
    ConnectBuildEvents(*task);
    ConnectRunEvents(*task);
    TFFmpeg* built = task.get();
    // Captures copies of the names and options, and a raw pointer that stays valid because the
    // list owns the task for as long as it can be built.
    task->SetDeferredBuild([this, built, AFileName, AInput, AOutputFile, AOutput] {
        std::string error;
        // The output is attempted only after the input opened; when neither step left any text, a
        // generic "Cannot open" message names the input file.
        if (!OpenTaskInput(*built, AFileName, &AInput, error) || !CreateTaskOutput(*built, AOutputFile, &AOutput, error))
            return error.empty() ? std::string("Cannot open ") + AFileName : error;
        return std::string();
    });
    return FFFmpegList.Add(std::move(task));
}

bool TCustomEncoder::SetOutputFile(int ATaskIndex, const std::string& AFileName, const std::string& AExtOptions) {
    const TOutputOptions options = OutputOptionsFromText(AExtOptions);
    return SetOutputFile(ATaskIndex, AFileName, &options);
}

void TCustomEncoder::ClearTasks() {
    // Allowed during a run only once the run has ended, which lets a terminate handler clear the
    // list.
    if (FWorking && !FTerminated) throw FFmpegException("Cannot ClearTasks while working.");
    FFFmpegList.Clear();
    FLastErrMsg.clear();
    // The counters are reset under the terminate lock so that a task ending at the same moment
    // does not see a half-reset run.
    std::lock_guard lock(FTerminateLock);
    FCompleteTasks = 0;
    FCurrentTask = -1;
    FPendingTasks = 0;
    FTerminated = false;
    FThreadMode = false;
    FWorking = false;
    FPaused = false;
}

void TCustomEncoder::Exchange(int ATaskIndex1, int ATaskIndex2) {
    CheckNotWorking("Exchange");
    FFFmpegList.Exchange(ATaskIndex1, ATaskIndex2);
}

void TCustomEncoder::RemoveTask(int ATaskIndex) {
    CheckNotWorking("RemoveTask");
    FFFmpegList.Delete(ATaskIndex);
}

void TCustomEncoder::SetPreview(bool AValue) {
    FPreview = AValue;
    // Pushed to every existing task at once; tasks built later get the flags from
    // ConnectBuildEvents.
    FFFmpegList.SetPostHooks(FPreview, FPreviewBitmap);
}

void TCustomEncoder::SetPreviewBitmap(bool AValue) {
    FPreviewBitmap = AValue;
    FFFmpegList.SetPostHooks(FPreview, FPreviewBitmap);
}

// ---- libraries ----

bool TCustomEncoder::LoadAVLib(const std::string& APath) {
    // The path is set before loading, so it also applies to every later Load call.
    SharedLoader().SetLibraryPath(APath);
    if (SharedLoader().Load(EncoderLibraries)) return true;
    FLastErrMsg = SharedLoader().LastErrMsg();
    return false;
}

bool TCustomEncoder::AVLibLoaded() const { return SharedLoader().Loaded(EncoderLibraries); }

// The tasks and the probe hold library objects: they go first (refused during a run).
void TCustomEncoder::UnloadAVLib() {
    // ClearTasks throws during a run, which then leaves the libraries loaded.
    ClearTasks();
    FDecoder.CloseFile();
    SharedLoader().Unload(EncoderLibraries);
}

// ---- running ----

void TCustomEncoder::Start(int AThreadCount) {
    // Counters are reset and the first tasks are started under the terminate lock, so a task that
    // ends early cannot count against the old run.
    CheckNotWorking("StartTask");
    std::unique_lock lock(FTerminateLock);
    FCompleteTasks = 0;
    FCurrentTask = 0;
    FPendingTasks = TasksCount();
    FTerminated = false;
    FThreadMode = AThreadCount > 0;
    FWorking = true;
    FPaused = false;
    if (TasksCount() == 0) {
        // Nothing to convert: the run ends at once, with its final notice.
        AllTasksDone(lock);
        return;
    }
    if (FThreadMode) {
        // Example: 5 tasks and 2 threads start tasks 0 and 1 and leave FPendingTasks at 3; each
        // task's end then starts the next one from TaskTerminated, so at most 2 run at once.
        for (int started = 0; started < AThreadCount && FPendingTasks > 0; ++started) StartNextTask(lock);
        return;
    }
    while (FPendingTasks > 0) StartNextTask(lock);
}

void TCustomEncoder::StartNextTask(std::unique_lock<std::recursive_mutex>& ALock) {
    // FCurrentTask walks the list in order, one step per started task, and FPendingTasks counts
    // the tasks still unstarted.
    if (FPendingTasks <= 0) return;
    --FPendingTasks;
    TFFmpeg* task = FFFmpegList.Item(FCurrentTask);
    ++FCurrentTask;
    // The progress interval is multiplied by 1000 before it is given to the task, and the
    // interval, kept-output flag and priority are read when each task starts, so changes during a
    // run reach only the tasks started after them.
    task->ReportInterval = static_cast<std::int64_t>(FProgressInterval.load()) * 1000;
    task->KeepStoppedOutput = FKeepStoppedOutputs.load();
    const int priority = static_cast<int>(FThreadPriority.load());
    if (FThreadMode) {
        // A run paused while its tasks change hands keeps the next task paused too.
        if (task->StartConvert(true, priority) && FPaused) task->Pause();
    } else {
        // The lock is released for the whole inline conversion so that Pause, Stop and other
        // threads' calls can take it meanwhile.
        ALock.unlock();
        task->StartConvert(false, priority);
        ALock.lock();
    }
}

void TCustomEncoder::TaskTerminated(TFFmpeg* ATask) {
    std::unique_lock lock(FTerminateLock);
    // The task's result is read under the lock before the counters change, so its notice describes
    // this task even if the next one starts at once.
    const TTerminateInfo info{GetTaskIndex(ATask), ATask->Finished(), ATask->FatalException(), ATask->FatalMessage()};
    DeliverTerminate(info, lock);
    ++FCompleteTasks;
    // The final notice needs every task counted as complete; after a stop, the unstarted tasks are
    // counted too through the notices StopAll gives them.
    if (FPendingTasks <= 0) {
        if (FCompleteTasks >= TasksCount() && FWorking && !FTerminated) AllTasksDone(lock);
    } else if (FThreadMode) {
        StartNextTask(lock);  // the ended task's slot passes to the next one
    }
}

void TCustomEncoder::AllTasksDone(std::unique_lock<std::recursive_mutex>& ALock) {
    // Index -1 marks the notice for the whole run rather than for one task.
    const TTerminateInfo final{-1, true, false, {}};
    if (FThreadMode) {
        // The final handler runs on a thread of its own: it finds the run ended.
        FTerminated = true;
        DeliverTerminate(final, ALock);
    } else {
        // Inline the handler runs inside the last task's end, which must not be freed under it.
        DeliverTerminate(final, ALock);
        FTerminated = true;
    }
}

void TCustomEncoder::DeliverTerminate(const TTerminateInfo& AInfo, std::unique_lock<std::recursive_mutex>& ALock) {
    // The handler is copied so a posted notice keeps the handler it was given, and FDestroying is
    // checked again when it runs, so no notice reaches a handler after Shutdown has begun.
    if (!OnTerminate || FDestroying) return;
    TTerminateEvent handler = OnTerminate;
    // Thread mode, and a run that is not working, always post; only an inline run calls the
    // handler on this thread.
    if (FThreadMode || !FWorking) {
        FNotices.Post([this, handler, AInfo] {
            if (!FDestroying) handler(this, AInfo);
        });
        return;
    }
    // The lock is released around the inline handler so that it can wait on other threads, or they
    // on it, without holding the terminate lock.
    ALock.unlock();
    handler(this, AInfo);
    ALock.lock();
}

void TCustomEncoder::Pause() {
    std::lock_guard lock(FTerminateLock);  // no task changes hands meanwhile
    if (!FWorking || FPaused) return;
    // In inline mode only the flag changes; the running task is not paused.
    if (FThreadMode) FFFmpegList.PauseAll();
    FPaused = true;
}

void TCustomEncoder::Resume() {
    std::lock_guard lock(FTerminateLock);
    if (!FWorking || !FPaused) return;
    if (FThreadMode) FFFmpegList.ResumeAll();
    FPaused = false;
}

void TCustomEncoder::Stop(bool AWaitForStop) {
    // Inside a handler on this thread the stop cannot wait, so it only asks the tasks to stop.
    if (HandlerDepth > 0) AWaitForStop = false;
    {
        std::lock_guard lock(FTerminateLock);
        // With no pending tasks, neither TaskTerminated nor the inline loop starts another one.
        FPendingTasks = 0;
    }
    // Not under the lock: the tasks' ends take it.
    if (FWorking) FFFmpegList.StopAll(AWaitForStop);
}

// ---- dispatchers ----

void TCustomEncoder::DoProgress(TFFmpeg* ATask, int AFileIndex, int AFrameNumber, int AFPS, float AQuality,
                                float ABitRate, std::int64_t ACurrentSize, std::int64_t ACurrentDuration,
                                std::int64_t ATotalDuration) {
    std::lock_guard lock(FProgressLock);  // held until the handler has returned
    // The handler gets a pointer to FProgressInfo, which stays valid only while FProgressLock is
    // held, that is, until the handler returns.
    FProgressInfo = TProgressInfo{GetTaskIndex(ATask), AFileIndex,   AFrameNumber,     AFPS,         AQuality,
                                  ABitRate,            ACurrentSize, ACurrentDuration, ATotalDuration,
                                  ATask->Measuring()};
    if (!OnProgress || FDestroying) return;
    if (FTriggerEventInMainThread) {
        // The handler and FDestroying are checked again when the call runs on the main thread,
        // since either may have changed since the check above.
        CallInMainThread([this] {
            THandlerScope scope;
            if (OnProgress && !FDestroying) OnProgress(this, &FProgressInfo);
        });
    } else {
        THandlerScope scope;
        OnProgress(this, &FProgressInfo);
    }
}

void TCustomEncoder::DoPreviewBitmap(TFFmpeg* ATask, QImage& ABitmap, int AFrameNumber, std::int64_t APTS) {
    std::lock_guard lock(FPreviewLock);
    // FPreviewInfo points at the caller's bitmap, which is valid only during this call; a handler
    // must not keep the pointer.
    FPreviewInfo = TPreviewInfo{GetTaskIndex(ATask), &ABitmap, AFrameNumber, APTS};
    if (!OnPreviewBitmap || FDestroying) return;
    if (FTriggerEventInMainThread) {
        CallInMainThread([this] {
            THandlerScope scope;
            if (OnPreviewBitmap && !FDestroying) OnPreviewBitmap(this, FPreviewInfo);
        });
    } else {
        THandlerScope scope;
        OnPreviewBitmap(this, FPreviewInfo);
    }
}

void TCustomEncoder::DoVideoHook(const TVideoHookEvent& AHandler, TFFmpeg* ATask, QImage& ABitmap, int AFrameNumber,
                                 std::int64_t APTS, bool& AUpdate, bool& AStopHook) {
    std::lock_guard lock(FVideoHookLock);
    // The handler may change Update and StopHook in FVideoHookInfo; both are copied back to the
    // caller, and without a handler the caller's values come back unchanged.
    FVideoHookInfo = THookInfo{GetTaskIndex(ATask), &ABitmap, AFrameNumber, APTS, AUpdate, AStopHook};
    THandlerScope scope;
    if (AHandler && !FDestroying) AHandler(this, &FVideoHookInfo);
    AUpdate = FVideoHookInfo.Update;
    AStopHook = FVideoHookInfo.StopHook;
}

void TCustomEncoder::DoInputVideoHook(TFFmpeg* ATask, QImage& ABitmap, int AFrameNumber, std::int64_t APTS,
                                      bool& AUpdate, bool& AStopHook) {
    DoVideoHook(OnVideoInputHook, ATask, ABitmap, AFrameNumber, APTS, AUpdate, AStopHook);
}

void TCustomEncoder::DoOutputVideoHook(TFFmpeg* ATask, QImage& ABitmap, int AFrameNumber, std::int64_t APTS,
                                       bool& AUpdate, bool& AStopHook) {
    DoVideoHook(OnVideoOutputHook, ATask, ABitmap, AFrameNumber, APTS, AUpdate, AStopHook);
}

void TCustomEncoder::DoAudioHook(TFFmpeg* ATask, std::int64_t APTS, void* ASample, int ASize, int ASampleRate,
                                 int AChannels, AVSampleFormat ASampleFormat) {
    std::lock_guard lock(FAudioHookLock);
    THandlerScope scope;
    // The audio hook always runs on the calling worker thread, whatever FTriggerEventInMainThread
    // says, while FAudioHookLock is held.
    if (OnAudioHook && !FDestroying) OnAudioHook(this, GetTaskIndex(ATask), APTS, ASample, ASize, ASampleRate, AChannels, ASampleFormat);
}

}  // namespace vidorra
