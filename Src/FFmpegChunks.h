// A video job converted in chunks: each chunk is a task that encodes only the pictures of its
// stretch of the job (a window of source times) with a fresh encoder, so that it starts with a key
// frame of its own, into a piece that a later join puts together with the job's sound. The pieces
// join into what a conversion of the whole file gives when every chunk continues the frame-rate
// synchronisation where the chunk before it ended: that state is the picture clock below, handed
// from chunk to chunk through a seam that the caller owns.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/rational.h>
}

namespace vidorra {

// Where a video output stream's pictures have got to: the position of the next picture (in the
// encoder's time base, one unit per picture at the output's rate) and the pictures encoded so far.
struct TPictureClock {
    std::int64_t Next = 0;
    std::int64_t Count = 0;
    bool operator==(const TPictureClock&) const = default;
};

// What a chunk's task wrote: the clock it started with and the clock the next chunk starts with,
// the encoder's time base (one unit per picture), and the presentation time of the first packet
// it wrote, in that time base (none when the chunk had no picture), by which the join gives each
// packet of the piece its time in the job again.
struct TChunkResult {
    TPictureClock Start;
    TPictureClock End;
    AVRational TimeBase{0, 1};
    std::optional<std::int64_t> FirstPts;
};

// Finds the clocks the chunks starting at ASeams (microseconds from the job's start) start with,
// from the source's picture times alone (FFChunkClocks.h): those of the first seams, up to the
// last picture; nothing when they cannot be told so. Asks AStopped now and then.
using TClockScan = std::function<std::optional<std::vector<TPictureClock>>(
    const std::vector<std::int64_t>& ASeams, const std::function<bool()>& AStopped)>;

// The seam between a chunk and the chunks around it, called on the task's worker.
class TChunkSeam {
public:
    virtual ~TChunkSeam() = default;
    // The clock the chunk's first picture meets: where the chunk before it ends. AScan (may be
    // empty) finds it without that chunk; otherwise, or when it cannot, this waits for that
    // chunk, asking AStopped now and then (the task is being stopped). Nothing when the chunk is
    // not to go on.
    virtual std::optional<TPictureClock> StartClock(const std::function<bool()>& AStopped, const TClockScan& AScan) = 0;
    // The chunk's piece is written (its trailer too; the task then moves it to its name).
    virtual void Ended(const TChunkResult& AResult) = 0;
};

// A chunked job's pieces in order, for the task that writes the job's output: its video stream
// takes their packets (each given its time in the job again from the chunk's result) instead of
// encoding the source's pictures; every other stream, the metadata and the chapters are made as
// for the whole file.
struct TJoinedPiece {
    std::string FileName;
    TChunkResult Result;
};
// Where the task that writes a chunked job's output finds the pieces, asked on its worker: piece
// by piece, each once its chunk has finished, so that the output's sound is made while the chunks
// still encode.
class TPieceSource {
public:
    virtual ~TPieceSource() = default;
    // How many pieces the job's pictures come in.
    virtual std::size_t Count() const = 0;
    // Piece AIndex (0 to Count() - 1): it may wait for its chunk, asking AStopped now and then;
    // nothing when the output is not to be written (a chunk failed, or the task or run is
    // stopping).
    virtual std::optional<TJoinedPiece> Piece(std::size_t AIndex, const std::function<bool()>& AStopped) = 0;
};

// The muxer a chunk's piece is written with for a video encoder (its name as the libraries know
// it): "mp4" where the MP4 muxer carries the codec (it keeps every picture's presentation and
// decoding time exactly), "matroska" for a codec without reordered pictures (its times,
// rounded to milliseconds, are brought back to the picture clock when joined); empty when
// neither keeps the pictures' times: such a job is not converted in chunks. The media libraries
// must be loaded.
std::string ChunkPieceMuxer(const std::string& AVideoEncoder);

// The container a chunk's picture timing follows (TOutputOptions::ChunkFormat): that of the job's
// output AOutputFile (named by AForceFormat, else by the file's name), as the libraries name its
// muxer; "" when it cannot be told. The automatic frame-rate method decides by the container
// (variable rates, picture times kept), and a piece's container must not decide it in the job's
// place.
std::string ChunkTimingFormat(const std::string& AOutputFile, const std::string& AForceFormat);

}  // namespace vidorra
