// The decoder as media probe: container and stream properties checked against ffprobe, the
// failures and edge cases of opening and querying, and the text report of a file.
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <cmath>
#include <filesystem>
#include <sstream>

#include <sys/stat.h>

#include "DecoderTestSupport.h"
#include "FFPtr.h"
#include "FFUtils.h"
#include "UnicodeProtocol.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

// What ffprobe reports about a file (format and streams).
QJsonObject Ffprobe(const std::string& APath) {
    // Runs ffprobe as a child process with JSON output, asking for the format, stream and program
    // sections. If ffprobe fails to start or prints nothing, fromJson gives a null document whose
    // object() is empty, and the caller's ASSERT_FALSE(probe.isEmpty()) stops there.
    QProcess p;
    p.start("ffprobe", {"-v", "error", "-of", "json", "-show_format", "-show_streams", "-show_programs",
                        QString::fromStdString(APath)});
    // A timeout only records a failure. Whatever output arrived is still parsed, so the checks
    // that follow report the mismatches.
    EXPECT_TRUE(p.waitForFinished(30000)) << "ffprobe did not finish";
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// Seconds as ffprobe prints them ("2.040000") in microseconds; -1 when absent ("N/A" or missing).
std::int64_t Microseconds(const QJsonValue& AValue) {
    bool ok = false;
    const double s = AValue.toString().toDouble(&ok);
    return ok ? std::llround(s * 1000000) : -1;
}

// An integer field that ffprobe prints as text; ADefault when absent.
std::int64_t Number(const QJsonValue& AValue, std::int64_t ADefault) {
    // Accepts a real JSON number as well as text, because ffprobe prints some integer fields
    // (bit_rate, size, start_pts) as strings. "128000" gives 128000, while "N/A" or a missing key
    // gives ADefault.
    if (AValue.isDouble()) return AValue.toInteger();
    bool ok = false;
    const qlonglong n = AValue.toString().toLongLong(&ok);
    return ok ? n : ADefault;
}

// Keeps the fraction unreduced, as ffprobe prints it: {25, 1} gives "25/1". The comparison is
// therefore of the exact numerator and denominator, not of the rate's value.
std::string RateText(AVRational ARate) { return std::to_string(ARate.num) + "/" + std::to_string(ARate.den); }

}  // namespace

class ProbeTest : public DecoderTest {};

TEST_F(ProbeTest, ContainerAndStreamsMatchFfprobeOnEveryClip) {
    // The last name holds non-ASCII characters, so the path must reach the library intact for both
    // LoadFile and FileName.
    const char* clips[] = {"h264_aac.mp4", "mpeg4_mp3.avi",  "two_audio_subs.mkv", "audio.mp3",
                           "audio.wav",    "raw.h264",       "width642.mp4",       "program.ts",
                           "gop10.mp4",    "sar0.mp4",       "vidéo ünïcødé 日本.mp4"};
    for (const char* clip : clips) {
        SCOPED_TRACE(clip);
        const std::string path = TestMedia(clip);
        const QJsonObject probe = Ffprobe(path);
        // ASSERT ends the whole test, not just this clip, because nothing can be compared without
        // the probe.
        ASSERT_FALSE(probe.isEmpty());
        ASSERT_TRUE(Decoder.LoadFile(path)) << Decoder.LastErrMsg();

        const QJsonObject format = probe["format"].toObject();
        const TFileStreamInfo file = Decoder.FileStreamInfo();
        // These expectations also fix the decoder's values for absent data: -1 for a missing
        // duration or start, 0 for a missing bit rate, -1 for a missing size.
        EXPECT_EQ(file.Duration, Microseconds(format["duration"]));
        EXPECT_EQ(file.StartTime, Microseconds(format["start_time"]));
        EXPECT_EQ(file.BitRate, Number(format["bit_rate"], 0));
        EXPECT_EQ(Decoder.FileSize(), Number(format["size"], -1));
        EXPECT_EQ(Decoder.FileName(), path);
        EXPECT_EQ(Decoder.FormatName(), format["format_name"].toString().toStdString());
        EXPECT_EQ(Decoder.FormatLongName(), format["format_long_name"].toString().toStdString());
        EXPECT_EQ(Decoder.ProgramCount(), format["nb_programs"].toInt());

        const QJsonArray streams = probe["streams"].toArray();
        // This is an ASSERT because the loop below queries the decoder by ffprobe's stream index;
        // a different count would send those queries out of range.
        ASSERT_EQ(Decoder.StreamCount(), streams.size());
        int video = 0, audio = 0, subtitle = 0;
        for (const QJsonValue& v : streams) {
            const QJsonObject s = v.toObject();
            const int index = s["index"].toInt();
            SCOPED_TRACE("stream " + std::to_string(index));
            const QString type = s["codec_type"].toString();
            EXPECT_EQ(Decoder.IsVideoStream(index), type == "video");
            EXPECT_EQ(Decoder.IsAudioStream(index), type == "audio");
            EXPECT_EQ(Decoder.IsSubtitleStream(index), type == "subtitle");
            // Only the suffix is compared. A CodecName has the form "name(long name)", as the
            // CodecNameText cases below show.
            const std::string longName = "(" + s["codec_long_name"].toString().toStdString() + ")";
            const std::string language = s["tags"].toObject()["language"].toString().toStdString();
            // start_pts and duration_ts are in the stream's time-base ticks. Where ffprobe omits
            // them, the decoder is expected to report -1.
            const std::int64_t startTicks = Number(s["start_pts"], -1);
            const std::int64_t durationTicks = Number(s["duration_ts"], -1);
            if (type == "video") {
                ++video;
                const TVideoStreamInfo info = Decoder.VideoStreamInfo(index);
                EXPECT_TRUE(info.CodecName.ends_with(longName)) << info.CodecName;
                EXPECT_EQ(info.Width, s["width"].toInt());
                EXPECT_EQ(info.Height, s["height"].toInt());
                const QString avg = s["avg_frame_rate"].toString();
                // When ffprobe reports avg_frame_rate as "0/0", the expected rate falls back to
                // r_frame_rate.
                const QString rate = avg != "0/0" ? avg : s["r_frame_rate"].toString();
                EXPECT_EQ(RateText(info.FrameRate), rate.toStdString());
                EXPECT_EQ(info.BitRate, Number(s["bit_rate"], 0));
                EXPECT_EQ(info.Language, language);
                EXPECT_EQ(info.StartTime, startTicks);
                EXPECT_EQ(info.Duration, durationTicks);
                // The scaled fields are the same start and duration converted to microseconds,
                // checked against ffprobe's seconds text.
                EXPECT_EQ(info.StartTimeScaled, Microseconds(s["start_time"]));
                EXPECT_EQ(info.DurationScaled, Microseconds(s["duration"]));
            } else if (type == "audio") {
                ++audio;
                const TAudioStreamInfo info = Decoder.AudioStreamInfo(index);
                EXPECT_TRUE(info.CodecName.ends_with(longName)) << info.CodecName;
                EXPECT_EQ(info.SampleRate, Number(s["sample_rate"], -1));
                EXPECT_EQ(info.Channels, s["channels"].toInt());
                EXPECT_EQ(info.BitRate, Number(s["bit_rate"], 0));
                EXPECT_EQ(info.Language, language);
                EXPECT_EQ(info.StartTime, startTicks);
                EXPECT_EQ(info.Duration, durationTicks);
                EXPECT_EQ(info.StartTimeScaled, Microseconds(s["start_time"]));
                EXPECT_EQ(info.DurationScaled, Microseconds(s["duration"]));
            } else if (type == "subtitle") {
                ++subtitle;
                const TSubtitleStreamInfo info = Decoder.SubtitleStreamInfo(index);
                EXPECT_TRUE(info.CodecName.ends_with(longName)) << info.CodecName;
                EXPECT_EQ(info.Language, language);
            }
        }
        EXPECT_EQ(Decoder.VideoStreamCount(), video);
        EXPECT_EQ(Decoder.AudioStreamCount(), audio);
        EXPECT_EQ(Decoder.SubtitleStreamCount(), subtitle);
        // The decoder is closed after each clip so every clip starts from no loaded file.
        Decoder.CloseFile();
    }
    // No clip may log an error at any point while it is loaded and queried.
    EXPECT_TRUE(LinesOf(TLogLevel::llError).empty());
}

TEST_F(ProbeTest, CountsStreamsByKindAndClosesToUnknown) {
    // The second argument forces the container format by name. ForceFormat reports it back until
    // CloseFile clears it.
    ASSERT_TRUE(Decoder.LoadFile(TestMedia("two_audio_subs.mkv"), "matroska"));
    EXPECT_EQ(Decoder.ForceFormat(), "matroska");
    EXPECT_EQ(Decoder.StreamCount(), 4);
    EXPECT_EQ(Decoder.ProgramCount(), 0);
    EXPECT_EQ(Decoder.VideoStreamCount(), 1);
    EXPECT_EQ(Decoder.AudioStreamCount(), 2);
    EXPECT_EQ(Decoder.SubtitleStreamCount(), 1);
    // This clip's layout is video 0, audio 1 and 2, subtitle 3. Each First…Index gives the lowest
    // index of its kind, so index 2 below is the second audio stream.
    EXPECT_EQ(Decoder.FirstVideoStreamIndex(), 0);
    EXPECT_EQ(Decoder.FirstAudioStreamIndex(), 1);
    EXPECT_EQ(Decoder.FirstSubtitleStreamIndex(), 3);
    EXPECT_EQ(Decoder.FirstAudioStreamInfo().Language, "eng");
    EXPECT_EQ(Decoder.AudioStreamInfo(2).Language, "ger");
    EXPECT_EQ(Decoder.AudioStreamInfo(2).Channels, 1);
    EXPECT_EQ(Decoder.FirstSubtitleStreamInfo().CodecName, "srt(SubRip subtitle)");
    const TFileStreamInfo file = Decoder.FileStreamInfo();
    EXPECT_EQ(file.Title, "Vidorra test clip");
    EXPECT_EQ(file.Author, "Vidorra");  // the container's ARTIST tag
    EXPECT_EQ(file.Comment, "two audio streams and a subtitle");
    EXPECT_EQ(file.TimeStamp, 0);

    Decoder.CloseFile();
    // With no file, every counter and FileSize answer -1 rather than 0. This lets callers tell "no
    // file" apart from "no streams".
    EXPECT_EQ(Decoder.FileHandle(), nullptr);
    EXPECT_EQ(Decoder.ForceFormat(), "");
    for (int counter : {Decoder.StreamCount(), Decoder.ProgramCount(), Decoder.AudioStreamCount(),
                        Decoder.VideoStreamCount(), Decoder.SubtitleStreamCount(), Decoder.FirstAudioStreamIndex(),
                        Decoder.FirstVideoStreamIndex(), Decoder.FirstSubtitleStreamIndex()})
        EXPECT_EQ(counter, -1);
    EXPECT_EQ(Decoder.FileSize(), -1);

    ASSERT_TRUE(Decoder.LoadFile(TestMedia("gop10.mp4")));
    // TimeStamp is the creation time in Unix seconds; the Matroska clip above has none and gives
    // 0.
    EXPECT_EQ(Decoder.FileStreamInfo().TimeStamp, 1304245230);  // creation_time 2011-05-01T10:20:30Z
}

TEST_F(ProbeTest, QueriesReportWhatIsMissing) {
    // No file at all.
    EXPECT_EQ(Decoder.FileStreamInfo().Duration, -1);
    EXPECT_FALSE(Decoder.IsVideoStream(0));
    EXPECT_EQ(Decoder.FileInfoText(), "");
    // Each of the three failed queries (FileStreamInfo, IsVideoStream, FileInfoText) logs one
    // warning, hence a count of 3.
    EXPECT_EQ(Decoder.LastErrMsg(), "file not loaded.");
    EXPECT_EQ(LinesOf(TLogLevel::llWarning).size(), 3u);

    // An audio file: no video stream, the unknown record.
    Load("audio.mp3");
    // A missing stream kind returns a record with -1 numbers and an empty codec name. It also sets
    // LastErrMsg and logs the same text.
    const TVideoStreamInfo none = Decoder.FirstVideoStreamInfo();
    EXPECT_EQ(Decoder.LastErrMsg(), "no video stream.");
    EXPECT_EQ(LastLine(), "no video stream.");
    EXPECT_EQ(none.Width, -1);
    EXPECT_EQ(none.Height, -1);
    EXPECT_EQ(none.AspectRatio, -1.0f);
    EXPECT_EQ(none.CodecName, "");
    Decoder.FirstSubtitleStreamInfo();
    EXPECT_EQ(Decoder.LastErrMsg(), "no subtitle stream.");

    // Index errors.
    EXPECT_FALSE(Decoder.IsVideoStream(Decoder.StreamCount()));
    EXPECT_EQ(Decoder.LastErrMsg(), "stream index #1 is invalid.");
    EXPECT_FALSE(Decoder.IsAudioStream(-2));
    EXPECT_EQ(Decoder.LastErrMsg(), "stream index #-2 is invalid.");
    EXPECT_EQ(Decoder.AudioStreamInfo(5).SampleRate, -1);
    EXPECT_EQ(Decoder.LastErrMsg(), "stream index #5 is invalid.");
    // A valid index of the wrong kind gets its own message, distinct from the invalid-index one.
    EXPECT_EQ(Decoder.VideoStreamInfo(0).Width, -1);
    EXPECT_EQ(Decoder.LastErrMsg(), "stream #0 is not video stream.");
    Load("h264_aac.mp4");
    EXPECT_EQ(Decoder.AudioStreamInfo(0).Channels, -1);
    EXPECT_EQ(Decoder.LastErrMsg(), "stream #0 is not audio stream.");
    // Seven errors: no video, no subtitle, indexes #1, #-2 and #5, and two wrong-kind queries.
    // "file not loaded." logs a warning instead.
    EXPECT_EQ(LinesOf(TLogLevel::llError).size(), 7u);
}

TEST_F(ProbeTest, AspectRatioFollowsTheSampleAspect) {
    Load("sar0.mp4");
    // Expected values: 0 for a stream whose sample aspect is zero; for 320x240 with square pixels,
    // 320/240 ≈ 1.333.
    EXPECT_EQ(Decoder.FirstVideoStreamInfo().AspectRatio, 0.0f);
    Load("h264_aac.mp4");
    EXPECT_FLOAT_EQ(Decoder.FirstVideoStreamInfo().AspectRatio, 320.0f / 240.0f);
}

TEST_F(ProbeTest, UnknownFormatNameFailsWithoutTouchingTheFile) {
    // A name that is no file at all: opening it would answer "No such file or directory".
    const std::string missing = TestMedia("no such file.mp4");
    // The format name is checked before the path is touched. A missing file would otherwise give
    // "No such file or directory", so this message shows no open was attempted; nothing is logged.
    EXPECT_FALSE(Decoder.LoadFile(missing, "no_such_format"));
    EXPECT_EQ(Decoder.LastErrMsg(), "Unknown input format: no_such_format");
    EXPECT_TRUE(Lines.empty());
    // A named pipe without a writer: opening it for reading would block.
    TTempDir dir;
    const std::string fifo = dir.File("pipe");
    // Opening a FIFO for reading with no writer blocks. If LoadFile tried to open it, the test
    // would hang until the 20 s watchdog fires.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    TWatchdog watchdog(std::chrono::seconds(20), "LoadFile opened the pipe");
    EXPECT_FALSE(Decoder.LoadFile(fifo, "no_such_format"));
    EXPECT_TRUE(Lines.empty());
    EXPECT_EQ(Decoder.FileHandle(), nullptr);
}

TEST_F(ProbeTest, FailedOpensLeaveNoFile) {
    const struct {
        std::string Clip;
        std::string Message;
        bool Logged;
    } cases[] = {
        {"missing.mp4", ": No such file or directory", true},
        {"garbage.mp4", ": Invalid data found when processing input", true},
        {"truncated.mp4", ": Invalid data found when processing input", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Clip);
        // Each case first loads a valid file, so the checks below also prove the failed open
        // leaves nothing from the earlier file: a null handle and a count of -1.
        Load("h264_aac.mp4");  // a file open before: it is closed first
        Lines.clear();
        const std::string path = TestMedia(c.Clip);
        EXPECT_FALSE(Decoder.LoadFile(path));
        EXPECT_EQ(Decoder.LastErrMsg(), path + c.Message);
        // Exactly one error is logged, equal to LastErrMsg: the path followed by the library's
        // error text.
        EXPECT_EQ(LinesOf(TLogLevel::llError), std::vector<std::string>{path + c.Message});
        EXPECT_EQ(Decoder.FileHandle(), nullptr);
        EXPECT_EQ(Decoder.StreamCount(), -1);
    }
}

TEST_F(ProbeTest, MissingLibrariesRaiseInTheirOrder) {
    // The inner catch checks the message and rethrows, so EXPECT_THROW still sees the
    // EDecoderError type.
    SharedLoader().Unload(TLibrary::swScale);
    EXPECT_THROW(
        {
            try {
                Decoder.LoadFile(TestMedia("h264_aac.mp4"));
            } catch (const EDecoderError& e) {
                EXPECT_STREQ(e.what(), "LibSwScale not loaded.");
                throw;
            }
        },
        EDecoderError);
    // Both libraries are now unloaded, and the message names LibAVCodec, so that library is
    // checked before LibSwScale.
    SharedLoader().Unload(TLibrary::avCodec);
    try {
        Decoder.LoadFile(TestMedia("h264_aac.mp4"));
        ADD_FAILURE() << "no exception";
    } catch (const EDecoderError& e) {
        EXPECT_STREQ(e.what(), "LibAVCodec not loaded.");
    }
}

TEST_F(ProbeTest, AttachedContextIsReadOnlyAndStaysOpen) {
    AVFormatContext* raw = nullptr;
    // The context is opened and probed outside the decoder. TInputContextPtr owns it and closes it
    // when the test ends.
    ASSERT_EQ(OpenInputContext(&raw, TestMedia("two_audio_subs.mkv"), nullptr, nullptr), 0);
    TInputContextPtr ctx(raw);
    ASSERT_GE(av::avformat_find_stream_info(ctx.get(), nullptr), 0);

    Load("h264_aac.mp4");
    // The attached context replaces the loaded h264_aac.mp4. Owned() is false, and every query now
    // reads the attached context, including FileName.
    Decoder.SetFileHandle(ctx.get());
    EXPECT_FALSE(Decoder.Owned());
    EXPECT_EQ(Decoder.StreamCount(), 4);
    EXPECT_EQ(Decoder.FirstSubtitleStreamIndex(), 3);
    EXPECT_EQ(Decoder.FileName(), TestMedia("two_audio_subs.mkv"));

    // The broken time base of a stream is repaired in place before it is used.
    ctx->streams[1]->time_base = AVRational{1000, 0};
    EXPECT_EQ(Decoder.AudioStreamInfo(1).StartTimeScaled, 0);
    EXPECT_EQ(ctx->streams[1]->time_base.den, 1000);
    ctx->streams[2]->time_base = AVRational{0, 0};
    Decoder.AudioStreamInfo(2);
    EXPECT_EQ(ctx->streams[2]->time_base.den, 1);

    // The unary plus turns each captureless lambda into a plain function pointer, so the braced
    // list has a single element type. Decode, Seek and DecodeAudio must each refuse a handle the
    // decoder does not own.
    for (auto step : {+[](TFFDecoder& d) { d.Decode(); }, +[](TFFDecoder& d) { d.Seek(0); },
                      +[](TFFDecoder& d) { d.DecodeAudio(); }}) {
        try {
            step(Decoder);
            ADD_FAILURE() << "no exception";
        } catch (const EDecoderError& e) {
            EXPECT_STREQ(e.what(), "file cannot be seeked, handle is readonly.");
        }
    }
    // Three warnings are expected, as many as the refused steps.
    EXPECT_EQ(LinesOf(TLogLevel::llWarning).size(), 3u);

    // Closing forgets the context without closing it: it still reads.
    Decoder.CloseFile();
    // A packet still reads after CloseFile, which shows the decoder left the attached context
    // open.
    TPacketPtr pkt = MakePacket();
    EXPECT_GE(av::av_read_frame(ctx.get(), pkt.get()), 0);
}

TEST(CodecNameTextTest, NamesTheCodecOrFallsBackToTheTag) {
    // There is no fixture here, so the libraries are loaded explicitly; a fatal failure while
    // loading ends the test.
    ASSERT_NO_FATAL_FAILURE(LoadEngineLibraries());
    // One parameter set is reused, with only codec_id and codec_tag changing per case.
    TCodecParametersPtr par(av::avcodec_parameters_alloc());
    const struct {
        AVCodecID Id;
        std::uint32_t Tag;
        bool Encoder;
        std::string Expected;
    } cases[] = {
        {AV_CODEC_ID_H264, 0, false, "h264(H.264 / AVC / MPEG-4 AVC / MPEG-4 part 10)"},
        {AV_CODEC_ID_PCM_S16LE, 0, true, "pcm_s16le(PCM signed 16-bit little-endian)"},
        {AV_CODEC_ID_MPEG2TS, 0, false, "mpeg2ts"},
        {AV_CODEC_ID_NONE, MKTAG('a', 'b', 'c', 'd'), false, "abcd / 0x64636261"},
        {AV_CODEC_ID_NONE, 0x0102, false, "0x0102"},
        // A codec the library describes but cannot decode: its descriptor name.
        {AV_CODEC_ID_TIMED_ID3, 0, false, "timed_id3"},
    };
    for (const auto& c : cases) {
        par->codec_id = c.Id;
        par->codec_tag = c.Tag;
        // A known codec gives "name(long name)", looked up as an encoder when the flag is set. A
        // codec with no long name gives its bare name. With no codec id, a printable tag gives its
        // four characters and its hex value (MKTAG packs 'a' into the low byte, hence 0x64636261);
        // an unprintable tag gives the hex only.
        EXPECT_EQ(CodecNameText(par.get(), c.Encoder), c.Expected);
    }
}

// ---- the text report ----

namespace {

// Matches ALine against APattern, where "*" stands for any text.
bool Matches(const std::string& APattern, const std::string& ALine) {
    // Wildcard matching with backtracking to the last "*". star remembers where that "*" is, and
    // mark how much of the line it has absorbed. On a mismatch the "*" takes one more character
    // and matching resumes after it. For "a*c" on "abbc", the star grows over "b", then "bb", and
    // the final "c" then matches.
    size_t p = 0, l = 0, star = std::string::npos, mark = 0;
    while (l < ALine.size()) {
        if (p < APattern.size() && APattern[p] == '*') {
            star = p++;
            mark = l;
        } else if (p < APattern.size() && APattern[p] == ALine[l]) {
            ++p;
            ++l;
        } else if (star != std::string::npos) {
            p = star + 1;
            l = ++mark;
        } else {
            return false;
        }
    }
    while (p < APattern.size() && APattern[p] == '*') ++p;
    return p == APattern.size();
}

std::vector<std::string> SplitLines(const std::string& AText) {
    std::vector<std::string> lines;
    std::istringstream in(AText);
    // getline drops the newline, and a final newline adds no empty line, so the file and the
    // report split alike.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The report compared line by line with a checked-in expectation; "*" covers what the library
// build words its own way (codec descriptions, encoder versions).
void ExpectReport(const std::string& AText, const std::string& AExpectedFile) {
    const std::vector<std::string> expected = SplitLines(ReadFile(SourceDir() + "/tests/Src/data/" + AExpectedFile));
    const std::vector<std::string> actual = SplitLines(AText);
    // An empty expectation fails outright, rather than only through the size check.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(actual.size(), expected.size()) << AText;
    // Lines are compared up to the shorter length, so a length mismatch still shows which lines
    // differ.
    for (size_t i = 0; i < std::min(actual.size(), expected.size()); ++i)
        EXPECT_TRUE(Matches(expected[i], actual[i])) << "line " << i + 1 << ":\n  " << actual[i] << "\n  expected "
                                                     << expected[i];
}

}  // namespace

TEST_F(ProbeTest, FileInfoTextOfMetadataChaptersAndTwoAudioStreams) {
    Load("two_audio_subs.mkv");
    ExpectReport(Decoder.FileInfoText(), "two_audio_subs.info.txt");
}

TEST_F(ProbeTest, FileInfoTextListsProgramStreamsUnderTheirProgram) {
    Load("program.ts");
    ExpectReport(Decoder.FileInfoText(), "program.info.txt");
}

TEST_F(ProbeTest, FileInfoTextShowsTheCreationTimeAndTheAspectOfTheStream) {
    Load("gop10.mp4");
    const std::string text = Decoder.FileInfoText();
    // The expectation is built with Qt's local time, since the report shows the time stamp in the
    // local zone; this keeps the test valid in any time zone.
    EXPECT_NE(text.find("\nTime Stamp: " +
                        QDateTime::fromSecsSinceEpoch(1304245230, Qt::LocalTime).toString("yyyy-MM-dd hh:mm:ss").toStdString() +
                        "\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(", 25 fps, 25 tbr, 12800 tbn, 50 tbc, StartTime: 0.000000, Duration: 00:00:04.000"),
              std::string::npos)
        << text;

    // A stream whose sample aspect differs from its codec's gets PAR and DAR.
    AVFormatContext* ctx = Decoder.FileHandle();
    // This edits the decoder's own context. The next report reflects the edit, so the text is
    // built on each call. DAR 16:9 is a stored 4:3 frame stretched by PAR 4:3.
    ctx->streams[0]->sample_aspect_ratio = AVRational{4, 3};
    EXPECT_NE(Decoder.FileInfoText().find(", PAR 4:3 DAR 16:9, 25 fps"), std::string::npos)
        << Decoder.FileInfoText();
}

// A phone's portrait video stored sideways: the probe gives the stored size and the upright one
// with the turn, the conversion's video stream, and the information text names the turn.
TEST_F(ProbeTest, TurnedVideoIsDescribedUpright) {
    struct TCase {
        const char* Clip;
        int Rotation;
        const char* Line;
    };
    // A Rotation of 270 is worded as 90 degrees counterclockwise and 90 as clockwise. In both
    // cases the stored 320x180 is shown as 180x320.
    for (const TCase& c : {TCase{"real/rotated_90.mp4", 270, "\n  Rotation: 90 degrees counterclockwise, shown 180x320\n"},
                           TCase{"real/rotated_270.mp4", 90, "\n  Rotation: 90 degrees clockwise, shown 180x320\n"}}) {
        SCOPED_TRACE(c.Clip);
        Load(c.Clip);
        // The turned stream is still the one picked for conversion.
        EXPECT_EQ(Decoder.ConversionVideoStreamIndex(), 0);
        const TVideoStreamInfo info = Decoder.VideoStreamInfo(0);
        EXPECT_EQ(info.Width, 320);
        EXPECT_EQ(info.Height, 180);
        EXPECT_EQ(info.Rotation, c.Rotation);
        EXPECT_FALSE(info.Mirrored);
        EXPECT_EQ(info.DisplayWidth, 180);
        EXPECT_EQ(info.DisplayHeight, 320);
        const std::string text = Decoder.FileInfoText();
        EXPECT_NE(text.find(c.Line), std::string::npos) << text;
    }
    // An unturned clip has no Rotation line, and its display width equals its stored width.
    Load("h264_aac.mp4");
    EXPECT_EQ(Decoder.FileInfoText().find("Rotation:"), std::string::npos);
    EXPECT_EQ(Decoder.VideoStreamInfo(0).DisplayWidth, 320);
}

// A transport stream whose pictures start after the libraries' usual look: the decoder looks
// longer and knows their size (as the converted stream needs it for its bars).
TEST_F(ProbeTest, PicturesThatStartLateAreStillSized) {
    Load("real/late_video.ts");
    const TVideoStreamInfo info = Decoder.VideoStreamInfo(0);
    // Both dimensions must be known here, not left at -1.
    EXPECT_EQ(info.Width, 320);
    EXPECT_EQ(info.Height, 240);
    EXPECT_EQ(Decoder.ConversionVideoStreamIndex(), 0);
}
