// The option vocabulary of a task, its phases (input, output, per stream), targets, what the
// engine's steps consume, and the library option store.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <functional>

#include "FFLog.h"
#include "FFmpegException.h"
#include "FFmpegOptions.h"
#include "TestSupport.h"

using namespace vidorra;

namespace {

// Stands in for the engine where the option state needs it: outputs, added streams and the
// frame rates of opened inputs.
class TRecordingTask : public TFFmpegOptionState {
public:
    // Set by CreateOutput. While it is false, NewOutputStream also runs the base class handling
    // before recording the stream.
    bool HasOutput = false;
    // Returned by the InputVideoFrameRates override, so a case can fake the video rates of opened
    // inputs. The target cases use this to pick a norm.
    std::vector<AVRational> InputRates;
    std::vector<std::string> AudioStreams;  // the encoder name each created audio stream took
    std::vector<std::string> VideoStreams;

    // What creating the output does with the option state: one stream per kind, then the output.
    void CreateOutput() {
        // Set first, so that streams added later by newaudio or newvideo lines skip the base
        // handling in NewOutputStream.
        HasOutput = true;
        AddStream(AVMEDIA_TYPE_VIDEO);
        AddStream(AVMEDIA_TYPE_AUDIO);
        // Consumed last, after each stream has read and then consumed the codec name and size of
        // its own kind.
        ConsumeOutputSettings();
    }

protected:
    void NewOutputStream(AVMediaType AType) override {
        // Before CreateOutput, the base class handles the request. In the vocabulary table this
        // throws "At least one output file must be specified" for newaudio.
        if (!HasOutput) TFFmpegOptionState::NewOutputStream(AType);
        AddStream(AType);
    }
    std::vector<AVRational> InputVideoFrameRates() const override { return InputRates; }

private:
    // Records the codec name that the state holds for the kind. For video it also records the
    // current frame width, e.g. "mpeg4@160". ConsumeStreamSettings then clears what this stream
    // used, so the next stream sees only the option lines after it.
    void AddStream(AVMediaType AType) {
        if (AType == AVMEDIA_TYPE_AUDIO) AudioStreams.push_back(Faudio_codec_name);
        if (AType == AVMEDIA_TYPE_VIDEO) VideoStreams.push_back(Fvideo_codec_name + "@" + std::to_string(Fframe_width));
        ConsumeStreamSettings(AType);
    }
};

class OptionsTest : public ::testing::Test {
protected:
    // OnLog appends each message to Log as "level: text", which Logged matches exactly. TearDown
    // removes the handler because it captures this fixture.
    void SetUp() override {
        test::LoadEngineLibraries();
        FFLogger().TriggerEventInMainThread = false;
        FFLogger().OnLog = [this](const void*, TThreadID, TLogLevel ALevel, const std::string& AText) {
            Log.push_back(std::string(LogLevelName(ALevel)) + ": " + AText);
        };
    }
    void TearDown() override { FFLogger().OnLog = nullptr; }

    // Returns the what() text of any std::exception the action throws, or "" when it completes.
    // This lets one assertion cover both success and the exact message.
    static std::string Message(const std::function<void()>& AAction) {
        try {
            AAction();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    // The return code of av_opt_get_int is ignored. v starts at -12345, a value no case expects.
    static std::int64_t CodecOption(const TFFmpegOptionState& ATask, AVMediaType AType, const char* AName) {
        std::int64_t v = -12345;
        av::av_opt_get_int(ATask.FOptions.CodecDefaults(AType), AName, 0, &v);
        return v;
    }
    bool Logged(const std::string& ALine) const { return std::find(Log.begin(), Log.end(), ALine) != Log.end(); }

    std::vector<std::string> Log;
};

using TCheck = std::function<bool(const TFFmpegOptionState&)>;

// One vocabulary case: an option name and value for SetExtOption, the exact error text expected,
// and, for accepted values, a predicate over the resulting state.
struct TVocabularyCase {
    const char* Name;
    std::string Value;
    std::string Error;  // empty: accepted, then Check must hold
    TCheck Check;
};

// Each case gets a new task, so state never carries from one case to the next. When an error is
// expected, Check is skipped even if one is given.
void RunVocabularyCases(const std::vector<TVocabularyCase>& ACases) {
    for (const TVocabularyCase& c : ACases) {
        SCOPED_TRACE(std::string(c.Name) + "=" + c.Value);
        TRecordingTask task;
        std::string error;
        try {
            task.SetExtOption(c.Name, c.Value);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.Error);
        if (c.Error.empty() && c.Check) {
            EXPECT_TRUE(c.Check(task));
        }
    }
}

}  // namespace

TEST_F(OptionsTest, StoredValues) {
    // Accepted values land in their F fields. vframes, aframes and dframes fill index 0, 1 and 2
    // of Fmax_frames, leaving INT_MAX in the others. "ar=0" and "ac=-1" yield 44100 and 2. "an"
    // with "" or "yes" counts as set, since only "0" is false. vf and vfilters fill the same
    // field. Number errors come from the StrToInt and StrToFloat messages.
    RunVocabularyCases({
        {"fs", "1048576", "", [](auto& s) { return s.Flimit_filesize == 1048576; }},
        {"fs", "12k", "'12k' is not a valid integer value", nullptr},
        {"vframes", "100", "", [](auto& s) { return s.Fmax_frames[0] == 100 && s.Fmax_frames[1] == INT_MAX; }},
        {"aframes", "5", "", [](auto& s) { return s.Fmax_frames[1] == 5; }},
        {"dframes", "7", "", [](auto& s) { return s.Fmax_frames[2] == 7; }},
        {"an", "", "", [](auto& s) { return s.Faudio_disable; }},
        {"an", "0", "", [](auto& s) { return !s.Faudio_disable; }},
        {"copyts", "yes", "", [](auto& s) { return s.Fcopy_ts; }},
        {"vsync", "2", "", [](auto& s) { return s.Fvideo_sync_method == 2; }},
        {"async", "x", "'x' is not a valid integer value", nullptr},
        {"adrift_threshold", "0.25", "", [](auto& s) { return s.Faudio_drift_threshold == 0.25f; }},
        {"muxpreload", "1,5", "'1,5' is not a valid floating point value", nullptr},
        {"ar", "48000", "", [](auto& s) { return s.Faudio_sample_rate == 48000; }},
        {"ar", "0", "", [](auto& s) { return s.Faudio_sample_rate == 44100; }},
        {"ac", "-1", "", [](auto& s) { return s.Faudio_channels == 2; }},
        {"threads", "4", "", [](auto& s) { return s.Fthread_count == 4; }},
        {"vf", "", "", [](auto& s) { return s.Fvfilters.empty(); }},
        {"vfilters", "scale=2:2", "", [](auto& s) { return s.Fvfilters == "scale=2:2"; }},
        {"alang", "ger", "", [](auto& s) { return s.Faudio_language == "ger"; }},
        {"vol", "512", "", [](auto& s) { return s.Faudio_volume == 512; }},
        {"f", "mp4", "", [](auto& s) { return s.Flast_asked_format == "mp4"; }},
        {"vstats", "0", "", [](auto& s) { return s.Fvstats_filename.empty(); }},
        {"vstats", "1", "", [](auto& s) {
             // vstats=1 produces a generated path, so only its shape is checked: a "/vstats_" part
             // and a ".log" ending.
             const std::string& n = s.Fvstats_filename;
             return n.size() > 16 && n.find("/vstats_") != std::string::npos && n.substr(n.size() - 4) == ".log";
         }},
    });
}

// Durations are held in microseconds. "t=00:01:30.5" gives 90500000 in both Frecording_time and
// FTotalOutputDuration, and "itsoffset=-2.5" gives -2500000. "itsscale=2:0.5" pads
// Fnext_input_ts_scale with 1 up to index 2, and index 20 is rejected. A ratio aspect divides, so
// 16:9 gives 1.7777778f, and a zero denominator fails. qscale must lie in (0, 255]. The crop and
// pad options only report their replacement filter.
TEST_F(OptionsTest, ValuesWithTheirOwnSyntax) {
    std::string matrixText;
    // Builds "1,2,...,64", the 64 coefficients that intra_matrix parses. The inter_matrix case
    // shows that a short list fails.
    for (int i = 0; i < 64; ++i) matrixText += std::to_string(i + 1) + (i < 63 ? "," : "");
    RunVocabularyCases({
        {"map", "0:1", "", [](auto& s) {
             // "0:1" means file 0, stream 1. With no sync part, the sync source is that same
             // stream.
             const auto& m = s.Fstream_maps.at(0);
             return m.file_index == 0 && m.stream_index == 1 && m.sync_file_index == 0 && m.sync_stream_index == 1;
         }},
        {"map", "1.2:0.3", "", [](auto& s) {
             // "1.2:0.3" shows that the part after ":" picks the sync file and stream, while the
             // part before "." picks the file.
             const auto& m = s.Fstream_maps.at(0);
             return m.file_index == 1 && m.stream_index == 2 && m.sync_file_index == 0 && m.sync_stream_index == 3;
         }},
        {"map_meta_data", "0,s1:1,c2", "", [](auto& s) {
             // "0,s1:1,c2" maps from input file 1, chapter 2, to stream 1 of output 0. A stream
             // output and a chapter input clear those two autocopy flags and global autocopy stays
             // 1. The untyped "0:1" below clears the global flag instead.
             const auto& m = s.Fmeta_data_maps.at(0);
             return m.output.type == 's' && m.output.index == 1 && m.input.file == 1 && m.input.type == 'c' &&
                    m.input.index == 2 && s.Fmetadata_global_autocopy == 1 && s.Fmetadata_streams_autocopy == 0 &&
                    s.Fmetadata_chapters_autocopy == 0;
         }},
        {"map_meta_data", "0:1", "", [](auto& s) { return s.Fmetadata_global_autocopy == 0; }},
        {"map_meta_data", "0,x:0", "Invalid metadata type x.", nullptr},
        {"map_chapters", "1:2", "", [](auto& s) { return s.Fchapter_maps.at(0).out_file == 1 && s.Fchapter_maps.at(0).in_file == 2; }},
        {"t", "00:01:30.5", "", [](auto& s) { return s.Frecording_time == 90500000 && s.FTotalOutputDuration == 90500000; }},
        {"t", "abc", "Invalid duration specification for t: abc", nullptr},
        {"ss", "10", "", [](auto& s) { return s.Fstart_time == 10000000; }},
        {"itsoffset", "-2.5", "", [](auto& s) { return s.Finput_ts_offset == -2500000; }},
        {"itsscale", "2:0.5", "", [](auto& s) { return s.Fnext_input_ts_scale == std::vector<double>{1, 1, 0.5}; }},
        {"itsscale", "20:1", "stream index over MAX_STREAMS(20)", nullptr},
        {"timestamp", "2020-01-02T03:04:05Z", "", [](auto& s) { return s.Frecording_timestamp == 1577934245; }},
        {"timestamp", "yesterday", "Invalid date specification for timestamp: yesterday", nullptr},
        {"metadata", "title=A=B", "", [](auto& s) {
             // The metadata value splits at its first "=", so "title=A=B" stores "A=B".
             const AVDictionaryEntry* e = av::av_dict_get(s.FPendingMetadata.Get(), "title", nullptr, 0);
             return e && std::string(e->value) == "A=B";
         }},
        {"metadata", "title", "Missing =", nullptr},
        {"metadata", "=x", "wrong parameter of metadata", nullptr},
        {"r", "30000/1001", "", [](auto& s) { return s.Fframe_rate.num == 30000 && s.Fframe_rate.den == 1001; }},
        {"r", "pal", "", [](auto& s) { return s.Fframe_rate.num == 25 && s.Fframe_rate.den == 1; }},
        {"r", "fast", "Incorrect frame rate", nullptr},
        {"s", "hd720", "", [](auto& s) { return s.Fframe_width == 1280 && s.Fframe_height == 720; }},
        {"s", "12", "Incorrect frame size", nullptr},
        {"aspect", "16:9", "", [](auto& s) { return s.Fframe_aspect_ratio == 1.7777778f; }},
        {"aspect", "1.5", "", [](auto& s) { return s.Fframe_aspect_ratio == 1.5f; }},
        {"aspect", "4:0", "Incorrect aspect ratio specification.", nullptr},
        {"aspect", "wide", "Incorrect aspect ratio specification.", nullptr},
        {"pix_fmt", "yuv422p", "", [](auto& s) { return s.Fframe_pix_fmt == AV_PIX_FMT_YUV422P; }},
        {"pix_fmt", "nope", "Unknown pixel format requested: nope", nullptr},
        {"sample_fmt", "s16", "", [](auto& s) { return s.Faudio_sample_fmt == AV_SAMPLE_FMT_S16; }},
        {"sample_fmt", "nope", "Invalid sample format \"nope\"", nullptr},
        {"croptop", "10", "Removed, use the crop filter instead", nullptr},
        {"cropright", "", "Removed, use the crop filter instead", nullptr},
        {"padcolor", "000000", "Removed, use the pad filter instead", nullptr},
        {"qscale", "3.5", "", [](auto& s) { return s.Fvideo_qscale == 3.5f; }},
        {"qscale", "0", "qscale must be > 0.0 and <= 255", nullptr},
        {"qscale", "255.5", "qscale must be > 0.0 and <= 255", nullptr},
        {"vcodec", "copy", "", [](auto& s) { return s.Fvideo_stream_copy && s.Fvideo_codec_name.empty(); }},
        {"acodec", "mp2", "", [](auto& s) { return s.Faudio_codec_name == "mp2" && !s.Faudio_stream_copy; }},
        {"scodec", "", "", [](auto& s) { return s.Fsubtitle_codec_name.empty(); }},
        {"pass", "2", "", [](auto& s) { return s.Fdo_pass == 2; }},
        {"pass", "3", "pass number can be only 1 or 2", nullptr},
        {"vtag", "DIVX", "", [](auto& s) { return s.Fvideo_codec_tag == MKTAG('D', 'I', 'V', 'X'); }},
        {"atag", "0x2000", "", [](auto& s) { return s.Faudio_codec_tag == 0x2000; }},
        {"vtag", "DIV", "tag parameter must be 4 chars or int value", nullptr},
        {"streamid", "0:256", "", [](auto& s) { return s.Fstreamid_map.at(0) == 256; }},
        {"streamid", "a:1", "Invalid value \"a:1\" for option \"streamid\", required syntax is \"index:value\"", nullptr},
        {"vbsf", "h264_mp4toannexb", "", [](auto& s) { return s.Fvideo_bitstream_filters.at(0).Name == "h264_mp4toannexb"; }},
        {"absf", "=aac_adtstoasc", "", [](auto& s) { return s.Faudio_bitstream_filters.empty(); }},
        {"sbsf", "nope=1", "Unknown bitstream filter nope", nullptr},
        {"intra_matrix", matrixText, "", [](auto& s) { return s.Fintra_matrix && (*s.Fintra_matrix)[63] == 64; }},
        {"inter_matrix", "1,2,3", "Syntax error in matrix \"1,2,3\" at coeff 2", nullptr},
        {"vhook", "hook.so|a b|c", "", [](auto& s) {
             // When "|" is present it separates the hook arguments and keeps inner spaces. Without
             // it, the text splits on runs of spaces, as the next case shows.
             return s.Fusing_vhook && s.FFrameHookRequests.at(0) == std::vector<std::string>{"hook.so", "a b", "c"};
         }},
        {"vhook", "hook.so  -x 1", "", [](auto& s) {
             return s.FFrameHookRequests.at(0) == std::vector<std::string>{"hook.so", "-x", "1"};
         }},
        {"vhook", "", "Failed to add video hook function: ", nullptr},
        {"newaudio", "", "At least one output file must be specified", nullptr},
        {"target", "pal-foo", "Unknown target type", nullptr},
        {"target", "dvd", "frame_rate is invalid.", nullptr},  // no rate known yet, no norm given
    });
}

// Failures are typed. A five-character tag throws EAssertionFailed, a non-integer "v" throws
// EConvertError, and removed options and unknown names throw FFmpegException.
TEST_F(OptionsTest, ErrorClasses) {
    TFFmpegOptionState task;
    EXPECT_THROW(task.SetExtOption("vtag", "DIVX5"), EAssertionFailed);
    EXPECT_THROW(task.SetExtOption("v", "loud"), EConvertError);
    EXPECT_THROW(task.SetExtOption("croptop", "1"), FFmpegException);
    EXPECT_THROW(task.SetExtOption("foo", "1"), FFmpegException);
}

// Names outside the vocabulary go to the library option store. "g" sets the video codec default.
// "vb" and "ab" set "b" for their own kind only. "directpred" is stored as "direct-pred". Unknown
// names and bad values throw with the store's wording.
TEST_F(OptionsTest, LibraryOptionsAndHaltOnInvalidOption) {
    RunVocabularyCases({
        {"g", "12", "", [](auto& s) { return CodecOption(s, AVMEDIA_TYPE_VIDEO, "g") == 12; }},
        {"g", "many", "Invalid value \"many\" for option \"g\"", nullptr},
        {"foo", "1", "Unrecognized option \"foo\"", nullptr},
        {"", "", "Unrecognized option \"\"", nullptr},
        {"vb", "2000000", "", [](auto& s) {
             return CodecOption(s, AVMEDIA_TYPE_VIDEO, "b") == 2000000 && CodecOption(s, AVMEDIA_TYPE_AUDIO, "b") != 2000000;
         }},
        {"ab", "96000", "", [](auto& s) {
             return CodecOption(s, AVMEDIA_TYPE_AUDIO, "b") == 96000 && CodecOption(s, AVMEDIA_TYPE_VIDEO, "b") != 96000;
         }},
        {"vb", "fast", "Invalid value \"fast\" for option \"vb\"", nullptr},
        {"directpred", "3", "", [](auto& s) { return s.FOptions.opt_names() == std::vector<std::string>{"direct-pred"}; }},
    });
    // With HaltOnInvalidOption false, failures in the library store are swallowed and nothing is
    // stored. Errors from the vocabulary's own parsing, such as the aspect one, still throw.
    TFFmpegOptionState lenient;
    lenient.HaltOnInvalidOption = false;
    EXPECT_EQ(Message([&] { lenient.SetExtOption("foo", "1"); }), "");
    EXPECT_EQ(Message([&] { lenient.SetExtOption("vb", "fast"); }), "");
    EXPECT_EQ(lenient.FOptions.opt_name_count(), 0);
    EXPECT_EQ(Message([&] { lenient.SetExtOption("aspect", "4:0"); }), "Incorrect aspect ratio specification.");
}

// Some options only log. "version" is a no-op, and "b=800" draws the low-bitrate warning. The
// logging handler prefixes each line with its level name.
TEST_F(OptionsTest, MessagesOfTheVocabulary) {
    TFFmpegOptionState task;
    task.SetExtOption("version", "");
    task.SetExtOption("timelimit", "10");
    task.SetExtOption("b", "800");
    task.SetExtOption("threads", "2");
    EXPECT_TRUE(Logged("info: Do nothing: option - version"));
    EXPECT_TRUE(Logged("warning: Warning: -timelimit not implemented on Windows"));
    EXPECT_TRUE(Logged("warning: WARNING: The bitrate parameter is set too low. It takes bits/s as argument, not kbits/s"));
    EXPECT_TRUE(Logged("verbose: Warning: if the ffmpeg libraries were not compiled with thread support, it would be "
                       "using thread emulation."));
    // Log is cleared so that the realistic "b=800000" is checked alone; it logs nothing.
    Log.clear();
    task.SetExtOption("b", "800000");
    EXPECT_TRUE(Log.empty()) << ::testing::PrintToString(Log);
}

TEST_F(OptionsTest, TargetsSetSizeRateAndGroupByNorm) {
    struct TTargetCase {
        const char* Value;
        // A den of 0, as in a new state, means no rate is known.
        AVRational InputRate;           // the rate an opened input left in the state
        std::vector<AVRational> Streams;  // video streams of the opened inputs
        int Width, Height;
        AVRational Rate;
        int Gop;
        const char* Codec;
        const char* Format;
        const char* Assumed;  // "Assuming ... for target." or "" when the norm was given
    } cases[] = {
        {"pal-dvd", {25, 0}, {}, 720, 576, {25, 1}, 15, "mpeg2video", "dvd", ""},
        {"dvd", {30000, 1001}, {}, 720, 480, {30000, 1001}, 18, "mpeg2video", "dvd", "NTSC"},
        {"dvd", {25, 1}, {}, 720, 576, {25, 1}, 15, "mpeg2video", "dvd", "PAL"},
        {"vcd", {12, 1}, {{12, 1}, {25, 1}}, 352, 288, {25, 1}, 15, "mpeg1video", "vcd", "PAL"},
        {"svcd", {12, 1}, {}, 480, 480, {30000, 1001}, 18, "mpeg2video", "svcd", "NTSC"},  // the default norm
        {"film-dvd", {25, 0}, {}, 720, 480, {24000, 1001}, 18, "mpeg2video", "dvd", ""},
        {"ntsc-dv", {25, 0}, {}, 720, 480, {30000, 1001}, 0, "", "dv", ""},
    };
    // Log is cleared for each case, so the "Assuming" line found belongs to this target.
    for (const TTargetCase& c : cases) {
        SCOPED_TRACE(c.Value);
        TRecordingTask task;
        task.Fframe_rate = c.InputRate;
        task.InputRates = c.Streams;
        Log.clear();
        task.SetExtOption("target", c.Value);
        EXPECT_EQ(task.Fframe_width, c.Width);
        EXPECT_EQ(task.Fframe_height, c.Height);
        EXPECT_EQ(av_cmp_q(task.Fframe_rate, c.Rate), 0);
        // A Gop of 0, as for dv, skips the check.
        if (c.Gop) {
            EXPECT_EQ(CodecOption(task, AVMEDIA_TYPE_VIDEO, "g"), c.Gop);
        }
        EXPECT_EQ(task.Fvideo_codec_name, c.Codec);
        EXPECT_EQ(task.Flast_asked_format, c.Format);
        if (*c.Assumed) {
            EXPECT_TRUE(Logged(std::string("verbose: Assuming ") + c.Assumed + " for target."));
        }
    }
    // pal-dvd also sets a 16:9 aspect and logs that it assumed it. It picks ac3 at 48000 and sets
    // the video and audio "b" defaults in the store.
    TFFmpegOptionState dvd;
    dvd.SetExtOption("target", "pal-dvd");
    EXPECT_FLOAT_EQ(dvd.Fframe_aspect_ratio, 16.0f / 9.0f);
    EXPECT_EQ(dvd.Faudio_codec_name, "ac3");
    EXPECT_EQ(dvd.Faudio_sample_rate, 48000);
    EXPECT_EQ(CodecOption(dvd, AVMEDIA_TYPE_VIDEO, "b"), 6000000);
    EXPECT_EQ(CodecOption(dvd, AVMEDIA_TYPE_AUDIO, "b"), 448000);
    EXPECT_TRUE(Logged("info: Assuming 16:9 for aspect ratio"));
    // An aspect given before the target is kept. ntsc-vcd sets a mux preload of 0.44.
    TFFmpegOptionState vcd;
    vcd.SetExtOption("aspect", "16:9");
    vcd.SetExtOption("target", "ntsc-vcd");
    EXPECT_FLOAT_EQ(vcd.Fframe_aspect_ratio, 16.0f / 9.0f);  // an aspect already set stays
    EXPECT_FLOAT_EQ(vcd.Fmux_preload, 0.44f);
    TFFmpegOptionState svcd;  // the scan offset is an option of the MPEG-2 encoder now
    // The channel count of 1 set here is overwritten with 2 by pal-svcd. scan_offset lands in the
    // library store's names, not in a field.
    svcd.Faudio_channels = 1;
    svcd.SetExtOption("target", "pal-svcd");
    EXPECT_EQ(svcd.Faudio_channels, 2);
    const auto names = svcd.FOptions.opt_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "scan_offset"), names.end());
    // The dv variants differ in pixel format: dv50 gives yuv422p and ntsc-dv gives yuv411p.
    TFFmpegOptionState dv50;
    dv50.SetExtOption("target", "pal-dv50");
    EXPECT_EQ(dv50.Fframe_pix_fmt, AV_PIX_FMT_YUV422P);
    TFFmpegOptionState dv;
    dv.SetExtOption("target", "ntsc-dv");
    EXPECT_EQ(dv.Fframe_pix_fmt, AV_PIX_FMT_YUV411P);
}

// ---- the phases ----

TEST_F(OptionsTest, InputPhaseLeavesStreamOptionsToTheOutput) {
    // The input phase reads vcodec as the input's decoder and lower-cases "S" to apply the size.
    // It leaves vf unapplied. The newaudio line does not throw here, although it throws without an
    // output in the vocabulary table. The record's format, start and program fields are applied
    // after the option lines.
    TRecordingTask task;
    TInputOptions input;
    input.ExtOptions = "vcodec=h264\nvpre=fast\nvf=scale=1:1\nS=320x240\nnewaudio\nitsoffset=1";
    input.ForceFormat = "rawvideo";
    input.TimeStart = 10000000;
    input.ProgramID = 3;
    ASSERT_NO_THROW(task.ApplyInputOptions(input, "/media/in.yuv"));
    EXPECT_EQ(input.FileName, "/media/in.yuv");
    EXPECT_EQ(task.Fvideo_codec_name, "h264");  // the decoder of the input
    EXPECT_EQ(task.Fframe_width, 320);
    EXPECT_TRUE(task.Fvfilters.empty());
    EXPECT_EQ(task.Flast_asked_format, "rawvideo");
    EXPECT_EQ(task.Fstart_time, 10000000);
    EXPECT_EQ(task.Fopt_programid, 3);
    EXPECT_EQ(task.Finput_ts_offset, 1000000);

    // The path argument fills FileName only when the record leaves it empty.
    TInputOptions named;
    named.FileName = "kept";
    task.ApplyInputOptions(named, "/other");
    EXPECT_EQ(named.FileName, "kept");
}

// The codec line comes before its preset, so vpre=default resolves for libx264. This yields subq 7
// and refs 3, and stores "motion-est" among the library option names.
TEST_F(OptionsTest, OutputPhaseSelectsTheCodecBeforeItsPreset) {
    TRecordingTask task;
    TOutputOptions output;
    output.ExtOptions = "vcodec=libx264<CRLF>vpre=default";
    ASSERT_NO_THROW(task.ApplyOutputOptions(output, "/out/a.mp4"));
    EXPECT_EQ(output.FileName, "/out/a.mp4");
    EXPECT_EQ(task.Fvideo_codec_name, "libx264");
    EXPECT_EQ(CodecOption(task, AVMEDIA_TYPE_VIDEO, "subq"), 7);  // libx264-default
    EXPECT_EQ(CodecOption(task, AVMEDIA_TYPE_VIDEO, "refs"), 3);
    const auto names = task.FOptions.opt_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "motion-est"), names.end());
}

// The blank middle line parses to an empty name. A strict task stops there with "Unrecognized
// option """. A lenient one skips it and still applies ab=128000 from the line after it. The input
// phase is lenient too.
TEST_F(OptionsTest, BlankLineFailsOnlyUnderHaltOnInvalidOption) {
    TOutputOptions output;
    output.ExtOptions = "vcodec=mpeg4\r\n\r\nab=128000";
    TRecordingTask strict;
    EXPECT_EQ(Message([&] { strict.ApplyOutputOptions(output, "a.avi"); }), "Unrecognized option \"\"");
    TRecordingTask lenient;
    lenient.HaltOnInvalidOption = false;
    EXPECT_EQ(Message([&] { lenient.ApplyOutputOptions(output, "a.avi"); }), "");
    EXPECT_EQ(CodecOption(lenient, AVMEDIA_TYPE_AUDIO, "b"), 128000);

    TInputOptions input;
    input.ExtOptions = "foo=1";
    TRecordingTask lenientInput;
    lenientInput.HaltOnInvalidOption = false;
    EXPECT_EQ(Message([&] { lenientInput.ApplyInputOptions(input, "in.mp4"); }), "");
}

// A dvd target overrides the record's own video and audio bit rates with 6000000 and 448000.
// Record fields the target does not set, such as VideoMaxRate, still reach the store.
TEST_F(OptionsTest, TargetKeepsItsBitRatesOverTheRecordsOwn) {
    TRecordingTask task;
    task.Fframe_rate = AVRational{25, 1};  // as a PAL input leaves it
    TOutputOptions output;
    output.TargetType = TOptionTargetType::ttDVD;
    output.VideoBitrate = 2000000;
    output.AudioBitrate = 128000;
    output.VideoMaxRate = 8000000;
    task.ApplyOutputOptions(output, "out.vob");
    EXPECT_EQ(CodecOption(task, AVMEDIA_TYPE_VIDEO, "b"), 6000000);
    EXPECT_EQ(CodecOption(task, AVMEDIA_TYPE_AUDIO, "b"), 448000);
    EXPECT_EQ(CodecOption(task, AVMEDIA_TYPE_VIDEO, "maxrate"), 8000000);  // other fields still apply
    EXPECT_EQ(task.Fvideo_codec_name, "mpeg2video");
    EXPECT_EQ(task.Fframe_width, 720);

    TRecordingTask ntsc;  // the record's norm: a given one, or the default when nothing hints
    // A rate of 12 hints at neither norm, so NormDefault decides: NTSC vcd gives 240 lines.
    ntsc.Fframe_rate = AVRational{12, 1};
    TOutputOptions byDefault;
    byDefault.TargetType = TOptionTargetType::ttVCD;
    byDefault.NormDefault = TOptionNormType::ntNTSC;
    ntsc.ApplyOutputOptions(byDefault, "out.mpg");
    EXPECT_EQ(ntsc.Fframe_height, 240);
}

// TZ is fixed so that the TimeStamp conversion is repeatable, and it is restored at the end.
// Record fields win over the option lines: the sample rate, sync method, time length and even an
// empty audio language replace the values from ExtOptions. Metadata merges the record's Info with
// the text's "metadata" line.
TEST_F(OptionsTest, RecordFieldsOverrideOptionLinesAndFillTheMetadata) {
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    TRecordingTask task;
    TOutputOptions output;
    output.ExtOptions = "ar=22050\nalang=ger\nvsync=2\nmetadata=comment=from text\nt=5";
    output.AudioSampleRate = 48000;
    output.VideoSyncMethod = 1;
    output.FrameRate = "ntsc";
    output.FrameAspectRatio = "4:3";
    output.VideoTag = "XVID";
    output.DisableSubtitle = true;
    output.MuxPreload = 0.25f;
    output.TimeLength = 20000000;
    output.TimeStart = 1000000;
    output.Info.Title = "T";
    output.Info.Year = 2024;
    output.Info.Track = 0;
    output.Info.TimeStamp = 44013.5;  // 2020-07-01 12:00 local
    output.VideoFilters = "scale=320:240";
    output.FrameSize = "320x240";
    task.ApplyOutputOptions(output, "o.mp4");
    EXPECT_EQ(task.Faudio_sample_rate, 48000);
    EXPECT_EQ(task.Faudio_language, "");  // always assigned from the record
    EXPECT_EQ(task.Fvideo_sync_method, 1);
    EXPECT_EQ(task.Fframe_rate.num, 30000);
    EXPECT_FLOAT_EQ(task.Fframe_aspect_ratio, 4.0f / 3.0f);
    EXPECT_EQ(task.Fvideo_codec_tag, MKTAG('X', 'V', 'I', 'D'));
    EXPECT_TRUE(task.Fsubtitle_disable);
    EXPECT_FLOAT_EQ(task.Fmux_preload, 0.25f);
    EXPECT_EQ(task.Frecording_time, 20000000);
    EXPECT_EQ(task.FTotalOutputDuration, 20000000);
    EXPECT_EQ(task.Fstart_time, 1000000);
    EXPECT_EQ(task.Fframe_width, 320);
    EXPECT_EQ(task.Fvfilters, "scale=320:240");
    // The standard offset of the zone (one hour), not the summer time of that day.
    EXPECT_EQ(task.Frecording_timestamp, 1593604800 - 3600);
    // Returns "(none)" for a missing key. Track 0 produces no "track" entry.
    auto meta = [&](const char* AKey) {
        const AVDictionaryEntry* e = av::av_dict_get(task.FPendingMetadata.Get(), AKey, nullptr, 0);
        return e ? std::string(e->value) : std::string("(none)");
    };
    EXPECT_EQ(meta("title"), "T");
    EXPECT_EQ(meta("year"), "2024");
    EXPECT_EQ(meta("track"), "(none)");
    EXPECT_EQ(meta("comment"), "from text");

    // A TimeStamp of 0 stands for the current time. It is checked against a 5-second window around
    // the call.
    TRecordingTask now;
    TOutputOptions stamped;
    stamped.Info.TimeStamp = 0;
    const std::int64_t before = std::time(nullptr);
    now.ApplyOutputOptions(stamped, "o.mp4");
    EXPECT_GE(now.Frecording_timestamp, before);
    EXPECT_LE(now.Frecording_timestamp, before + 5);
    ::unsetenv("TZ");
    ::tzset();
}

// For each kind, the first stream takes the record's codec field when one is set, and otherwise
// the first acodec line (mp2). Each newaudio, with or without a value, then adds a stream with the
// codec in effect at that line, giving mp2 and then ac3. The s=160x120 line reaches both video
// streams, so each records a width of 160.
TEST_F(OptionsTest, AddedStreamsTakeTheOptionLinesInOrder) {
    for (const bool withField : {true, false}) {
        SCOPED_TRACE(withField);
        TRecordingTask task;
        TOutputOptions output;
        output.AudioCodec = withField ? "aac" : "";
        output.VideoCodec = "mpeg4";
        output.ExtOptions = "acodec=mp2\nnewaudio\nacodec=ac3\nnewaudio=1\nvcodec=libx264\ns=160x120\nnewvideo";
        task.ApplyOutputOptions(output, "o.mkv");
        task.CreateOutput();
        task.ApplyStreamOptions(output);
        const std::vector<std::string> audio = withField ? std::vector<std::string>{"aac", "mp2", "ac3"}
                                                         : std::vector<std::string>{"mp2", "mp2", "ac3"};
        EXPECT_EQ(task.AudioStreams, audio);
        EXPECT_EQ(task.VideoStreams, (std::vector<std::string>{"mpeg4@160", "libx264@160"}));
    }
}

// Each consume step clears only the settings it used. This failed open clears the format and codec
// names but keeps the start time.
TEST_F(OptionsTest, EachStepConsumesWhatItUses) {
    TRecordingTask task;
    task.SetExtOption("f", "avi");
    task.SetExtOption("ss", "3");
    task.SetExtOption("programid", "2");
    task.SetExtOption("vc", "1");
    task.SetExtOption("itsscale", "0:2");
    task.SetExtOption("itsoffset", "1");
    task.SetExtOption("vcodec", "h264");
    task.SetExtOption("acodec", "mp3");
    task.ConsumeInputSettings(false);  // a failed open keeps what it did not get to use
    EXPECT_TRUE(task.Flast_asked_format.empty());
    EXPECT_TRUE(task.Fvideo_codec_name.empty());
    EXPECT_EQ(task.Fstart_time, 3000000);
    // The successful open also clears the start time, program id, video channel and timestamp
    // scales. itsoffset is not reset.
    task.ConsumeInputSettings(true);
    EXPECT_EQ(task.Fstart_time, 0);
    EXPECT_EQ(task.Fopt_programid, 0);
    EXPECT_EQ(task.Fvideo_channel, 0);
    EXPECT_TRUE(task.Fnext_input_ts_scale.empty());
    EXPECT_EQ(task.Finput_ts_offset, 1000000);  // stays for later inputs

    task.SetExtOption("vcodec", "copy");
    task.SetExtOption("vlang", "eng");
    task.SetExtOption("vn", "1");
    task.SetExtOption("vbsf", "h264_mp4toannexb");
    task.SetExtOption("pix_fmt", "yuv420p");
    task.SetExtOption("force_key_frames", "0,5");
    task.SetExtOption("vtag", "avc1");
    task.SetExtOption("alang", "ger");
    // Clearing video stream settings resets copy mode, language, disable, bitstream filters, pixel
    // format and forced key frames. The video tag and the audio language remain.
    task.ConsumeStreamSettings(AVMEDIA_TYPE_VIDEO);
    EXPECT_FALSE(task.Fvideo_stream_copy);
    EXPECT_TRUE(task.Fvideo_language.empty());
    EXPECT_FALSE(task.Fvideo_disable);
    EXPECT_TRUE(task.Fvideo_bitstream_filters.empty());
    EXPECT_EQ(task.Fframe_pix_fmt, AV_PIX_FMT_NONE);
    EXPECT_TRUE(task.Fforced_key_frames.empty());
    EXPECT_EQ(task.Fvideo_codec_tag, MKTAG('a', 'v', 'c', '1'));
    EXPECT_EQ(task.Faudio_language, "ger");  // another kind's settings wait for their stream

    task.SetExtOption("f", "mp4");
    task.SetExtOption("metadata", "title=x");
    task.SetExtOption("streamid", "0:5");
    // Output creation clears the format, the pending metadata and the stream id map.
    task.ConsumeOutputSettings();
    EXPECT_TRUE(task.Flast_asked_format.empty());
    EXPECT_EQ(task.FPendingMetadata.Count(), 0);
    EXPECT_TRUE(task.Fstreamid_map.empty());
}

TEST_F(OptionsTest, ThreadCountLetsTheLibrariesChoose) {
    // A new state has thread count 0 and a rate with den 0. Fsws_flags and the store's scaler
    // defaults both start as SWS_BICUBIC.
    TFFmpegOptionState task;
    EXPECT_EQ(task.Fthread_count, 0);
    EXPECT_EQ(task.Fframe_rate.den, 0);
    EXPECT_EQ(task.Fsws_flags, SWS_BICUBIC);
    std::int64_t flags = 0;
    av::av_opt_get_int(task.FOptions.ScalerDefaults(), "sws_flags", 0, &flags);
    EXPECT_EQ(flags, SWS_BICUBIC);
}

// ---- the library option store ----

TEST_F(OptionsTest, StoreCopiesOptionsIntoTheContextsTheyBelongTo) {
    // SetDefaultOption records accepted names in call order and rejects unknown ones through
    // LastOptionError. opt_values holds "30" for crf but no value for vb.
    TFFmpegOptionState task;
    TFFOptions& store = task.FOptions;
    ASSERT_TRUE(store.SetDefaultOption("vb", "1500000"));
    ASSERT_TRUE(store.SetDefaultOption("ab", "96000"));
    ASSERT_TRUE(store.SetDefaultOption("ar", "22050"));  // an audio option the video encoder must not get
    ASSERT_TRUE(store.SetDefaultOption("flags", "+global_header"));
    ASSERT_TRUE(store.SetDefaultOption("crf", "30"));  // a private option of some encoders
    ASSERT_TRUE(store.SetDefaultOption("packetsize", "2048"));
    ASSERT_TRUE(store.SetDefaultOption("muxrate", "10080000"));  // private option of the MPEG muxers
    ASSERT_TRUE(store.SetDefaultOption("sws_flags", "lanczos"));
    EXPECT_FALSE(store.SetDefaultOption("zzz", "1"));
    EXPECT_EQ(LastOptionError(), "Unrecognized option \"zzz\"");
    EXPECT_EQ(store.opt_names(),
              (std::vector<std::string>{"vb", "ab", "ar", "flags", "crf", "packetsize", "muxrate", "sws_flags"}));
    EXPECT_EQ(store.opt_values()[4], std::optional<std::string>("30"));
    EXPECT_EQ(store.opt_values()[0], std::nullopt);

    // ApplyCodecOptions copies only the options that fit the context's kind and flags. vb sets
    // bit_rate, but the audio option ar does not reach video. "+global_header" adds to libx264's
    // own flags rather than replacing them. crf reaches the encoder's private data. The call
    // returns an empty result here.
    const AVCodec* x264 = av::avcodec_find_encoder_by_name("libx264");
    ASSERT_NE(x264, nullptr);
    TCodecContextPtr video(av::avcodec_alloc_context3(x264));
    EXPECT_TRUE(store.ApplyCodecOptions(video.get(), AVMEDIA_TYPE_VIDEO, VideoEncoderFlags).empty());
    EXPECT_EQ(video->bit_rate, 1500000);
    EXPECT_NE(video->sample_rate, 22050);
    EXPECT_TRUE(video->flags & AV_CODEC_FLAG_GLOBAL_HEADER);
    EXPECT_TRUE(video->flags & AV_CODEC_FLAG_CLOSED_GOP);  // libx264's own default flag survives
    double crf = 0;
    av::av_opt_get_double(video->priv_data, "crf", 0, &crf);
    EXPECT_EQ(crf, 30.0);

    // The audio encoder gets ab and ar, and the shared flags as well.
    const AVCodec* mp2 = av::avcodec_find_encoder_by_name("mp2");
    TCodecContextPtr audio(av::avcodec_alloc_context3(mp2));
    store.ApplyCodecOptions(audio.get(), AVMEDIA_TYPE_AUDIO, AudioEncoderFlags);
    EXPECT_EQ(audio->bit_rate, 96000);
    EXPECT_EQ(audio->sample_rate, 22050);
    EXPECT_TRUE(audio->flags & AV_CODEC_FLAG_GLOBAL_HEADER);

    // Format options go both to context fields (packetsize) and to the dvd muxer's private data
    // (muxrate).
    AVFormatContext* rawOutput = nullptr;
    ASSERT_GE(av::avformat_alloc_output_context2(&rawOutput, nullptr, "dvd", nullptr), 0);
    TFormatContextPtr output(rawOutput);
    store.ApplyFormatOptions(output.get(), OutputFormatFlags);
    EXPECT_EQ(output->packet_size, 2048u);
    std::int64_t muxrate = 0;
    av::av_opt_get_int(output->priv_data, "muxrate", 0, &muxrate);
    EXPECT_EQ(muxrate, 10080000);
}

// Every extra_param value in the shipped catalogue must apply as ExtOptions without an error.
// applied > 0 proves that the file was found and scanned.
TEST_F(OptionsTest, ExtraOptionsOfTheShippedCatalogueAreAccepted) {
    const std::string formats = test::ReadFile(test::SourceDir() + "/data/dir-ozudizazi-duredezo/Formats.txt");
    int applied = 0;
    for (size_t at = formats.find("extra_param=\""); at != std::string::npos; at = formats.find("extra_param=\"", at + 1)) {
        // 13 is the length of the search text extra_param=" so start points at the value's first
        // character, and the next quote ends it.
        const size_t start = at + 13;
        TOutputOptions output;
        output.ExtOptions = formats.substr(start, formats.find('"', start) - start);
        TRecordingTask task;
        EXPECT_EQ(Message([&] { task.ApplyOutputOptions(output, "out"); }), "") << output.ExtOptions;
        ++applied;
    }
    EXPECT_GT(applied, 0);
}
