// Even loudness in the task engine: a conversion with a target measures its sound first and
// brings each track to the target (the result measured by the filter library's ebur128), a
// silent track keeps its sound, the limiter holds peaks a gain would push over -1 dBTP, a merge
// evens its segments, the measure reports its progress as measuring, and a later task of the job
// handed the measure applies it without reading the sound again.
#include <gtest/gtest.h>

#include <atomic>

#include "FFLoudnessMeasure.h"
#include "FFmpegEngineTestSupport.h"
#include "TestSupport.h"

using namespace vidorra;
using namespace vidorra::test;

namespace {

std::string Clip(const std::string& AName) { return TestMedia("loudness/" + AName); }

TOutputOptions SoundOptions(double ATarget) {
    TOutputOptions options;
    options.DisableVideo = true;
    options.AudioCodec = "aac";
    options.AudioBitrate = 128000;
    options.AudioChannels = 2;
    options.AudioSampleRate = 48000;
    options.Loudness = ATarget;
    return options;
}

TLoudnessMeasure MeasureTrack(const std::string& AFile, int AStream, TLoudnessSpan ASpan = {}) {
    const std::vector<TLoudnessMeasure> measures = MeasureLoudness(AFile, nullptr, {{AStream, {}}}, ASpan);
    return measures.at(0);
}

class LoudnessTest : public ::testing::Test {
protected:
    void SetUp() override { LoadEngineLibraries(); }

    // Converts AInputs into AOutput and answers the task's loudness notes; AMeasures, when given,
    // receives what the task's measure decided (LoudnessMeasures).
    std::vector<std::string> Convert(const std::vector<TTaskInput>& AInputs, const std::string& AOutput,
                                     const TOutputOptions& AOptions, std::string* AMeasures = nullptr) {
        TBuiltTask built = BuildTask(AInputs, AOutput, AOptions);
        EXPECT_EQ(built.Error, "");
        if (!built.Error.empty()) return {};
        built.Task->OnProgress = [&](TCustomFFmpeg* ASender, int, int, int, float, float, std::int64_t ASize,
                                     std::int64_t, std::int64_t) {
            if (ASender->Measuring()) {
                FMeasuringReports++;
                if (ASize != 0) FWroteWhileMeasuring = true;
            }
        };
        built.Task->ReportInterval = 0;
        built.Task->StartConvert(false);
        EXPECT_FALSE(built.Task->FatalException()) << built.Task->FatalMessage();
        EXPECT_TRUE(built.Task->Finished());
        EXPECT_FALSE(built.Task->Measuring());
        if (AMeasures) *AMeasures = built.Task->LoudnessMeasures();
        return built.Task->LoudnessNotes();
    }

    TTempDir FTemp;
    int FMeasuringReports = 0;
    bool FWroteWhileMeasuring = false;
};

TEST_F(LoudnessTest, ClipsLandWithinHalfALuOfTheTargetWithPeaksUnderTheCeiling) {
    const struct {
        const char* Clip;
        double Target;
        const char* Done;  // what the note says was applied
    } cases[] = {
        {"quiet.mp4", -16, "gain +"},                     // raised by a gain alone
        {"loud.mp4", -23, "gain -"},                      // lowered
        {"peaky.mp4", -16, "with a true-peak limiter"},   // the gain would push its clicks over the ceiling
        {"loud.mp4", -24, "gain -"},                      // North American broadcast
        {"quiet.mp4", -18.5, "gain +"},                   // a target in tenths
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Clip);
        const std::string output = FTemp.File(std::string(c.Clip) + LoudnessChoiceText(c.Target) + ".m4a");
        const std::vector<std::string> notes = Convert({{Clip(c.Clip), {}}}, output, SoundOptions(c.Target));
        ASSERT_EQ(notes.size(), 1u);
        EXPECT_NE(notes[0].find(c.Done), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find("target " + LoudnessChoiceText(c.Target) + " LUFS"), std::string::npos) << notes[0];
        const TLoudnessMeasure result = MeasureTrack(output, 0);
        EXPECT_NEAR(result.Integrated, c.Target, 0.5) << notes[0];
        EXPECT_LE(result.TruePeak, LoudnessCeiling) << notes[0];
    }
    EXPECT_GT(FMeasuringReports, 0);
    EXPECT_FALSE(FWroteWhileMeasuring);
}

// A sized job's further attempt is given what its first conversion measured and decided: it reads
// no sound before converting, writes no note, and its sound lands as the first one's did. A
// measure made for another target is not taken: that task measures again.
TEST_F(LoudnessTest, AMeasureHandedOverIsAppliedWithoutMeasuringAgain) {
    std::string measures;
    const std::string first = FTemp.File("first.m4a");
    ASSERT_EQ(Convert({{Clip("peaky.mp4"), {}}}, first, SoundOptions(-24), &measures).size(), 1u);
    ASSERT_GT(FMeasuringReports, 0);
    const std::vector<TLoudnessDecision> decided = ParseLoudnessDecisions(measures);
    ASSERT_EQ(decided.size(), 1u) << measures;
    EXPECT_NE(decided[0].Filter, "");

    FMeasuringReports = 0;
    TOutputOptions again = SoundOptions(-24);
    again.LoudnessMeasures = measures;
    std::string handedBack;
    const std::string second = FTemp.File("again.m4a");
    EXPECT_TRUE(Convert({{Clip("peaky.mp4"), {}}}, second, again, &handedBack).empty());
    EXPECT_EQ(FMeasuringReports, 0);
    EXPECT_EQ(handedBack, measures);  // handed on to the next attempt as it came
    EXPECT_NEAR(MeasureTrack(second, 0).Integrated, MeasureTrack(first, 0).Integrated, 0.1);
    EXPECT_NEAR(MeasureTrack(second, 0).Integrated, -24, 0.5);

    TOutputOptions other = SoundOptions(-16);
    other.LoudnessMeasures = measures;
    const std::vector<std::string> notes = Convert({{Clip("peaky.mp4"), {}}}, FTemp.File("other.m4a"), other);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find("target -16 LUFS"), std::string::npos) << notes[0];
    EXPECT_GT(FMeasuringReports, 0);
}

TEST_F(LoudnessTest, WithoutATargetTheSoundKeepsItsLevel) {
    const std::string output = FTemp.File("off.m4a");
    EXPECT_TRUE(Convert({{Clip("quiet.mp4"), {}}}, output, SoundOptions(0)).empty());
    EXPECT_EQ(FMeasuringReports, 0);
    EXPECT_NEAR(MeasureTrack(output, 0).Integrated, MeasureTrack(Clip("quiet.mp4"), 1).Integrated, 0.3);
}

TEST_F(LoudnessTest, EachTrackOnItsOwnAndASilentTrackLeftAsItIs) {
    // With a picture: an output of sound alone keeps one track.
    TOutputOptions options = SoundOptions(-16);
    options.DisableVideo = false;
    options.VideoCodec = "mpeg4";
    options.AudioTracks = "all";
    const std::string output = FTemp.File("tracks.mkv");
    const std::vector<std::string> notes = Convert({{Clip("silent_track.mkv"), {}}}, output, options);
    ASSERT_EQ(notes.size(), 2u) << (notes.empty() ? "" : notes[0]);
    EXPECT_NE(notes[0].find("sound track 1: measured"), std::string::npos) << notes[0];
    EXPECT_NE(notes[1].find("sound track 2: silent (no block above the gate), left untouched"), std::string::npos)
        << notes[1];
    EXPECT_NEAR(MeasureTrack(output, 1).Integrated, -16, 0.5);
    const TLoudnessMeasure silent = MeasureTrack(output, 2);
    EXPECT_TRUE(silent.Silent());
    EXPECT_LE(silent.TruePeak, -100);  // still digital silence: no gain, no noise added
}

TEST_F(LoudnessTest, ATrimmedJobIsMeasuredOverWhatItKeeps) {
    // The last second of the quiet clip, raised: what is converted lands, not the whole file.
    TTaskInput input{Clip("quiet.mp4"), {}};
    input.Options.TimeStart = 3'000'000;
    TOutputOptions options = SoundOptions(-16);
    options.TimeLength = 1'000'000;
    const std::string output = FTemp.File("trimmed.m4a");
    ASSERT_EQ(Convert({input}, output, options).size(), 1u);
    EXPECT_NEAR(MeasureTrack(output, 0).Integrated, -16, 0.5);
}

TEST_F(LoudnessTest, AMergeOfAQuietAndALoudClipComesOutEven) {
    TOutputOptions options = SoundOptions(-16);
    options.Join = true;
    const std::string output = FTemp.File("joined.m4a");
    const std::vector<std::string> notes =
        Convert({{Clip("quiet.mp4"), {}}, {Clip("loud.mp4"), {}}}, output, options);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NE(notes[0].find("\"quiet.mp4\""), std::string::npos);
    EXPECT_NE(notes[1].find("\"loud.mp4\""), std::string::npos);
    // Each half measured on its own (a little away from the join).
    const TLoudnessMeasure first = MeasureTrack(output, 0, {0, 3'800'000});
    const TLoudnessMeasure second = MeasureTrack(output, 0, {4'200'000, 3'800'000});
    const TLoudnessMeasure before = MeasureTrack(Clip("quiet.mp4"), 1);
    const TLoudnessMeasure loud = MeasureTrack(Clip("loud.mp4"), 1);
    ASSERT_GT(loud.Integrated - before.Integrated, 20);  // tens of LU apart before
    EXPECT_NEAR(first.Integrated, second.Integrated, 1.0);
    EXPECT_NEAR(first.Integrated, -16, 0.5);
    EXPECT_LE(MeasureTrack(output, 0).TruePeak, LoudnessCeiling);
}

TEST_F(LoudnessTest, TheMeasureReadsEbur128AndItsPeakPrecision) {
    // The values ebur128 attaches to its frames; the linear peak's three decimals bound it.
    AVDictionary* metadata = nullptr;
    av::av_dict_set(&metadata, "lavfi.r128.I", "-23.456", 0);
    av::av_dict_set(&metadata, "lavfi.r128.LRA", "7.100", 0);
    av::av_dict_set(&metadata, "lavfi.r128.true_peak", "0.010", 0);
    TLoudnessMeasure measure;
    ASSERT_TRUE(ReadLoudnessMetadata(metadata, measure));
    av::av_dict_free(&metadata);
    EXPECT_DOUBLE_EQ(measure.Integrated, -23.456);
    EXPECT_DOUBLE_EQ(measure.Range, 7.1);
    EXPECT_NEAR(measure.TruePeak, -40.0, 1e-9);
    EXPECT_NEAR(measure.PeakUncertainty, 20 * std::log10(0.0105 / 0.010), 1e-9);
    TLoudnessMeasure none;
    EXPECT_FALSE(ReadLoudnessMetadata(nullptr, none));
    EXPECT_TRUE(none.Silent());
}

TEST_F(LoudnessTest, AFileThatCannotBeMeasuredFailsTheTask) {
    EXPECT_THROW(MeasureTrack(FTemp.File("missing.mp4"), 0), FFmpegException);
    EXPECT_THROW(MeasureLoudness(Clip("quiet.mp4"), nullptr, {{0, {}}}, {}), FFmpegException);  // stream 0 is the picture
}

}  // namespace
