// One conversion task (TCustomFFmpeg): its opened inputs, its output, the option state it
// derives from, and the machinery that converts them on a worker thread or inline.
//
// Where things live:
//   FFmpeg.cpp             life cycle, worker thread, stop / pause / resume, interrupts, clean-up
//   FFmpegInput.cpp        opening an input, codec lookup by name
//   FFmpegOutput.cpp       creating the output file and its streams, join set-up
//   FFmpegTranscode.cpp    conversion set-up, main loop, packet processing, progress
//   FFmpegOutputPaths.cpp  per-stream output paths: stream copy and encoding set-up, subtitles,
//                          draining the encoders, packet writing (bitstream filters, muxer)
//   FFmpegVideoPath.cpp    video: input-side pre-processing and hooks, filter chain or scaler,
//                          frame-rate synchronisation, output hook and previews, statistics
//   FFmpegAudioPath.cpp    audio: hook and volume, conversion and resampling, drift handling,
//                          the FIFO that assembles encoder frames
//   FFmpegOutputTracks.cpp the output's audio and subtitle tracks (FFUtilsTracks.h's plan), the
//                          subtitle track drawn into the picture
//   FFmpegLoudness.cpp     even loudness: the measuring pass before the main loop
//   FFmpegOutputFile.cpp   where the output file is written meanwhile (FFmpegOutputFile.h)
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "FFBaseComponent.h"
#include "FFLog.h"
#include "FFPtr.h"
#include "FFUtilsConverter.h"
#include "FFUtilsFrameHook.h"
#include "FFUtilsPreviewer.h"
#include "FFmpegChunks.h"
#include "FFmpegException.h"
#include "FFmpegOptions.h"
#include "FFmpegOutputFile.h"
#include "FFmpegStreams.h"
#include "FFSubtitleBurn.h"
#include "FFUtilsTracks.h"

class QImage;

namespace vidorra {

class TCustomFFmpeg;

// Insertions into and removals from the tasks' codec lists, and closing them, are serialised
// across tasks by this one process-wide lock.
std::mutex& CodecListLock();
// An event that stays signalled until reset (waiters pass while it is set).
class TManualResetEvent {
public:
    explicit TManualResetEvent(bool ASignalled) : FSignalled(ASignalled) {}
    void Set();
    void Reset();
    bool IsSet() const;
    void Wait() const;
    // True when signalled within ATimeout.
    bool WaitFor(std::chrono::milliseconds ATimeout) const;

private:
    mutable std::mutex FLock;
    mutable std::condition_variable FChanged;
    bool FSignalled;
};

// The worker of a task: runs the conversion and signals the task's stop event when it leaves.
class TConvertThread {
public:
    explicit TConvertThread(TCustomFFmpeg* AOwner) : FOwner(AOwner) {}
    ~TConvertThread();
    TConvertThread(const TConvertThread&) = delete;
    TConvertThread& operator=(const TConvertThread&) = delete;
    void Start();
    void WaitFor();
    std::thread::id ThreadID() const { return FThreadID.load(); }

private:
    TCustomFFmpeg* FOwner;
    std::thread FThread;
    std::atomic<std::thread::id> FThreadID{};
};

enum class TPostHook { phPreview, phBitmap, phHBITMAP };
using TPostHooks = TSet<TPostHook>;

using TProgressEvent = std::function<void(TCustomFFmpeg* Sender, int AFileIndex, int AFrameNumber, int AFPS,
                                          float AQuality, float ABitRate, std::int64_t ACurrentSize,
                                          std::int64_t ACurrentDuration, std::int64_t ATotalDuration)>;
using TNotifyEvent = std::function<void(TCustomFFmpeg* Sender)>;
// "Task" in the names below keeps them apart from the player's events of the same kind.
using TTaskBeforeFindStreamInfoEvent = std::function<void(TCustomFFmpeg* Sender, AVFormatContext* AFormatContext)>;
using TTaskVideoHookEvent = std::function<void(TCustomFFmpeg* Sender, QImage& ABitmap, int AFrameNumber,
                                           std::int64_t APTS, bool& AUpdate, bool& AStopHook)>;
using TTaskAudioHookEvent = std::function<void(TCustomFFmpeg* Sender, std::int64_t APTS, void* ASample, int ASize,
                                           int ASampleRate, int AChannels, AVSampleFormat ASampleFormat)>;
using TPreviewBitmapEvent =
    std::function<void(TCustomFFmpeg* Sender, QImage& ABitmap, int AFrameNumber, std::int64_t APTS)>;

// The output hook's converter and the preview window of a task.
struct TPostHookContext {
    TFormatConverter Converter;
    std::unique_ptr<TPreviewer> Previewer;
    std::int64_t preview_last_time = INT64_MIN;  // clock of the last preview; none yet
    std::int64_t preview_cur_time = 0;
    bool BitmapMatches = false;  // the output hook left Converter's bitmap equal to the frame
};

// The steps of a running conversion, told to OnStep on the worker just before the step's library
// call (tsOpen: before the set-up opens the measuring pass, the codecs and the file's header).
enum class TTaskStep { tsOpen, tsRead, tsDecode, tsFilter, tsEncode, tsWrite, tsTrailer };
using TTaskStepEvent = std::function<void(TCustomFFmpeg* Sender, TTaskStep AStep)>;

class TCustomFFmpeg : public TFFmpegOptionState {
public:
    // AMaxFiles: capacity for input and for output files, 1..512 (outside: EAssertionFailed).
    explicit TCustomFFmpeg(int AMaxFiles);
    ~TCustomFFmpeg() override;

    // Opens an input with the option state in force (after the input phase of its options).
    // True, or false with LastErrMsg; option-like errors raise FFmpegException.
    bool OpenInputFile(const std::string& AFileName);
    // Creates the output file and its streams. The number of output entries, or -1 with LastErrMsg.
    int CreateOutputFile(const std::string& AFileName, bool AJoin);
    // After the per-stream phase of a joined output: one output entry per input.
    void SetupJoin();

    // Starts the conversion: on a worker (returned) or inline on the calling thread (null).
    TConvertThread* StartConvert(bool AUseThread, int APriority = 0);
    // A task built when it starts, on its worker (the encoder's deferred tasks): ABuild opens its
    // inputs and creates its output, answering what failed ("" when it succeeded).
    void SetDeferredBuild(std::function<std::string()> ABuild) { FDeferredBuild = std::move(ABuild); }
    // Asks the conversion to stop; with AWaitForStop waits until the worker has left it.
    void Stop(bool AWaitForStop);
    // Stop for a converting task, a termination notice for one that never started.
    void StopOrTerminate(bool AWaitForStop);
    void Pause();
    void Resume();
    // Closes and frees the inputs and outputs. An output still under its temporary name is
    // removed (a run moves a finished one over its final name first); one written in place is
    // deleted when it was left at 0 bytes.
    void CleanupTask();

    bool Converting() const { return FConverting.load(); }
    bool Finished() const { return FFinished.load(); }
    bool Terminated() const { return FTerminated.load(); }
    bool Paused() const { return !FPauseGate.IsSet(); }
    bool FatalException() const { return FFatalException; }
    const std::string& FatalMessage() const { return FFatalMessage; }
    const std::string& LastErrMsg() const { return FLastErrMsg; }
    std::int64_t TotalOutputDuration() const { return FTotalOutputDuration; }
    int ReadTimeout() const { return FReadTimeout.load(); }
    void SetReadTimeout(int AValue) { FReadTimeout.store(AValue); }
    int MaxFiles() const { return FMaxFiles; }
    int InputFileCount() const { return static_cast<int>(Finput_files.size()); }
    int OutputFileCount() const { return static_cast<int>(Foutput_files.size()); }
    AVFormatContext* InputFile(int AIndex) const { return Finput_files.at(AIndex).get(); }
    AVFormatContext* OutputFile(int AIndex) const { return Foutput_files.at(AIndex).Context; }
    bool JoinMode() const { return FJoinMode; }
    // The output streams of an output entry as created (encoder choice and its parameters).
    int OutputStreamCount(int AFile) const { return static_cast<int>(Foutput_streams_for_file.at(AFile).size()); }
    const TAVOutputStream& OutputStream(int AFile, int AIndex) const { return *Foutput_streams_for_file.at(AFile).at(AIndex); }

    std::int64_t ReportInterval = 500000;  // microseconds between progress reports
    std::int64_t PreviewInterval = 100000; // microseconds between previews
    // Preview requests (phPreview: the task's preview window; phBitmap: OnPreviewBitmap). Change
    // them through SetPostHooks while a conversion runs; withdrawing phPreview frees the window.
    TPostHooks FPostHooks;
    void SetPostHooks(TPostHooks AValue);
    // A stopped task moves what it wrote to its output's final name (when it holds media and no
    // file has that name: FFmpegOutputFile.h) instead of removing it; a failed one never does.
    bool KeepStoppedOutput = false;
    // The final names that received this task's output when its run ended (finished, or stopped
    // and kept).
    const std::vector<std::string>& DeliveredOutputs() const { return FDeliveredOutputs; }
    // The final names whose stopped part was dropped as a file of that name was there (it stays).
    const std::vector<std::string>& DroppedOutputs() const { return FDroppedOutputs; }
    // Bits per pixel of the bitmaps given to the video hooks and previews (8, 15, 16, 24, 32).
    void SetVideoHookBitsPixel(int ABitsPixel);
    // Duplicated and dropped video frames of the last conversion.
    int FramesDuplicated() const { return Fnb_frames_dup; }
    int FramesDropped() const { return Fnb_frames_drop; }
    // Whether the task is measuring its sound's loudness before converting ("loudness"); read on
    // the worker, where the progress reports are made.
    bool Measuring() const { return FMeasuring.load(); }
    // One line per audio track the last conversion measured: what was measured and done.
    const std::vector<std::string>& LoudnessNotes() const { return FLoudnessNotes; }
    // What the last conversion measured and decided for each sound track, measured or taken from
    // "loudness_measured", as that option's text: hand it to a later task of the same job so that
    // it does not measure again. Empty without a loudness target.
    std::string LoudnessMeasures() const { return LoudnessDecisionsText(FLoudnessDecisions); }

    TProgressEvent OnProgress;
    TNotifyEvent OnTerminate;
    TTaskBeforeFindStreamInfoEvent OnBeforeFindStreamInfo;
    TTaskVideoHookEvent OnInputVideoHook;
    TTaskVideoHookEvent OnOutputVideoHook;
    TTaskAudioHookEvent OnAudioHook;
    TPreviewBitmapEvent OnPreviewBitmap;
    // Where the worker is (set before the conversion starts; a stop asked from here meets the
    // step's library call as a Cancel at that moment would).
    TTaskStepEvent OnStep;

protected:
    void NewOutputStream(AVMediaType AType) override;
    std::vector<AVRational> InputVideoFrameRates() const override;

private:
    friend class TConvertThread;
    struct TOutputFile {
        AVFormatContext* Context = nullptr;
        bool Owner = true;        // join entries after the first share the first one's context
        std::string FileName;     // as given
        bool WritesFile = false;  // byte I/O opened by us
        bool Discard = false;     // holds nothing worth keeping: removed at clean-up
        TOutputTarget Target;     // where the file is written meanwhile (FFmpegOutputFile.h)
        // What the output's format and options convert, whatever the inputs hold: a failure for
        // inputs that give it neither says so (NothingToConvertText).
        bool ConvertsPicture = false;
        bool ConvertsSound = false;
    };

    // ---- life cycle (FFmpeg.cpp) ----
    void RunTask();
    // After the conversion: each written file replaces its final name when the task finished (or
    // was stopped, asked to keep its output, and that holds media); the clean-up removes the rest.
    void DeliverOutputs();
    void TerminateTask();
    void CloseCodecs();
    void RecordFatal(const std::string& AMessage);
    template <class F>
    void Guarded(F&& AStep);
    static bool IsInterruptedProc(void* ASender);
    static bool IsBrokenProc(void* ASender);
    static bool IsBrokenOrInterruptedProc(void* ASender);
    // Whether a library call's failure ACode is the interrupt ending it because this task was
    // asked to stop: the interrupt's code, or a write whose byte I/O APb the interrupt ended.
    bool StoppedBy(int ACode, const AVIOContext* APb = nullptr) const;
    // Raises the failure of a library call: ETaskStopped when the stop ended it, otherwise
    // FFmpegException with ErrorText(AText, ACode) and the library's reason.
    [[noreturn]] void RaiseLibraryFailure(const std::string& AText, int ACode, const AVIOContext* APb = nullptr) const;
    void Step(TTaskStep AStep) {
        if (OnStep) OnStep(this, AStep);
    }
    bool IsInterrupted();
    void BeginBlockingCall() {
        FInterruptLogged = false;
        FLastRead.store(Clock());
    }
    void EndBlockingCalls() { FLastRead.store(INT64_MAX); }
    static std::int64_t Clock();
    void WaitWhilePaused() const { FPauseGate.Wait(); }
    void Log(TLogLevel ALevel, const char* AFormat, ...) const __attribute__((format(printf, 3, 4)));

    // ---- inputs (FFmpegInput.cpp) ----
    // AEncoder: look up an encoder (else a decoder); an empty name gives none and succeeds.
    bool FindCodecByName(const std::string& AName, AVMediaType AType, bool AEncoder, const AVCodec*& ACodec);
    void ReadInputStreamParameters(AVFormatContext* AContext, const AVCodec* AVideo, const AVCodec* AAudio,
                                   const AVCodec* ASubtitle);
    void RefuseOutputOverInput(const std::string& AFileName) const;

    // ---- outputs (FFmpegOutput.cpp) ----
    void NewStream(int AFileIndex, AVMediaType AType);
    void SetupVideoEncoderParameters(TAVOutputStream& AOst, AVCodecContext* AEnc, const AVFormatContext* AContext);
    void SetupAudioEncoderParameters(TAVOutputStream& AOst, AVCodecContext* AEnc);
    // Closes and frees an output; a file still under its temporary name goes with it.
    void FreeOutputFile(TOutputFile& AFile);
    // The track choice of an output (FFmpegOutputTracks.cpp): the plan for the first input's
    // tracks, one stream per planned track, the subtitle track drawn into the picture.
    TTrackPlan PlanOutputTracks(const AVOutputFormat* AFormat, bool AHasPicture, bool AAudio, bool ASubtitles);
    void AddPlannedStreams(int AFileIndex, AVMediaType AType, const std::vector<TPlannedTrack>& ATracks);
    void SetupBurnedSubtitle(const TTrackPlan& APlan);
    void MarkDefaultTracks();
    void PrepareBurnedSubtitleInput();

    // ---- conversion (FFmpegTranscode.cpp) ----
    void Transcode();
    void SetupInputTables();
    void MapOutputStreams();
    void SetupOutputStreams();
    void OpenEncoders();
    void OpenDecoders();
    void InstallFrameHooks();
    void ApplyMetadataMaps();
    void CopyChapters();
    void WriteHeaders();
    void LogStreamMapping();
    void RaiseSetupError(const std::string& AMessage);
    // Whether the calling thread registers the stop's interrupt for its blocking calls (a worker,
    // or any thread but the user-interface one).
    bool RegistersStops() const;
    void MainLoop();
    int ChooseInput(int ASegment);
    bool SwitchSegment(int& ASegment);
    void AdjustPacketTimestamps(TAVInputStream& AIst, AVPacket* APacket);
    int ProcessPacket(TAVInputStream& AIst, const AVPacket* APacket);
    int DecodeAndPass(TAVInputStream& AIst, const AVPacket* APacket);
    // Hands decoded data (AFrame's pts in microseconds) to the output streams fed by AIst.
    void PassDecoded(TAVInputStream& AIst, const AVFrame* AFrame, AVSubtitle* ASubtitle, std::int64_t APacketPts,
                     std::int64_t APts);
    // End of an input stream's data: its decoder and its converters give what they hold.
    void FlushInputStream(TAVInputStream& AIst);
    void ReportProgress(bool AIsLast, int AFileIndex);
    void FreeWorkingTables();
    std::string StreamLabel(int AFile, int AStream, AVMediaType AType) const;
    // Whether AOst takes its data from AIst (joined segments without that kind have no source).
    bool FedBy(const TAVOutputStream& AOst, const TAVInputStream& AIst) const {
        return AOst.source_index >= 0 && FInputStreams[AOst.source_index].get() == &AIst;
    }
    // Gives the streams of joined segment ASegment that have no source (black pictures, silence)
    // and sound that ends early (silence) the length of the segment's longest stream.
    void FillSegment(int ASegment);
    // The failure of a conversion after which the output holds no packet at all.
    void RefuseEmptyOutput();
    void SetupSourcelessStream(TAVOutputStream& AOst);

    // ---- output paths (FFmpegOutputPaths.cpp) ----
    void SetupStreamCopy(TAVOutputStream& AOst, TAVInputStream& AIst);
    void SetupEncoding(TAVOutputStream& AOst, TAVInputStream& AIst);
    void SetupTwoPass(TAVOutputStream& AOst, AVCodecContext* AEnc);
    // libx265's pass and statistics file, among its x265 parameters.
    static void SetX265Pass(AVCodecContext* AEnc, int APass, const std::string& AStatsFile);
    // A first pass's statistics that the encoder has given since the last write, to its file.
    void WritePassStatistics(TAVOutputStream& AOst);
    void SetupBitstreamFilters(TAVOutputStream& AOst);
    void CopyPacket(TAVOutputStream& AOst, TAVInputStream& AIst, const AVPacket* APacket);
    void EncodeSubtitle(TAVOutputStream& AOst, TAVInputStream& AIst, AVSubtitle* ASubtitle, std::int64_t APacketPts);
    // Sends AFrame (nullptr: end of stream) to the stream's encoder and writes what comes out;
    // answers the bytes coded.
    int SendToEncoder(TAVOutputStream& AOst, const AVFrame* AFrame);
    void NoteCodedPacket(TAVOutputStream& AOst, const AVPacket* APacket);
    // End of a segment's input: what the stream's converters still hold goes to the encoder.
    void FinishStreamInput(TAVOutputStream& AOst, TAVInputStream& AIst);
    // End of the output: the encoder's delayed frames are written (first join entry only).
    void DrainEncoder(TAVOutputStream& AOst);
    void WriteOutputPacket(TAVOutputStream& AOst, AVPacket* APacket);
    void MuxPacket(TAVOutputStream& AOst, AVPacket* APacket);
    // Where the stream's output has got to (microseconds): the encoder's next position for an
    // encoded stream (delayed frames included), the muxed end for a copy.
    std::int64_t OutputPosition(TAVOutputStream& AOst);

    // ---- video (FFmpegVideoPath.cpp) ----
    void SetupVideoEncoding(TAVOutputStream& AOst, TAVInputStream& AIst);
    // Builds the stream's filter chain for AIst's pictures of AWidth x AHeight: the orientation
    // filters, ALead, the "vf" chain. With ADecidesSize the chain's output size becomes the
    // encoder's (after the automatic scale to a size already set); otherwise what comes out is
    // scaled to the encoder's size when it differs.
    int ConfigureVideoFilters(TAVOutputStream& AOst, const TAVInputStream& AIst, int AWidth, int AHeight,
                              AVPixelFormat APixFmt, AVRational ASar, const std::string& ALead, bool ADecidesSize);
    // Input-side work on a decoded picture (deinterlacing, input hook or frame hooks), then the
    // encoding paths. AFrame's pts is in microseconds; AFrame is left blank.
    void ProcessDecodedVideo(TAVInputStream& AIst, AVFrame* AFrame);
    void PreprocessPicture(TAVInputStream& AIst, AVFrame* AFrame);
    void PassDeinterlaced(TAVInputStream& AIst);
    void DrainDeinterlacer(TAVInputStream& AIst);
    void FilterAndEncodeVideo(TAVOutputStream& AOst, TAVInputStream& AIst, const AVFrame* AFrame);
    void EncodeVideo(TAVOutputStream& AOst, TAVInputStream& AIst, const AVFrame* APicture, std::int64_t APtsUs);
    // A constant rate for a source whose picture times vary: the held picture encoded ACount times
    // (0: dropped, the next picture takes its frames), then let go.
    void ReleaseHeldPicture(TAVOutputStream& AOst, std::int64_t ACount);
    // Encodes APicture ACount times at the stream's next positions (hooks and previews included).
    void EncodePictureCopies(TAVOutputStream& AOst, const AVFrame* APicture, std::int64_t ACount, int AQuality);
    // Repeats the stream's last picture until AUntilUs; a stream that has none (a joined segment
    // without video) gets black pictures.
    void FillVideoUntil(TAVOutputStream& AOst, std::int64_t AUntilUs);
    // The input or output hook on APicture; false when the hook is to be removed.
    bool CallVideoHook(TTaskVideoHookEvent& AHook, TFormatConverter& AConverter, AVFrame* APicture, int AFrameNumber,
                       std::int64_t APTS, bool AOutputSide);
    void RunPostHooks(AVFrame* APicture, int AFrameNumber, std::int64_t APTS);
    // One "vstats" line for a coded picture ending at AEndTime (seconds).
    void WriteVideoStatistics(TAVOutputStream& AOst, int AFrameSize, double AEndTime);

    // ---- a chunk of a job (FFmpegVideoPath.cpp) ----
    // Whether a decoded picture at APtsUs (microseconds from the start) is one of the task's
    // chunk: one before the chunk's start belongs to the chunk before; the first at or after its
    // end ends the chunk's pictures (the input is read no further). A task that is no chunk takes
    // every picture.
    bool TakeChunkPicture(std::int64_t APtsUs);
    // The video streams' picture clock set where the chunk before ended (its seam may wait for it).
    void StartChunkClock();
    // Notes where the chunk's pictures ended, once they are all encoded.
    void EndChunkClock();
    // How this chunk finds the clocks at its job's seams without the chunks before it; empty
    // when its pictures' times cannot tell them.
    TClockScan ChunkClockScan() const;
    // The container whose picture timing AOst follows: a chunk's job's (Fchunk_format), else its own.
    const AVOutputFormat* TimingFormat(const TAVOutputStream& AOst) const;
    // Tells the seam what the chunk wrote, once its piece is written.
    void ReportChunk();

    // ---- a chunked job's pieces joined (FFmpegPieces.cpp) ----
    struct TPieceReader {
        std::size_t Count = 0;  // pieces in all
        TJoinedPiece Current;   // the open piece
        AVRational TimeBase;    // the joined stream's packets: one unit per picture
        std::size_t Next = 0;  // the piece to open next
        TInputContextPtr Input;
        int Stream = -1;
        std::int64_t Shift = 0;  // added to a packet's time (in TimeBase) to place it in the job
        bool Started = false;    // the open piece's first packet was read
        TPacketPtr Pending = MakePacket();
        bool HasPending = false;
        bool Ended = false;
        std::optional<TPictureClock> LastEnd;  // where the piece before the open one ended
    };
    // Whether AOst is the output's video stream fed by the pieces (a join task's).
    bool FromPieces(const TAVOutputStream& AOst) const;
    // Sets the stream up as the encoded one it stands for, without decoding or encoding.
    void SetupPieceStream(TAVOutputStream& AOst, TAVInputStream& AIst);
    // After the encoders: the stream's codec parameters from the first piece (waited for).
    void OpenPieces();
    // Opens the next piece with pictures, waiting for its chunk; false after the last, or when
    // the output is not to be written (FBroken).
    bool OpenNextPiece();
    // The next packet of the pieces into the reader's pending one; false after the last.
    bool ReadPiecePacket();
    // Writes the pieces' packets that start (decoding time) up to AUntilUs (INT64_MAX: all).
    void FeedPieces(std::int64_t AUntilUs);

    // ---- audio (FFmpegAudioPath.cpp) ----
    void SetupAudioEncoding(TAVOutputStream& AOst, TAVInputStream& AIst);
    // The audio hook and the volume change on a decoded block, in place.
    void ProcessDecodedAudio(TAVInputStream& AIst, AVFrame* AFrame);
    // A decoded block through the stream's loudness filter (when it has one) to EncodeAudioBlock.
    void EncodeAudio(TAVOutputStream& AOst, TAVInputStream& AIst, const AVFrame* AFrame);
    void EncodeAudioBlock(TAVOutputStream& AOst, TAVInputStream& AIst, const AVFrame* AFrame);
    // What the loudness filter still holds, at the end of the stream's input.
    void FlushLoudnessFilter(TAVOutputStream& AOst, TAVInputStream& AIst);

    // ---- even loudness (FFmpegLoudness.cpp) ----
    // With "loudness": measures every audio track that an encoded output stream takes, decides
    // each track's gain (FFUtilsLoudness.h) and gives the streams their filters.
    void NormaliseLoudness();
    void CreateResampler(TAVOutputStream& AOst, const AVFrame* AFrame);
    // Converts ACount samples (nullptr: what the converter still holds) into the FIFO.
    void ConvertIntoFifo(TAVOutputStream& AOst, const std::uint8_t* const* AData, int ACount);
    // Encodes the whole frames the FIFO holds; with AFinal also the rest (short or padded).
    void EncodeAudioFifo(TAVOutputStream& AOst, bool AFinal);
    int FifoSamples(const TAVOutputStream& AOst) const;
    // Silence from where the stream's sound has got to until AUntilUs.
    void FillAudioUntil(TAVOutputStream& AOst, std::int64_t AUntilUs);
    // ACount samples of silence into the stream's FIFO (whole frames are encoded on the way).
    void WriteSilence(TAVOutputStream& AOst, std::int64_t ACount);

    const int FMaxFiles;
    std::vector<TInputContextPtr> Finput_files;
    std::vector<std::string> FInputFileNames;
    std::vector<std::int64_t> Finput_files_ts_offset;          // microseconds
    std::vector<std::vector<double>> Finput_files_ts_scale;    // per input, per stream index
    std::vector<std::int64_t> Finput_files_base_offset;        // per input: its offset when opened (microseconds)
    std::vector<std::int64_t> Finput_files_job_seek;           // per input: the trim start it was sought to (AV_TIME_BASE)
    std::vector<bool> Finput_files_sought;                     // per input: sought to a trim start
    std::vector<std::int64_t> Finput_files_start;              // per input: where it was sought to (microseconds)
    std::vector<int> Finput_files_subfile;                     // per input: the job's subtitle file number ("subfile"), 0 none
    std::vector<std::string> Finput_files_charenc;             // per input: its text's character set ("" UTF-8)
    std::vector<const AVCodec*> Finput_codecs;                 // per input stream, in opening order
    std::vector<TOutputFile> Foutput_files;
    std::vector<std::string> FDeliveredOutputs;
    std::vector<std::string> FLoudnessNotes;
    std::vector<TLoudnessDecision> FLoudnessDecisions;
    std::atomic<bool> FMeasuring{false};
    std::vector<std::string> FDroppedOutputs;
    std::vector<const AVCodec*> Foutput_codecs;                // per output stream, in creation order
    std::vector<std::vector<std::unique_ptr<TAVOutputStream>>> Foutput_streams_for_file;
    std::vector<AVCodecContext*> FEncoderList;
    std::vector<AVCodecContext*> FDecoderList;

    std::unique_ptr<TConvertThread> FThread;
    std::thread FTerminateThread;
    TManualResetEvent FStopEvent{true};
    TManualResetEvent FTermEvent{true};
    TManualResetEvent FPauseGate{true};  // set while the worker may run

    std::function<std::string()> FDeferredBuild;  // see SetDeferredBuild
    bool FJoinMode = false;
    bool FEnableFilter = false;
    // The subtitle track drawn into the picture: a text one by this filter text after the "vf"
    // chain, a bitmap one (this stream of the first input) decoded into FSubtitleBurner.
    std::string FBurnFilter;
    int FBurnStream = -1;
    int FBurnFile = 0;             // the input of FBurnStream
    std::int64_t FBurnDelay = 0;   // microseconds the drawn subtitles are moved later
    std::unique_ptr<TSubtitleBurner> FSubtitleBurner;
    bool FPlannedTracks = false;  // an output's audio tracks come from the track choice
    std::atomic<bool> FConverting{false};
    std::atomic<bool> FBroken{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<int> FReadTimeout{10000};
    std::atomic<std::int64_t> FLastRead{INT64_MAX};
    std::atomic<bool> FInterruptLogged{false};  // the time-out line is written once per call
    bool FFatalException = false;
    std::string FFatalMessage;
    std::string FLastErrMsg;

    // Statistics and work state of one conversion.
    std::int64_t Fvideo_size = 0;
    std::int64_t Faudio_size = 0;
    std::int64_t Fextra_size = 0;
    int Fnb_frames_dup = 0;
    int Fnb_frames_drop = 0;
    bool FShowDupOrDrop = false;
    std::int64_t Ftimer_start = 0;
    // Subtitle output buffer of this task (never shared between tasks).
    std::vector<std::uint8_t> FSubtitleBuffer;
    TPacketPtr FEncodedPacket;           // packet the encoders fill (reused)
    TFormatConverter FInputVideoHook;    // bitmaps for the input hook
    TPostHookContext FOutputVideoHook;   // bitmaps for the output hook and the previews
    // Held around each preview of this task and around changes of its preview requests, so that a
    // request never changes in the middle of a preview (each task has its own: the previews of
    // tasks converting at once do not wait for one another).
    std::recursive_mutex FPostHookLock;
    TFrameHookList FFrameHooks;          // the "vhook" modules of the running conversion
    std::vector<std::uint8_t> FAudioHookBuffer;  // interleaved samples for the audio hook
    std::vector<const std::uint8_t*> FAudioPlanes;  // the planes of the block being encoded
    TPacketPtr FCopiedPacket;            // packet the stream copy fills (reused)
    TFilePtr FVStatsFile;                // "vstats"

    // Working tables of one conversion (FFmpegTranscode.cpp).
    std::vector<TAVInputFile> FInputFileTable;
    std::vector<std::unique_ptr<TAVInputStream>> FInputStreams;
    std::vector<TAVOutputStream*> FOutputStreams;  // every entry's streams, in entry order
    std::vector<bool> FNoPacket;
    int FCurrentFile = 0;   // input of the last packet read (for progress)
    int FDecodeErrors = 0;  // packets that could not be decoded
    // A chunk of a job: its pictures have ended (the next chunk's first one was decoded), and
    // the clock it started with once set.
    bool FChunkEnded = false;
    std::optional<TPictureClock> FChunkStartClock;
    TChunkResult FChunkResult;
    std::unique_ptr<TPieceReader> FPieces;    // a join task's pieces, while it converts
    TAVOutputStream* FPiecesStream = nullptr;  // the stream they feed
    double FReportedDuration = 0;  // seconds, the last reported output duration
};

}  // namespace vidorra
