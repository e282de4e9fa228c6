// The option state of one conversion task: every setting the option vocabulary (SetExtOption)
// and the option records (FFEncoderOptions.h) feed, and the library option store (TFFOptions).
// The task engine (TCustomFFmpeg) derives from TFFmpegOptionState and reads these fields when it
// opens inputs, creates outputs and streams and converts.
//
// Who reads what, and what is used only once:
//  * Taken by the next input open (the engine calls ConsumeInputSettings afterwards):
//    Flast_asked_format (also taken by an output creation, whichever comes first), Fstart_time
//    (the input is sought there), Fopt_programid, Fvideo_channel, Fnext_input_ts_scale (becomes
//    that input's time-stamp scale table), the three codec names (the input's decoders) and the
//    subtitle file's settings (Fsubfile, Fsubfile_language, Fsub_charenc).
//    Read but kept: Finput_ts_offset, Fvideo_standard, Fframe_*, Faudio_* (the raw input's
//    parameters); the open replaces Fframe_width/height/aspect/pix_fmt/rate and Faudio_channels/
//    sample_rate/sample_fmt, Fchannel_layout from the streams it finds.
//  * Taken by the next stream of a kind (ConsumeStreamSettings(kind) after creating it):
//    that kind's codec name, stream-copy flag, language, disable flag and bitstream filter chain;
//    for video also Fframe_pix_fmt and Fforced_key_frames. Codec tags stay.
//  * Taken by the next output creation (ConsumeOutputSettings at its end): Flast_asked_format,
//    FPendingMetadata (copied into the file), Fstreamid_map, Fforced_key_frames, and the track
//    choice (Faudio_tracks, Fsubtitle_tracks, Fburn_subtitle, Faudio_delays, Fsubtitle_delays).
//  * Everything else stays in force for every later input, output and stream of the task, and is
//    read by the conversion (sync methods, recording time, maps, mux timing, hooks, ...).
//  * PendingStreamOptions lives from one output phase (ApplyOutputOptions) to the per-stream phase
//    that follows the creation of that output (ApplyStreamOptions).
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "FFEncoderOptions.h"
#include "FFPtr.h"
#include "FFUtilsLoudness.h"
#include "FFmpegOptionStore.h"
#include "FFmpegOptionText.h"

namespace vidorra {

// "map": input file F, stream S, and the stream it synchronises to.
struct TAVStreamMap {
    int file_index = 0;
    int stream_index = 0;
    int sync_file_index = 0;
    int sync_stream_index = 0;
};
// One side of "map_meta_data": file index, type 'g' (global), 's' (stream), 'c' (chapter) or
// 'p' (program), and the index within that type.
struct TAVMetaDataMap {
    int file = 0;
    char type = 'g';
    int index = 0;
};
struct TAVMetaDataMapPair {
    TAVMetaDataMap output;
    TAVMetaDataMap input;
};
// "map_chapters": chapters of input file in_file go to output file out_file.
struct TAVChapterMap {
    int out_file = 0;
    int in_file = 0;
};
// A bitstream filter for the next stream of a kind: the filter's name and the text after "=".
struct TBitstreamFilterSpec {
    std::string Name;
    std::string Args;
};
using TQuantMatrix = std::array<std::uint16_t, 64>;

// Per-stream options of one output: the record's defaults ("def_acodec", ... "def_vf") and the
// option lines (acodec, vcodec, scodec, apre, vpre, spre, s, vf) in the order written.
class TPendingStreamOptions {
public:
    void Clear();
    // Sets "def_" + AName unless it is already set.
    void SetDefaultOnce(const std::string& AName, const std::string& AValue);
    // The "def_" + AName value, or null.
    const std::string* Default(const std::string& AName) const;
    void Append(const std::string& AName, const std::string& AValue);
    // The first listed value of AName, removed from the list; nothing when none is left.
    std::optional<std::string> TakeLine(const std::string& AName);
    const std::vector<TOptionLine>& Lines() const { return FLines; }

private:
    std::map<std::string, std::string> FDefaults;
    std::vector<TOptionLine> FLines;
};

// A time option's value in microseconds (ADuration: a duration, else a date); a bad value raises
// the vocabulary's error for option AName.
std::int64_t ParseTimeOption(const std::string& AName, const std::string& AValue, bool ADuration);

// Which option lines an option text applies: the input phase leaves out the stream-level names,
// the output phase also the codec and size names, which the output phase applies itself.
enum class TOptionPhase { opInput, opOutput };

class TFFmpegOptionState {
public:
    TFFmpegOptionState();
    virtual ~TFFmpegOptionState() = default;
    TFFmpegOptionState(const TFFmpegOptionState&) = delete;
    TFFmpegOptionState& operator=(const TFFmpegOptionState&) = delete;

    // ---- applying options ----

    // The single entry of the option vocabulary (names compared exactly; option texts lower-case
    // them first). Rejections raise FFmpegException, EConvertError or EAssertionFailed.
    void SetExtOption(const std::string& AName, const std::string& AValue);
    // A library option through the translation of older names (FFmpegOptionTranslation.h);
    // false when the libraries rejected it, with the text in LastOptionError().
    bool SetLibraryOption(const std::string& AName, const std::string& AValue);
    // AKind "apre", "vpre", "spre" or "fpre"; AValue a built-in preset (directly or as codec name
    // + "-" + AValue) or a preset file name. Preset keys go through SetLibraryOption, so the
    // built-in libx264 table of the older library generation reaches libx264's current options;
    // a line of a built-in preset that this library build still rejects is skipped with a warning
    // (a built-in preset never fails a conversion), one of a preset file raises under
    // HaltOnInvalidOption.
    void LoadPreset(const std::string& AKind, const std::string& AValue);
    // AType "vcd", "svcd", "dvd", "dv" or "dv50"; ANorm "pal", "ntsc", "film" or anything else for
    // detection; ADefaultNorm the norm when detection finds no hint.
    void SetTarget(const std::string& AType, const std::string& ANorm, const std::string& ADefaultNorm);
    // Every line of an option text through SetExtOption, except those the phase leaves out.
    void ApplyExtOptions(const std::string& AText, TOptionPhase APhase);

    // Input phase, before the input is opened: fills an empty FileName, applies ExtOptions, then
    // ForceFormat, TimeStart and ProgramID.
    void ApplyInputOptions(TInputOptions& AOptions, const std::string& AFileName);
    // Output phase, before the output is created: fills an empty FileName and PendingStreamOptions,
    // applies the target, the default codecs and presets, ExtOptions, the record's fields, then the
    // default frame size and video filters. Installing the hooks is the caller's (encoder's) part.
    void ApplyOutputOptions(TOutputOptions& AOptions, const std::string& AFileName);
    // Per-stream phase, after the output exists: every "newaudio", "newvideo", "newsubtitle" line
    // takes its stream options from PendingStreamOptions and adds the stream.
    void ApplyStreamOptions(const TOutputOptions& AOptions);

    // ---- what the engine's steps consume (see the top of this file) ----

    // After opening an input: the format name and the codec names go whether or not it opened;
    // a successful open also takes the start time, program id, video channel and scale table.
    void ConsumeInputSettings(bool AOpened);
    // After creating a stream of AType (video, audio or subtitle).
    void ConsumeStreamSettings(AVMediaType AType);
    // After creating an output file.
    void ConsumeOutputSettings();

    // ---- settings ----

    bool HaltOnInvalidOption = true;  // a library option the libraries reject raises
    TFFOptions FOptions{SWS_BICUBIC};  // library option store (created with the state)
    TPendingStreamOptions PendingStreamOptions;

    std::string Flast_asked_format;  // "f"
    int Fframe_width = 0;            // "s"
    int Fframe_height = 0;
    float Fframe_aspect_ratio = 0;                    // "aspect"; 0 = not set
    AVPixelFormat Fframe_pix_fmt = AV_PIX_FMT_NONE;   // "pix_fmt"
    AVSampleFormat Faudio_sample_fmt = AV_SAMPLE_FMT_NONE;  // "sample_fmt"
    std::array<int, 4> Fmax_frames{INT_MAX, INT_MAX, INT_MAX, INT_MAX};  // by AVMediaType: video, audio, data, subtitle
    AVRational Fframe_rate{25, 0};   // "r"; 25/0 until a rate is given or a video input is opened
    float Fvideo_qscale = 0;         // "qscale"
    std::optional<TQuantMatrix> Fintra_matrix;  // "intra_matrix"
    std::optional<TQuantMatrix> Finter_matrix;  // "inter_matrix"
    std::string Fvideo_rc_override_string;      // "rc_override", parsed when the video stream is created
    bool Fvideo_disable = false;     // "vn"
    bool Faudio_disable = false;     // "an"
    bool Fsubtitle_disable = false;  // "sn"
    int Fvideo_discard = 0;          // "vdt"
    std::string Fvideo_codec_name;   // "vcodec"; empty = none
    std::string Faudio_codec_name;   // "acodec"
    std::string Fsubtitle_codec_name;  // "scodec"
    std::uint32_t Fvideo_codec_tag = 0;  // "vtag"
    std::uint32_t Faudio_codec_tag = 0;  // "atag"
    std::uint32_t Fsubtitle_codec_tag = 0;  // "stag"
    std::string Fvideo_language;     // "vlang"
    std::string Faudio_language;     // "alang"
    std::string Fsubtitle_language;  // "slang"
    bool Fsame_quality = false;      // "sameq"
    bool Fdo_deinterlace = false;    // "deinterlace"
    int Ftop_field_first = -1;       // "top"
    int Fme_threshold = 0;           // "me_threshold"
    int Fintra_dc_precision = 8;     // "dc"
    bool Floop_input = false;        // "loop_input"
    int Floop_output = -1;           // "loop_output"
    bool Fqp_hist = false;           // "qphist"
    std::string Fvfilters;           // "vf", "vfilters"
    bool Fintra_only = false;        // "intra"
    int Faudio_sample_rate = 44100;  // "ar"
    int Faudio_channels = 2;         // "ac"
    std::uint64_t Fchannel_layout = 0;   // from the opened audio input
    float Faudio_qscale = -99999.0f;     // "aq"; -99999 = not set
    float Fmux_preload = 0.5f;           // "muxpreload", seconds
    float Fmux_max_delay = 0.7f;         // "muxdelay", seconds
    std::int64_t Frecording_time = INT64_MAX;  // "t", microseconds
    std::int64_t Fstart_time = 0;              // "ss", microseconds
    std::int64_t Frecording_timestamp = 0;     // "timestamp", seconds since 1970
    // "filetime": the modification time the output file gets when it takes its name,
    // microseconds since 1970; INT64_MIN: the time it was written.
    std::int64_t Foutput_file_time = INT64_MIN;
    std::int64_t Finput_ts_offset = 0;         // "itsoffset", microseconds
    int Fdo_pass = 0;                          // "pass"
    std::string Fpass_logfilename_prefix;      // "passlogfile"
    bool Fvideo_stream_copy = false;     // codec name "copy"
    bool Faudio_stream_copy = false;
    bool Fsubtitle_stream_copy = false;
    int Fvideo_sync_method = -1;         // "vsync"; -1 = automatic
    int Faudio_sync_method = 0;          // "async"
    float Faudio_drift_threshold = 0.1f; // "adrift_threshold", seconds
    bool Fcopy_ts = false;               // "copyts"
    bool Fcopy_tb = false;               // "copytb"
    // "keyframecut": a cut at a key picture without encoding; what a sought input shows before
    // its start (sound before the key picture, pictures that lean on the one before it) is not copied
    bool Fkeyframe_cut = false;
    bool Fopt_shortest = false;          // "shortest"
    int Fvideo_global_header = 0;        // "vglobal": bit 1 codec global header, bit 2 bitstream
    std::string Fvstats_filename;        // "vstats", "vstats_file"
    int Fopt_programid = 0;              // "programid"
    int Fcopy_initial_nonkeyframes = 0;  // "copyinkf"
    bool Frate_emu = false;              // "re"
    int Fvideo_channel = 0;              // "vc"
    std::string Fvideo_standard;         // "tvstd"
    int Faudio_volume = 256;             // "vol"; 256 = unchanged
    bool Fexit_on_error = false;         // "xerror"
    int Fverbose = 1;                    // "v"
    // "threads"; 0 lets the libraries choose (all cores). One thread would make every encoder and
    // decoder of this library generation run on a single core.
    int Fthread_count = 0;
    bool Finput_sync = false;            // "isync"
    std::int64_t Flimit_filesize = 0;    // "fs", bytes; 0 = no limit
    bool Fforce_fps = false;             // "force_fps"
    std::string Fforced_key_frames;      // "force_key_frames", comma-separated times
    float Fdts_delta_threshold = 10.0f;  // "dts_delta_threshold", seconds
    int Fsws_flags = 4;                  // bicubic; the scaler flags in force ("sws_flags")
    std::vector<TAVStreamMap> Fstream_maps;           // "map"
    std::vector<TAVMetaDataMapPair> Fmeta_data_maps;  // "map_meta_data"
    std::vector<TAVChapterMap> Fchapter_maps;         // "map_chapters"
    std::map<int, int> Fstreamid_map;                 // "streamid": output stream index -> id
    int Fmetadata_global_autocopy = 1;   // cleared by "map_meta_data"
    int Fmetadata_streams_autocopy = 1;
    int Fmetadata_chapters_autocopy = 1;
    std::vector<double> Fnext_input_ts_scale;  // "itsscale": per stream of the next input (1 = unscaled)
    std::vector<TBitstreamFilterSpec> Fvideo_bitstream_filters;     // "vbsf"
    std::vector<TBitstreamFilterSpec> Faudio_bitstream_filters;     // "absf"
    std::vector<TBitstreamFilterSpec> Fsubtitle_bitstream_filters;  // "sbsf"
    bool Fusing_vhook = false;  // "vhook"
    // "vhook": each request's words (module, then its arguments); the output path installs them.
    std::vector<std::vector<std::string>> FFrameHookRequests;
    int Fbit_buffer_size = 262144;  // bytes; grown by the encoder set-up
    bool Fdo_pkt_dump = false;      // "dump"
    bool Fdo_hex_dump = false;      // "hex"
    bool Fdo_psnr = false;          // "psnr"
    TDictionary FPendingMetadata;   // "metadata", TOutputOptions.Info; copied into the next output
    // The source's tracks the next output keeps (FFUtilsTracks.h): "atracks", "stracks" (empty:
    // one stream of the kind as the format gives it) and "burnsub" (0: none).
    std::string Faudio_tracks;
    std::string Fsubtitle_tracks;
    int Fburn_subtitle = 0;
    // "adelays", "sdelays": the delays of the choice's tracks (TrackDelaysText), taken with it.
    std::string Faudio_delays;
    std::string Fsubtitle_delays;
    // Taken by the next input open: "subfile" N makes it the job's N-th subtitle file beside the
    // source (its times are the source's, whatever its first subtitle's; its first subtitle
    // stream is track source's count + N of the track choice), with the language
    // "subfile_language" (written into its streams) and the character set "sub_charenc" its text
    // decoders convert from.
    int Fsubfile = 0;
    std::string Fsubfile_language;
    std::string Fsub_charenc;
    // "loudness": the integrated loudness (LUFS) the task brings every encoded sound track to,
    // measured first (FFUtilsLoudness.h); 0 leaves the sound's level alone. Kept for the task.
    double Floudness_target = 0;
    // "loudness_measured": tracks whose loudness an earlier task of the job measured and decided
    // (LoudnessDecisionsText); a track found there is not measured again. Kept for the task.
    std::vector<TLoudnessDecision> Floudness_measured;
    std::int64_t FTotalOutputDuration = -1;  // microseconds, for progress; "t" sets it
    // A chunk of a job (FFmpegChunks.h, TInputOptions/TOutputOptions.ChunkStart/ChunkEnd): where
    // the next input is sought (taken by its open), and the window of picture times (microseconds
    // from the start) the task encodes, with the seam its picture clock goes through.
    std::int64_t Fchunk_seek = AV_NOPTS_VALUE;
    std::int64_t Fchunk_start = AV_NOPTS_VALUE;
    std::int64_t Fchunk_end = AV_NOPTS_VALUE;
    std::shared_ptr<TChunkSeam> FChunkSeam;
    std::string Fchunk_format;  // ChunkFormat: the container whose picture timing a chunk follows
    std::shared_ptr<TPieceSource> FPieceJoin;  // the output's video comes from these pieces

protected:
    // "newvideo", "newaudio", "newsubtitle": adds a stream of AType to the last output file from
    // the current option state. Without an output the engine raises
    // "At least one output file must be specified", which is all this base can do.
    virtual void NewOutputStream(AVMediaType AType);
    // The frame rates of the video streams of the opened inputs, in order (for norm detection).
    virtual std::vector<AVRational> InputVideoFrameRates() const { return {}; }

private:
    friend struct TVocabulary;
    void ApplyOutputRecordFields(const TOutputOptions& AOptions);
    void ApplyStreamInfo(const TStreamInfo& AInfo);
    void TakeStreamOption(const std::string& AName);
    // A library option the record fields or a target set: a rejection is logged, never raised.
    void SetQuietLibraryOption(const std::string& AName, const std::string& AValue);
};

}  // namespace vidorra
