// The record of a chunked job's finished pieces, kept in its work folder (WorkFolder.h) and written
// again, atomically, after each piece: what the job was converted from (the source by its size,
// modification time and a hash of its start) and with (a fingerprint of each part of its settings),
// how it was cut, and each finished chunk with what the join needs of it. The next run of the same
// job goes on from the finished pieces; a changed source or setting starts the job again, and so
// does a record that cannot be read, each with one line that says why.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FFEncoderOptions.h"
#include "FFmpegChunks.h"

namespace vidorra {

// What a source was when its job's pieces were made. Empty Head: the file could not be read.
struct TSourceIdentity {
    std::string Path;
    std::int64_t Size = -1;
    std::int64_t Modified = 0;  // milliseconds since 1970
    std::string Head;           // SHA-256 of its first MiB, hexadecimal
    bool operator==(const TSourceIdentity&) const = default;
};
TSourceIdentity IdentifySource(const std::string& APath);

// A fingerprint of each part of a job's settings that shapes its pieces: "format" (encoders, rates,
// sizes, options), "trim", "picture" (crop, pad, adjustments, scale), "tracks", "loudness", and
// "chunks" (how the job is cut).
using TSettingsPrint = std::map<std::string, std::string>;
TSettingsPrint PrintSettings(const TInputOptions& AInput, const TOutputOptions& AOutput, std::int64_t AChunkLength,
                             const std::string& APieceMuxer);

struct TFinishedChunk {
    int Index = 0;
    std::string File;  // the piece's name in the work folder
    TChunkResult Result;
};

struct TResumeRecord {
    TSourceIdentity Source;
    TSettingsPrint Settings;
    int ChunkCount = 0;
    std::vector<TFinishedChunk> Done;  // in chunk order
    // A job fitted into a size (converted whole, in two passes): its first pass finished and its
    // statistics lie in the work folder.
    bool FirstPassDone = false;

    const TFinishedChunk* Chunk(int AIndex) const;
    // The finished chunks from the first on, without a gap: the run goes on after the last of them.
    int DoneInOrder() const;
};

// The record as text, and back: nothing with AError set when the text is no record of this
// version (damaged, cut short, of a newer program).
std::string RecordText(const TResumeRecord& ARecord);
std::optional<TResumeRecord> ParseRecord(const std::string& AText, std::string& AError);

// Why a job whose record is ARecord starts again rather than going on with its pieces: "its
// source changed", "its trim changed", ... ("" when it goes on).
std::string ChangeSince(const TResumeRecord& ARecord, const TSourceIdentity& ASource, const TSettingsPrint& ASettings,
                        int AChunkCount);

}  // namespace vidorra
