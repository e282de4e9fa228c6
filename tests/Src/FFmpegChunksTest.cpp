// A job converted in chunks, each a task of its own running at once with the others, that finds
// its picture clock from the source's picture times, and joined by the task that writes the
// job's output: the output has the pictures, with the same
// times, and the sound of a conversion of the whole file, and decodes with no error.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "DecodedFile.h"
#include "FFmpegChunks.h"
#include "FFmpegEngineTestSupport.h"
#include "TestSupport.h"

namespace vidorra {

void PrintTo(const TPictureClock& AClock, std::ostream* AOut) {
    *AOut << "{next " << AClock.Next << ", count " << AClock.Count << "}";
}

namespace {

using namespace vidorra::test;

// The chunks of one job, converted at once: each starts with the clock its seam's scan finds from
// the source's picture times; only a chunk the scan gives none (past the last picture) waits for
// the one before it.
class TChain {
public:
    class TSeam : public TChunkSeam {
    public:
        TSeam(TChain& AChain, std::size_t AIndex) : FChain(AChain), FIndex(AIndex) {}
        std::optional<TPictureClock> StartClock(const std::function<bool()>& AStopped, const TClockScan& AScan) override {
            if (FIndex == 0) return TPictureClock{};
            if (AScan)
                if (const std::optional<std::vector<TPictureClock>> clocks = AScan(FChain.FSeams, AStopped);
                    clocks && FIndex - 1 < clocks->size()) {
                    std::lock_guard lock(FChain.FLock);
                    FChain.FScanned[FIndex] = true;
                    return clocks->at(FIndex - 1);
                }
            std::unique_lock lock(FChain.FLock);
            FChain.FChanged.wait(lock, [&] { return FChain.FEnded[FIndex - 1]; });
            return FChain.FResults[FIndex - 1].End;
        }
        void Ended(const TChunkResult& AResult) override {
            {
                std::lock_guard lock(FChain.FLock);
                FChain.FResults.at(FIndex) = AResult;
                FChain.FEnded.at(FIndex) = true;
            }
            FChain.FChanged.notify_all();
        }

    private:
        TChain& FChain;
        std::size_t FIndex;
    };
    TChain(std::size_t ACount, std::int64_t AChunk) : FResults(ACount), FEnded(ACount), FScanned(ACount) {
        for (std::size_t k = 1; k < ACount; ++k) FSeams.push_back(static_cast<std::int64_t>(k) * AChunk);
    }
    std::shared_ptr<TChunkSeam> Seam(std::size_t AIndex) { return std::make_shared<TSeam>(*this, AIndex); }
    const std::vector<TChunkResult>& Results() const { return FResults; }
    bool Scanned(std::size_t AIndex) const { return FScanned.at(AIndex); }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<TChunkResult> FResults;
    std::vector<bool> FEnded;
    std::vector<bool> FScanned;
    std::vector<std::int64_t> FSeams;
};

struct TFormatCase {
    const char* Name;
    const char* Extension;
    const char* VideoCodec;
    const char* AudioCodec;
    const char* FrameRate;
    const char* ExtOptions;
};

TOutputOptions FormatOptions(const TFormatCase& AFormat) {
    TOutputOptions options;
    options.VideoCodec = AFormat.VideoCodec;
    options.AudioCodec = AFormat.AudioCodec;
    options.FrameRate = AFormat.FrameRate;
    options.VideoBitrate = 400000;
    options.AudioBitrate = 96000;
    options.AudioSampleRate = AFormat.AudioCodec == std::string("libopus") ? 48000 : 44100;
    options.AudioChannels = 2;
    options.VideoFilters = "scale=320:240";
    options.ExtOptions = AFormat.ExtOptions;
    options.AudioTracks = "all";
    options.SubtitleTracks = "all";
    return options;
}

bool Convert(TBuiltTask& ABuilt) {
    if (!ABuilt.Error.empty()) return false;
    ABuilt.Task->KeepStoppedOutput = false;
    ABuilt.Task->StartConvert(false);
    return ABuilt.Task->Finished();
}

struct TJobCase {
    const char* Clip;
    std::int64_t Start;   // trim, microseconds
    std::int64_t Length;  // 0: to the end
    std::int64_t Chunk;   // chunk length, microseconds
};

void PrintTo(const TFormatCase& ACase, std::ostream* AOut) { *AOut << ACase.Name; }
void PrintTo(const TJobCase& ACase, std::ostream* AOut) {
    *AOut << ACase.Clip << " from " << ACase.Start << " us, chunks of " << ACase.Chunk << " us";
}

class ChunkedJobTest : public ::testing::TestWithParam<std::tuple<TFormatCase, TJobCase>> {
protected:
    void SetUp() override { LoadEngineLibraries(); }
    TTempDir Temp;
};

TEST_P(ChunkedJobTest, JoinedPiecesGiveWhatTheWholeFileGives) {
    const auto& [format, job] = GetParam();
    const std::string source = TestMedia(std::string("chunks/") + job.Clip);
    TInputOptions input;
    if (job.Start > 0) input.TimeStart = job.Start;
    TOutputOptions output = FormatOptions(format);
    if (job.Length > 0) output.TimeLength = job.Length;

    const std::string whole = Temp.Path() + "/whole" + format.Extension;
    TBuiltTask wholeTask = BuildTask({{source, input}}, whole, output);
    ASSERT_TRUE(Convert(wholeTask)) << wholeTask.Error << wholeTask.Task->FatalMessage();

    const std::string muxer = ChunkPieceMuxer(format.VideoCodec);
    ASSERT_FALSE(muxer.empty()) << format.VideoCodec;
    const std::int64_t length = job.Length > 0 ? job.Length : 13000000 - job.Start;
    const std::size_t count = static_cast<std::size_t>((length + job.Chunk - 1) / job.Chunk);
    TChain chain(count, job.Chunk);
    // The pieces, all finished before the output task starts.
    struct TReadySource : TPieceSource {
        std::vector<TJoinedPiece> Pieces;
        std::size_t Count() const override { return Pieces.size(); }
        std::optional<TJoinedPiece> Piece(std::size_t AIndex, const std::function<bool()>&) override {
            return Pieces.at(AIndex);
        }
    };
    auto pieces = std::make_shared<TReadySource>();
    pieces->Pieces.resize(count);
    // Every chunk a task on a thread of its own, all at once, as a run on many cores has them.
    std::vector<TBuiltTask> tasks;
    for (std::size_t k = 0; k < count; ++k) {
        TInputOptions chunkInput = input;
        if (k > 0) chunkInput.ChunkStart = static_cast<std::int64_t>(k) * job.Chunk;
        TOutputOptions chunkOutput = output;
        chunkOutput.DisableAudio = chunkOutput.DisableSubtitle = true;
        chunkOutput.AudioTracks = chunkOutput.SubtitleTracks = "";
        chunkOutput.ForceFormat = muxer;
        chunkOutput.ChunkFormat = ChunkTimingFormat(whole, "");
        if (k > 0) chunkOutput.ChunkStart = static_cast<std::int64_t>(k) * job.Chunk;
        if (k + 1 < count) chunkOutput.ChunkEnd = static_cast<std::int64_t>(k + 1) * job.Chunk;
        chunkOutput.ChunkSeam = chain.Seam(k);
        const std::string piece = Temp.Path() + "/piece" + std::to_string(k) + ".piece";
        tasks.push_back(BuildTask({{source, chunkInput}}, piece, chunkOutput));
        ASSERT_TRUE(tasks.back().Error.empty()) << "chunk " << k << ": " << tasks.back().Error;
        pieces->Pieces[k] = {piece, {}};
    }
    std::vector<char> finished(count, 0);
    {
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < count; ++k)
            threads.emplace_back([&, k] { finished[k] = Convert(tasks[k]); });
        for (std::thread& thread : threads) thread.join();
    }
    for (std::size_t k = 0; k < count; ++k) {
        ASSERT_TRUE(finished[k]) << "chunk " << k << ": " << tasks[k].Task->FatalMessage();
        pieces->Pieces[k].Result = chain.Results()[k];
    }
    for (std::size_t k = 1; k < count; ++k) {
        EXPECT_EQ(chain.Results()[k].Start, chain.Results()[k - 1].End) << "chunk " << k << " starts off its seam";
        // Only a chunk without pictures (past the source's last one) needed the one before it.
        EXPECT_TRUE(chain.Scanned(k) || !chain.Results()[k].FirstPts) << "chunk " << k << " waited for its seam";
    }
    const std::string joined = Temp.Path() + "/joined" + format.Extension;
    TOutputOptions joinOutput = output;
    joinOutput.JoinPieces = pieces;
    TBuiltTask joinTask = BuildTask({{source, input}}, joined, joinOutput);
    ASSERT_TRUE(Convert(joinTask)) << joinTask.Error << joinTask.Task->FatalMessage();

    const TDecoded expected = Decode(whole);
    const TDecoded actual = Decode(joined);
    ASSERT_TRUE(expected.Opened && actual.Opened);
    EXPECT_EQ(actual.Chapters, expected.Chapters);
    EXPECT_EQ(actual.Title, expected.Title);
    ASSERT_EQ(actual.Streams.size(), expected.Streams.size());
    for (std::size_t i = 0; i < expected.Streams.size(); ++i) {
        const TDecodedStream& e = expected.Streams[i];
        const TDecodedStream& a = actual.Streams[i];
        SCOPED_TRACE("stream " + std::to_string(i));
        EXPECT_EQ(a.Type, e.Type);
        EXPECT_EQ(a.Codec, e.Codec);
        EXPECT_EQ(a.Errors, 0);
        EXPECT_EQ(av_cmp_q(a.TimeBase, e.TimeBase), 0);
        EXPECT_EQ(a.Samples, e.Samples);
        EXPECT_EQ(a.PictureTimes, e.PictureTimes) << "pictures: joined " << a.PictureTimes.size() << ", whole "
                                                  << e.PictureTimes.size() << "; last joined "
                                                  << (a.PictureTimes.empty() ? -1 : a.PictureTimes.back()) << ", whole "
                                                  << (e.PictureTimes.empty() ? -1 : e.PictureTimes.back());
        for (std::size_t j = 0; j < std::min(a.PictureTimes.size(), e.PictureTimes.size()); ++j)
            if (a.PictureTimes[j] != e.PictureTimes[j]) {
                ADD_FAILURE() << "first difference at picture " << j << ": " << a.PictureTimes[j] << " instead of "
                              << e.PictureTimes[j] << " (of " << e.PictureTimes.size() << ", joined "
                              << a.PictureTimes.size() << ")";
                break;
            }
        if (e.Type == AVMEDIA_TYPE_VIDEO) {
            EXPECT_GT(e.PictureTimes.size(), 50u);
        }
    }
}

// The output's container decides how the pictures are timed: a variable-rate source keeps its
// picture times in MP4 and Matroska and is brought to a constant rate in AVI (a picture held
// until the next tells how many frames it covers, across the seams too); the pieces are MP4 for
// codecs it carries and Matroska for VP8.
const TFormatCase Mp4H264{"Mp4H264", ".mp4", "libx264", "aac", "30", "pix_fmt=yuv420p"};
const TFormatCase MkvH264{"MkvH264", ".mkv", "libx264", "aac", "25", "pix_fmt=yuv420p"};
const TFormatCase WebmVp9{"WebmVp9", ".webm", "libvpx-vp9", "libopus", "30", "deadline=realtime<CRLF>cpu-used=8"};
const TFormatCase AviMpeg4{"AviMpeg4", ".avi", "mpeg4", "libmp3lame", "25", "pix_fmt=yuv420p"};
const TFormatCase WebmVp8{"WebmVp8", ".webm", "libvpx", "libopus", "30", "deadline=realtime<CRLF>cpu-used=16"};
const TJobCase Whole{"cfr_bframes.mp4", 0, 0, 3000000};
const TJobCase Trimmed{"cfr_bframes.mp4", 1300000, 8100000, 2000000};
const TJobCase Phone{"vfr_phone.mp4", 0, 0, 3000000};

INSTANTIATE_TEST_SUITE_P(Chunks, ChunkedJobTest,
                         ::testing::Values(std::make_tuple(Mp4H264, Whole), std::make_tuple(Mp4H264, Trimmed),
                                           std::make_tuple(Mp4H264, Phone), std::make_tuple(MkvH264, Phone),
                                           std::make_tuple(WebmVp9, Trimmed), std::make_tuple(WebmVp8, Whole),
                                           std::make_tuple(AviMpeg4, Phone)),
                         [](const auto& AInfo) {
                             const TJobCase& job = std::get<1>(AInfo.param);
                             std::string clip = job.Clip;
                             clip = clip.substr(0, clip.find('.'));
                             return std::string(std::get<0>(AInfo.param).Name) + "_" + clip +
                                    (job.Start > 0 ? "_trimmed" : "");
                         });

}  // namespace
}  // namespace vidorra
