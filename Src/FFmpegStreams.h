// The stream records of a conversion task: one TAVInputStream per stream of every input and one
// TAVOutputStream per stream of every output entry (in join mode the one output file has one
// entry per input, and the entries share the library streams and encoders). The shared encoders
// stay open across the segments, are fed continuing time stamps and are drained once, at the end
// of the output, so no segment loses its delayed frames and the stream's header never changes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FFAudioFilter.h"
#include "FFFilterChain.h"
#include "FFPtr.h"
#include "FFUtils.h"
#include "FFmpegOptions.h"

namespace vidorra {

// One input file during a conversion.
struct TAVInputFile {
    bool eof_reached = false;
    int ist_index = 0;   // its first stream in the input stream table
    int buffer_size = 0;
    int nb_streams = 0;
};

struct TAVInputStream {
    int file_index = 0;
    int index = 0;                 // stream index within its file
    AVStream* st = nullptr;
    int discard = 1;               // 1: no output uses it
    bool decoding_needed = false;
    const AVCodec* forced_decoder = nullptr;  // chosen by name when the input was opened
    TCodecContextPtr dec;          // the opened decoder
    TFramePtr frame;               // decoded frame in work
    std::int64_t sample_index = 0;
    int frame_number = 0;          // decoded video frames
    std::int64_t start = 0;        // clock at start, for rate emulation
    std::int64_t next_pts = AV_NOPTS_VALUE;  // microseconds
    std::int64_t pts = 0;                    // microseconds
    TPtsCorrectionContext pts_ctx;
    bool is_start = true;
    bool showed_multi_packet_warning = false;
    bool is_past_recording_time = false;
    bool decoder_flushed = false;
    int quality = 0;               // of the last decoded picture
    std::int64_t picture_duration = 0;  // microseconds the last decoded picture lasts; 0 unknown
    // Filters that show the stream's pictures upright (its display matrix); "" when stored upright.
    std::string orientation;
    // Deinterlacing of decoded pictures ("deinterlace"), built for the current picture format.
    std::unique_ptr<TFilterChain> deinterlacer;
    TFramePtr deinterlaced;        // work frame taken out of the deinterlacer
};

struct TFileCloser {
    void operator()(std::FILE* AFile) const { std::fclose(AFile); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

// Muxing state of one library stream; join entries share the first entry's.
struct TMuxStreamState {
    std::int64_t next_position = 0;          // microseconds: latest presentation end written
    std::int64_t last_dts = AV_NOPTS_VALUE;  // in the stream's time base
};

struct TAVOutputStream {
    TAVOutputStream() = default;
    TAVOutputStream(const TAVOutputStream&) = delete;
    TAVOutputStream& operator=(const TAVOutputStream&) = delete;
    ~TAVOutputStream() {
        if (enc) enc->stats_in = nullptr;
    }

    int file_index = 0;       // output entry
    int index = 0;            // stream index within the file
    int source_index = -1;    // input stream table index
    int planned_source = -1;  // the stream the track choice gives it (FFUtilsTracks.h); -1: mapped as usual
    int planned_file = 0;     // the input of that stream (0: the source; above: a subtitle file)
    std::int64_t delay = 0;   // microseconds the track's sound or subtitles are moved later (negative: earlier)
    bool delay_started = false;  // sound: the silence of a positive delay is written
    AVStream* st = nullptr;
    bool stream_copy = false;
    bool encoding_needed = false;
    int frame_number = 0;
    int sync_ist = -1;        // input stream table index it synchronises to
    std::int64_t sync_opts = 0;
    int show_fps = 0;
    AVCodecID codec_id = AV_CODEC_ID_NONE;  // encoder id remembered for join mode

    // Encoder: chosen when the stream is created; the context is owned by the first join entry.
    const AVCodec* encoder = nullptr;
    TCodecContextPtr enc;
    TAVOutputStream* shared = nullptr;  // join entries: the first entry's stream of the same index
    AVCodecContext* Encoder() const { return shared ? shared->Encoder() : enc.get(); }
    TAVOutputStream& Owner() { return shared ? shared->Owner() : *this; }
    // Video: the encoder's size was decided by a segment's filter chain (later segments fit to it).
    bool encoder_sized = false;

    // Bitstream filters: the requested chain, and the running filter (first entry only).
    std::vector<TBitstreamFilterSpec> bitstream_filters;
    TBSFContextPtr bsf;
    AVBSFContext* BitstreamFilter() const { return shared ? shared->BitstreamFilter() : bsf.get(); }

    // Time base of the packets the stream's path produces (chosen at set-up, before the header;
    // the muxer may pick another stream time base, packets are rescaled when written).
    AVRational own_packet_tb{1, AV_TIME_BASE};
    AVRational PacketTimeBase() const { return shared ? shared->PacketTimeBase() : own_packet_tb; }

    TMuxStreamState own_mux;
    TMuxStreamState& Mux() { return shared ? shared->Mux() : own_mux; }

    AVRational sample_aspect_ratio{0, 1};  // requested for the stream (copy and encode)
    std::vector<std::int64_t> forced_kf_pts;  // in the encoder's time base
    int forced_kf_index = 0;

    // Filled by the encoding paths for the progress report.
    int coded_quality = -1;   // lambda of the last coded frame; -1 unknown
    double coded_error[3] = {0, 0, 0};   // of the last coded frame (PSNR)
    double total_error[3] = {0, 0, 0};   // of every coded frame
    char coded_pict_type = '?';
    int coded_frames = 0;                // pictures that came out of the encoder
    std::int64_t wrote_packets = 0;

    // ---- video encoding (each join entry converts its own input to the shared encoder) ----
    // A source whose picture times vary (FFVariableRate.h): kept_times, the encoder ticks finely
    // and each picture keeps its time; exact_rate, the format's constant rate is kept with each
    // frame showing the picture of its time. Neither: the usual frame-rate synchronisation.
    // The container whose picture timing the stream follows (TimingFormat), found once at setup.
    const AVOutputFormat* timing_format = nullptr;
    bool kept_times = false;
    bool exact_rate = false;
    // exact_rate: the last picture, waiting for the next one to tell how many frames it covers;
    // when it ends (microseconds) and its quality.
    TFramePtr held_picture;
    std::int64_t held_end = AV_NOPTS_VALUE;
    int held_quality = 0;
    bool video_resize = false;             // decoder and encoder differ in size or pixel format
    int resample_width = 0;                // the decoder's picture as last seen
    int resample_height = 0;
    AVPixelFormat resample_pix_fmt = AV_PIX_FMT_NONE;
    int original_width = 0;                // the decoder's picture at set-up
    int original_height = 0;
    int shown_width = 0;                   // that picture upright (its orientation applied)
    int shown_height = 0;
    bool use_filters = false;              // the filter chain ("vf", orientation) instead of the scaler
    std::unique_ptr<TFilterChain> filters; // the filter chain, when used
    // The last picture encoded and when it ends (microseconds): it is held until then when its
    // input ends, and to the end of a joined segment.
    TFramePtr last_picture;
    std::int64_t last_picture_end = AV_NOPTS_VALUE;
    TFramePtr black_picture;               // for joined segments without pictures
    TSwsContextPtr img_resample_ctx;       // the scaler, without filters
    TFramePtr pict_tmp;                    // scaled picture (reused)
    TFramePtr pict_spare;                  // the other scaled picture, while the last one is held
    TFramePtr filtered;                    // picture taken out of the filter chain (reused)
    TFramePtr encode_frame;                // reference to the picture or samples being encoded
    // Two-pass statistics: the pass-1 file, or the pass-2 text the encoder reads (the encoder
    // only borrows it: the destructor takes it back before anything is freed).
    TFilePtr logfile;
    std::string stats_out_written;         // the encoder's statistics text last written to it
    std::string stats_in;
    std::string logfile_name;

    // ---- audio encoding ----
    bool audio_resample = false;           // decided at set-up: rates differ or "async" above 1
    TSwrContextPtr swr;                    // this entry's converter into the encoder's format
    AVSampleFormat resample_sample_fmt = AV_SAMPLE_FMT_NONE;  // the decoder's samples as last seen
    int resample_channels = 0;
    int resample_sample_rate = 0;
    TFramePtr resampled;                   // converter output (reused, grows)
    int encode_capacity = 0;               // samples encode_frame's buffers hold
    TAudioFifoPtr own_fifo;                // samples waiting for a whole encoder frame
    AVAudioFifo* Fifo() const { return shared ? shared->Fifo() : own_fifo.get(); }
    // Even loudness: this entry's gain (and limiter) as filter text, "" for none; the running filter.
    std::string loudness_text;
    std::unique_ptr<TAudioFilter> loudness;
    TFramePtr loudness_out;                // block taken out of it (reused)
};

}  // namespace vidorra
