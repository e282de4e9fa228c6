// Built-in presets, preset files and the translation of older option names: every built-in preset
// must open the libx264 encoder and reach it with the settings its table row asks for.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <map>
#include <sstream>

#include "FFLog.h"
#include "FFmpegException.h"
#include "FFmpegOptionTranslation.h"
#include "FFmpegOptions.h"
#include "FFmpegPresets.h"
#include "TestSupport.h"

using namespace vidorra;

namespace {

// Collects the key/value lines of a built-in preset into a map, and a key that appears twice keeps
// its last value. The result of FindBuiltinPreset is dereferenced without a check, so AName must
// be a built-in name.
std::map<std::string, std::string> PresetKeys(const std::string& AName) {
    std::map<std::string, std::string> keys;
    for (const TPresetLine& line : ParsePresetText(FindBuiltinPreset(AName)->Value, AName)) keys[line.Key] = line.Value;
    return keys;
}

// The settings line libx264 writes into its first packet ("cabac=1 ref=3 deblock=1:0:0 ...").
std::map<std::string, std::string> X264Settings(const std::string& AStream) {
    std::map<std::string, std::string> settings;
    // The marker is searched anywhere in the concatenated packet bytes, and 9 is the length of
    // "options: ". The text runs to the next NUL byte, or to the end of the bytes when there is
    // none, because substr clamps the count. Words without '=' are skipped, so "cabac=1 ref=3
    // deblock=1:0:0" gives cabac→1, ref→3 and deblock→1:0:0. With no marker the map is empty, and
    // the test treats that as a failure.
    const size_t start = AStream.find("options: ");
    if (start == std::string::npos) return settings;
    const size_t end = AStream.find('\0', start);
    std::istringstream words(AStream.substr(start + 9, end - start - 9));
    for (std::string word; words >> word;) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos) settings[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return settings;
}

// Opened turns true only after avcodec_open2 succeeds. Bytes holds every packet payload back to
// back so that X264Settings can search it. Rejected lists what ApplyCodecOptions would not accept.
struct TEncodeResult {
    bool Opened = false;
    int Packets = 0;
    std::string Bytes;
    std::vector<std::string> Rejected;
};

// Opens libx264 (320x240, yuv420p, 25 fps) with the options the task's store holds, encodes a few
// frames and drains the encoder.
TEncodeResult EncodeWithTaskOptions(TFFmpegOptionState& ATask) {
    TEncodeResult result;
    const AVCodec* codec = av::avcodec_find_encoder_by_name("libx264");
    // Without libx264 the result stays unopened, and the caller asserts against that.
    if (!codec) return result;
    TCodecContextPtr ctx(av::avcodec_alloc_context3(codec));
    ctx->width = 320;
    ctx->height = 240;
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->time_base = AVRational{1, 25};
    ctx->framerate = AVRational{25, 1};
    ctx->thread_count = 1;
    // The options reach the encoder only through the context, because avcodec_open2 below is given
    // no dictionary. They must therefore be applied before opening.
    result.Rejected = ATask.FOptions.ApplyCodecOptions(ctx.get(), AVMEDIA_TYPE_VIDEO, VideoEncoderFlags);
    if (av::avcodec_open2(ctx.get(), codec, nullptr) < 0) return result;
    result.Opened = true;
    TFramePtr frame = MakeFrame();
    frame->width = 320;
    frame->height = 240;
    frame->format = AV_PIX_FMT_YUV420P;
    av::av_frame_get_buffer(frame.get(), 0);
    TPacketPtr packet = MakePacket();
    // Receives until the encoder stops returning 0, which means it needs more input or has reached
    // the end of the stream. Each packet is unreferenced so the same packet can be reused.
    auto drain = [&] {
        while (av::avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
            ++result.Packets;
            result.Bytes.append(reinterpret_cast<const char*>(packet->data), packet->size);
            av::av_packet_unref(packet.get());
        }
    };
    // Encodes five frames, each with a luma ramp shifted by 7 per frame and flat chroma of 128+i,
    // so successive frames differ. The chroma loops cover 160x120, which are the half-size planes
    // of 4:2:0 at 320x240.
    for (int i = 0; i < 5; ++i) {
        // The encoder may still hold a reference to the buffer sent last. Making the frame
        // writable first keeps the new pixels from changing a frame the encoder has queued.
        av::av_frame_make_writable(frame.get());
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x) frame->data[0][y * frame->linesize[0] + x] = static_cast<uint8_t>(x + y + i * 7);
        for (int p = 1; p < 3; ++p)
            for (int y = 0; y < 120; ++y) std::memset(frame->data[p] + y * frame->linesize[p], 128 + i, 160);
        // One tick per frame in the 1/25 time base set above.
        frame->pts = i;
        if (av::avcodec_send_frame(ctx.get(), frame.get()) < 0) return result;
        drain();
    }
    // A null frame starts draining, so frames the encoder was still holding come out in the last
    // drain.
    av::avcodec_send_frame(ctx.get(), nullptr);
    drain();
    return result;
}

// Loads the engine libraries before each test so the encoder and option lookups are available.
class PresetTest : public ::testing::Test {
protected:
    void SetUp() override { test::LoadEngineLibraries(); }
};

// What libx264 reports for the settings of a preset row, in its own names.
// ATransform8x8: whether libx264 uses the 8x8 transform (it also follows the entropy coder).
std::map<std::string, std::string> ExpectedX264Settings(const std::string& AName, bool ATransform8x8) {
    // Builds the name/value pairs that libx264 should report for the preset's row. Only names that
    // end up in the map are compared, so a row that sets none of these keys gives nothing to
    // check.
    std::map<std::string, std::string> keys = PresetKeys(AName);
    std::map<std::string, std::string> expected;
    // Example: for flags2="-wpred-dct8x8", "+dct8x8" is absent and "-dct8x8" is found, so
    // flag("flags2","dct8x8") is 0. Reading through operator[] adds an empty value for an absent
    // key, which then yields -1.
    auto flag = [&](const std::string& AKey, const std::string& AFlag) -> int {  // 1 set, 0 cleared, -1 absent
        const std::string& value = keys[AKey];
        if (value.find("+" + AFlag) != std::string::npos) return 1;
        if (value.find("-" + AFlag) != std::string::npos) return 0;
        return -1;
    };
    // Options whose value libx264 reports unchanged, given as pairs of our name and libx264's
    // name.
    const std::pair<const char*, const char*> direct[] = {
        {"refs", "ref"},   {"subq", "subme"},          {"me_method", "me"},  {"bf", "bframes"},
        {"coder", "cabac"}, {"sc_threshold", "scenecut"}, {"g", "keyint"},  {"keyint_min", "keyint_min"},
        {"wpredp", "weightp"},     {"trellis", "trellis"}, {"cqp", "qp"}};
    // Each option the row sets is copied as is under libx264's name.
    for (const auto& [ours, theirs] : direct)
        if (keys.count(ours)) expected[theirs] = keys[ours];
    // With cqp the rate control is a constant quantizer, so the quantizer limits, fast P-skip and
    // (below) mbtree are not checked.
    if (keys.count("cqp")) {
        expected["rc"] = "cqp";
    } else {
        if (keys.count("qmin")) expected["qpmin"] = keys["qmin"];
        if (keys.count("qmax")) expected["qpmax"] = keys["qmax"];
        if (keys.count("qdiff")) expected["qpstep"] = keys["qdiff"];
        // Lossless coding (cqp=0) turns the fast P-skip off whatever was asked.
        if (flag("flags2", "fastpskip") >= 0) expected["fast_pskip"] = std::to_string(flag("flags2", "fastpskip"));
    }
    const int bf = keys.count("bf") ? std::stoi(keys["bf"]) : 0;  // rows without bf: no B-frame checks
    // direct and b_adapt are compared only when the row turns on B-frames, and b_pyramid below
    // needs at least two.
    if (bf > 0 && keys.count("directpred")) expected["direct"] = keys["directpred"];
    if (bf > 0 && keys.count("b_strategy")) expected["b_adapt"] = keys["b_strategy"];
    // "+loop" expects deblocking on with zero offsets ("1:0:0"), "-loop" expects "0:0:0", and a
    // row without loop is not checked.
    if (flag("flags", "loop") >= 0) expected["deblock"] = flag("flags", "loop") ? "1:0:0" : "0:0:0";
    if (flag("flags2", "dct8x8") >= 0) expected["8x8dct"] = std::to_string(flag("flags2", "dct8x8"));
    if (flag("flags2", "mbtree") >= 0 && !keys.count("cqp")) expected["mbtree"] = std::to_string(flag("flags2", "mbtree"));
    // Mixed references are compared only for rows with more than one reference, so rows with
    // refs=1 or no refs skip the check.
    if (flag("flags2", "mixed_refs") >= 0 && keys.count("refs") && std::stoi(keys["refs"]) > 1)
        expected["mixed_ref"] = std::to_string(flag("flags2", "mixed_refs"));
    if (bf > 1 && flag("flags2", "bpyramid") >= 0) expected["b_pyramid"] = flag("flags2", "bpyramid") ? "2" : "0";
    if (keys.count("partitions")) {
        // The partitions are those of P and B frames; I frames keep libx264's own choice, which
        // follows the 8x8 transform.
        const bool dct8x8 = ATransform8x8;
        // Builds the two masks that libx264 prints as intra:inter. The intra mask always has 0x1
        // and adds 0x2 with the 8x8 transform. The inter mask takes 0x1 for parti4x4, 0x2 for
        // parti8x8 (only with the transform), 0x10 for partp8x8, 0x20 for partp4x4 (only with
        // partp8x8) and 0x100 for partb8x8 (only with B-frames). Example: with all five set, the
        // transform on and bf=3, the result is "0x3:0x133".
        const bool i8x8 = flag("partitions", "parti8x8") == 1 && dct8x8;
        const bool p8x8 = flag("partitions", "partp8x8") == 1;
        const int intra = 0x1 | (dct8x8 ? 0x2 : 0);
        const int inter = (flag("partitions", "parti4x4") == 1 ? 0x1 : 0) | (i8x8 ? 0x2 : 0) | (p8x8 ? 0x10 : 0) |
                          (p8x8 && flag("partitions", "partp4x4") == 1 ? 0x20 : 0) |
                          (bf > 0 && flag("partitions", "partb8x8") == 1 ? 0x100 : 0);
        char text[32];
        // A zero inter mask prints without the 0x prefix. lossless_ultrafast clears every
        // partition, so with the transform off it expects "0x1:0".
        std::snprintf(text, sizeof text, inter ? "0x%x:0x%x" : "0x%x:%x", intra, inter);
        expected["analyse"] = text;
    }
    return expected;
}

}  // namespace

// Each built-in preset is selected by name through "vpre" on a libx264 task and run through a real
// encode. libx264's own settings line must then agree with every expected value.
TEST_F(PresetTest, EveryBuiltinPresetOpensLibx264WithItsSettings) {
    ASSERT_EQ(BuiltinPresets().size(), 36u);
    ASSERT_NE(av::avcodec_find_encoder_by_name("libx264"), nullptr) << "this library build has no libx264";
    for (const TOptionsPreset& preset : BuiltinPresets()) {
        SCOPED_TRACE(preset.Name);
        TFFmpegOptionState task;
        task.SetExtOption("vcodec", "libx264");
        ASSERT_NO_THROW(task.SetExtOption("vpre", preset.Name));
        const TEncodeResult encoded = EncodeWithTaskOptions(task);
        ASSERT_TRUE(encoded.Opened);
        // At least one packet per input frame is expected, because the final drain empties the
        // encoder.
        EXPECT_GE(encoded.Packets, 5);
        // No option from any preset may be turned down by the encoder context.
        EXPECT_TRUE(encoded.Rejected.empty()) << ::testing::PrintToString(encoded.Rejected);
        const auto x264 = X264Settings(encoded.Bytes);
        ASSERT_FALSE(x264.empty());
        // The 8x8 transform state is taken from libx264's own report, because it also depends on
        // the entropy coder.
        for (const auto& [name, value] : ExpectedX264Settings(preset.Name, x264.count("8x8dct") && x264.at("8x8dct") == "1")) {
            const auto it = x264.find(name);
            // Every expected name must appear in the settings line before its value is compared.
            ASSERT_NE(it, x264.end()) << name;
            // libx264 keeps a motion range of 16 for the diamond and hexagon searches.
            if (name == "me_range") continue;
            EXPECT_EQ(it->second, value) << name;
        }
        // A codec's own default flags survive the presets' "flags=+loop" (libx264 closes GOPs).
        if (x264.count("open_gop")) {
            EXPECT_EQ(x264.at("open_gop"), "0");
        }
    }
}

// Built-in texts are compared byte for byte, so both table rows and key order matter. Lookup
// ignores case, as the upper-case ipod320 name shows. The short name "fast" is not a built-in
// name.
TEST(PresetTableTest, TextsFollowTheTableAndKeyOrder) {
    EXPECT_EQ(FindBuiltinPreset("libx264-main")->Value, "flags2=-dct8x8\n");
    EXPECT_EQ(FindBuiltinPreset("libx264-baseline")->Value, "coder=0\nbf=0\nflags2=-wpred-dct8x8\nwpredp=0\n");
    EXPECT_EQ(FindBuiltinPreset("LIBX264-IPOD320")->Value,
              "coder=0\nbf=0\nflags2=-wpred-dct8x8\nlevel=13\nmaxrate=768000\nbufsize=3000000\nwpredp=0\n");
    EXPECT_EQ(FindBuiltinPreset("libx264-lossless_ultrafast")->Value,
              "coder=0\nflags=+loop\ncmp=+chroma\npartitions=-parti8x8-parti4x4-partp8x8-partp4x4-partb8x8\n"
              "me_method=dia\nsubq=0\nme_range=16\ng=250\nkeyint_min=25\nsc_threshold=40\ni_qfactor=0.71\n"
              "b_strategy=1\nqcomp=0.6\nqmin=10\nqmax=51\nqdiff=4\ndirectpred=1\nflags2=+fastpskip\ncqp=0\n");
    const std::string& firstPass = FindBuiltinPreset("libx264-fastfirstpass")->Value;
    // The last 9 characters must be the final key line with no line feed after it.
    EXPECT_EQ(firstPass.substr(firstPass.size() - 9), "\nwpredp=2");  // the one row without a final line feed
    EXPECT_EQ(FindBuiltinPreset("libx264-nosuch"), nullptr);
    EXPECT_EQ(FindBuiltinPreset("fast"), nullptr);
}

// Lines break at CR as well as LF. Each line is trimmed at both ends, skipped when it is empty or
// starts with '#', and split at its first '='. So "  vcodec = x" keeps the spaces next to '=' as
// "vcodec " and " x", and "\tbf=3=4 " gives "bf" and "3=4".
TEST(PresetTextTest, SkipsCommentsAndBlankLinesAndRejectsHalfLines) {
    const auto lines = ParsePresetText("\r\n  # a comment\r\n\r\n  vcodec = x\n\tbf=3=4 \r#x=1\n", "p");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].Key, "vcodec ");
    EXPECT_EQ(lines[0].Value, " x");
    EXPECT_EQ(lines[1].Key, "bf");
    EXPECT_EQ(lines[1].Value, "3=4");
    // A line with an empty key, an empty value or no '=' throws FFmpegException. The message
    // starts with the source passed as the second argument and quotes the line.
    const std::pair<const char*, const char*> bad[] = {
        {"bf=3\nrefs=\n", "my.ffpreset: Invalid syntax: \"refs=\""},
        {"=3", "my.ffpreset: Invalid syntax: \"=3\""},
        {"bf", "my.ffpreset: Invalid syntax: \"bf\""}};
    for (const auto& [text, message] : bad) {
        try {
            ParsePresetText(text, "my.ffpreset");
            // Reaching this point means the bad text was accepted.
            ADD_FAILURE() << text;
        } catch (const FFmpegException& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
}

// TranslateLegacyOption returns translated options in order, plus "key=value" texts for parts with
// no equivalent. Flag strings are split into single options, and unknown flags stay under the old
// key ahead of the translated ones, as "+fast" shows. "+loop" is kept and also sets no-deblock
// through x264-params. Partitions become a comma list, or "none" when all are cleared. Values
// already in list form, and names without a translation, pass through unchanged.
TEST(OptionTranslationTest, OlderNamesBecomeTheirCurrentEquivalents) {
    using TLines = std::vector<std::pair<std::string, std::string>>;
    const struct {
        const char* Key;
        const char* Value;
        TLines Expected;
        std::vector<std::string> Dropped;
    } cases[] = {
        {"flags2", "+mixed_refs+wpred+dct8x8+fastpskip",
         {{"mixed-refs", "1"}, {"weightb", "1"}, {"8x8dct", "1"}, {"fast-pskip", "1"}}, {}},
        {"flags2", "-bpyramid-mixed_refs-wpred-dct8x8+fastpskip-mbtree",
         {{"b-pyramid", "none"}, {"mixed-refs", "0"}, {"weightb", "0"}, {"8x8dct", "0"}, {"fast-pskip", "1"}, {"mbtree", "0"}},
         {}},
        {"flags2", "+bpyramid+fast", {{"flags2", "+fast"}, {"b-pyramid", "normal"}}, {}},
        {"flags2", "+brdo+dct8x8", {{"8x8dct", "1"}}, {"flags2=+brdo"}},
        {"flags", "+loop", {{"flags", "+loop"}, {"x264-params", "no-deblock=0"}}, {}},
        {"flags", "-loop", {{"flags", "-loop"}, {"x264-params", "no-deblock=1"}}, {}},
        {"flags", "+scan_offset", {{"scan_offset", "1"}}, {}},
        {"flags", "+global_header", {{"flags", "+global_header"}}, {}},
        {"partitions", "+parti8x8+parti4x4+partp8x8+partb8x8", {{"partitions", "i8x8,i4x4,p8x8,b8x8"}}, {}},
        {"partitions", "-parti8x8+parti4x4+partp8x8-partp4x4-partb8x8", {{"partitions", "i4x4,p8x8"}}, {}},
        {"partitions", "-parti8x8-parti4x4-partp8x8-partb8x8", {{"partitions", "none"}}, {}},
        {"partitions", "p8x8,b8x8", {{"partitions", "p8x8,b8x8"}}, {}},
        {"me_method", "umh", {{"motion-est", "umh"}}, {}},
        {"me_method", "epzs", {{"motion_est", "epzs"}}, {}},
        {"me_method", "full", {}, {"me_method=full"}},
        {"directpred", "3", {{"direct-pred", "3"}}, {}},
        {"cqp", "0", {{"qp", "0"}}, {}},
        {"wpredp", "2", {{"weightp", "2"}}, {}},
        {"subq", "7", {{"subq", "7"}}, {}},
        {"sc_threshold", "40", {{"sc_threshold", "40"}}, {}},
        {"deblockalpha", "1", {}, {"deblockalpha=1"}},
    };
    for (const auto& c : cases) {
        const TTranslatedOption t = TranslateLegacyOption(c.Key, c.Value);
        // Vectors are compared whole, so the order of the translated options matters too.
        EXPECT_EQ(t.Options, c.Expected) << c.Key << "=" << c.Value;
        EXPECT_EQ(t.Dropped, c.Dropped) << c.Key << "=" << c.Value;
    }
}

namespace {

// Records warning lines from the logger while a test runs. Delivery is not moved to the main
// thread, so Warnings is filled before SetExtOption returns. TearDown clears OnLog because the
// callback captures this.
class LoadPresetTest : public PresetTest {
protected:
    void SetUp() override {
        PresetTest::SetUp();
        FFLogger().TriggerEventInMainThread = false;
        FFLogger().OnLog = [this](const void*, TThreadID, TLogLevel ALevel, const std::string& AText) {
            if (ALevel == TLogLevel::llWarning) Warnings.push_back(AText);
        };
    }
    void TearDown() override { FFLogger().OnLog = nullptr; }

    // Reads an integer option, such as subq, from the video codec defaults held in the task's
    // option store.
    static std::int64_t VideoOption(TFFmpegOptionState& ATask, const char* AName) {
        std::int64_t v = 0;
        av::av_opt_get_int(ATask.FOptions.CodecDefaults(AVMEDIA_TYPE_VIDEO), AName, 0, &v);
        return v;
    }
    // Runs AAction and returns the text of any exception it throws, or "(no error)", so messages
    // can be compared in one expression.
    static std::string Message(const std::function<void()>& AAction) {
        try {
            AAction();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(no error)";
    }

    std::vector<std::string> Warnings;
    // A temporary directory for preset files and the pipe.
    test::TTempDir Dir;
};

}  // namespace

// With vcodec set to libx264, "fast" is found as libx264-fast (subq 6, refs 2). The full name
// needs no codec. With mpeg4 the short name finds nothing, "fpre" never looks at built-in names,
// and an empty "vpre" is accepted.
TEST_F(LoadPresetTest, NamesResolveDirectlyThroughTheCodecOrAsFiles) {
    TFFmpegOptionState viaCodec;
    viaCodec.SetExtOption("vcodec", "libx264");
    viaCodec.SetExtOption("vpre", "fast");
    EXPECT_EQ(VideoOption(viaCodec, "subq"), 6);  // libx264-fast
    EXPECT_EQ(VideoOption(viaCodec, "refs"), 2);

    TFFmpegOptionState direct;
    direct.SetExtOption("vpre", "libx264-fast");
    EXPECT_EQ(VideoOption(direct, "subq"), 6);

    TFFmpegOptionState otherCodec;
    otherCodec.SetExtOption("vcodec", "mpeg4");
    EXPECT_EQ(Message([&] { otherCodec.SetExtOption("vpre", "fast"); }), "Preset \"fast\" not found");
    TFFmpegOptionState formatPreset;  // "fpre" always names a file
    EXPECT_EQ(Message([&] { formatPreset.SetExtOption("fpre", "libx264-fast"); }), "Preset \"libx264-fast\" not found");
    EXPECT_EQ(Message([&] { formatPreset.SetExtOption("vpre", ""); }), "(no error)");
}

// A preset named by something that is no regular file is not found: a folder (whose size reads
// as 2^63) and a named pipe nobody writes to (whose open would wait) fail at once.
TEST_F(LoadPresetTest, WhatIsNoRegularFileIsNoPreset) {
    // The watchdog fails the run after 30 seconds if opening the pipe blocks instead of failing.
    ASSERT_EQ(::mkfifo(Dir.File("pipe").c_str(), 0600), 0);
    test::TWatchdog watchdog(std::chrono::seconds(30), "reading a preset from a pipe hangs");
    // Both the directory itself and the pipe must give the same "not found" message as a missing
    // file.
    for (const std::string& name : {Dir.Path(), Dir.File("pipe")}) {
        TFFmpegOptionState task;
        EXPECT_EQ(Message([&] { task.SetExtOption("fpre", name); }), "Preset \"" + name + "\" not found");
    }
}

// Upper-case keys, spaces around '=' and CRLF line ends are all accepted. VCODEC sets the task's
// video codec and subq=5 reaches the codec defaults. The old flags2 and cqp names become 8x8dct
// and qp, and "+brdo", which has no equivalent, gives the one warning.
TEST_F(LoadPresetTest, PresetFilesSetCodecsAndOptionsAndReportBadLines) {
    const std::string good = Dir.File("good.ffpreset");
    test::WriteFile(good, "# my preset\r\n\r\nVCODEC=libx264\r\n  subq = 5\r\nflags2=+brdo+dct8x8\r\ncqp=4\r\n");
    TFFmpegOptionState task;
    task.SetExtOption("vpre", good);
    EXPECT_EQ(task.Fvideo_codec_name, "libx264");
    EXPECT_EQ(VideoOption(task, "subq"), 5);
    const auto names = task.FOptions.opt_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "8x8dct"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "qp"), names.end());
    ASSERT_EQ(Warnings.size(), 1u);
    EXPECT_NE(Warnings[0].find("flags2=+brdo"), std::string::npos);

    const std::string halfLine = Dir.File("half.ffpreset");
    test::WriteFile(halfLine, "subq=5\nrefs=\n");
    // A half line fails with the file path in front of the parser's message.
    EXPECT_EQ(Message([&] { task.SetExtOption("vpre", halfLine); }), halfLine + ": Invalid syntax: \"refs=\"");

    const std::string unknown = Dir.File("unknown.ffpreset");
    test::WriteFile(unknown, "subq=5\nfoo_bar=1\n");
    // An unknown option throws a two-line message joined by CRLF: first the unrecognized name,
    // then the file, the line and how it was split.
    EXPECT_EQ(Message([&] { task.SetExtOption("vpre", unknown); }),
              "Unrecognized option \"foo_bar\"\r\n" + unknown +
                  ": Invalid option or argument: \"foo_bar=1\", parsed as \"foo_bar\" = \"1\"");
    // With HaltOnInvalidOption off, the same file loads without throwing.
    task.HaltOnInvalidOption = false;
    EXPECT_EQ(Message([&] { task.SetExtOption("vpre", unknown); }), "(no error)");
}
