// The even-loudness decision: measured values and a target in, the action, the gain, whether the
// result must be measured again and the filter text out; the correction once a result was
// measured; the events log's line; the user's choice of target.
#include <gtest/gtest.h>

#include <vector>

#include "FFUtilsLoudness.h"

namespace vidorra {
namespace {

// Sets the two readings the cases vary, integrated loudness and true peak, and defaults the peak
// uncertainty to 0 and the loudness range to 4 LU, so most cases need only two numbers.
TLoudnessMeasure Measure(double AIntegrated, double ATruePeak, double AUncertainty = 0.0, double ARange = 4.0) {
    TLoudnessMeasure measure;
    measure.Integrated = AIntegrated;
    measure.TruePeak = ATruePeak;
    measure.PeakUncertainty = AUncertainty;
    measure.Range = ARange;
    return measure;
}

// Each case gives the gain as the target minus the integrated loudness. For example, -16 - (-31.2)
// = 15.2 dB, written with two decimals as "volume=15.20dB". The cases also put the peak margin at
// -1.5 dBTP: -15.5 + 14 lands on it exactly and stays a plain gain, while -6 + 14 = +8 needs the
// limiter. A coarse -25.7 + 24 = -1.7 could reach -1.3 with its 0.4 uncertainty, so it is measured
// again. A gain within 0.5 LU is skipped unless the peak alone is over.
TEST(LoudnessDecisionTest, MeasuredValuesGiveTheActionGainAndFilter) {
    using A = TLoudnessAction;
    const struct {
        const char* Case;
        TLoudnessMeasure Measured;
        double Target;
        A Action;
        double Gain;
        bool NeedsCheck;
        const char* Filter;  // at 48 kHz
    } cases[] = {
        {"silence: nothing passed the gate", Measure(-70.0, -90.0), -16, A::laSilent, 0, false, ""},
        {"below the gate counts as silence", Measure(-75.0, -60.0), -16, A::laSilent, 0, false, ""},
        {"within 0.5 LU below", Measure(-16.4, -6.0), -16, A::laUntouched, 0, false, ""},
        {"within 0.5 LU above", Measure(-15.5, -3.0), -16, A::laUntouched, 0, false, ""},
        {"just outside the tolerance", Measure(-16.6, -6.0), -16, A::laGain, 0.6, false, "volume=0.60dB"},
        {"quiet speech raised", Measure(-31.2, -20.0), -16, A::laGain, 15.2, false, "volume=15.20dB"},
        {"loud music lowered to broadcast level", Measure(-9.0, -0.1), -23, A::laGain, -14.0, false,
         "volume=-14.00dB"},
        {"a gain landing on the margin exactly is still a gain", Measure(-30.0, -15.5), -16, A::laGain, 14.0, false,
         "volume=14.00dB"},
        {"peaks pushed over the ceiling need the limiter", Measure(-30.0, -6.0), -16, A::laLimited, 14.0, true,
         "volume=14.00dB,aresample=192000,alimiter=limit=0.84140:attack=1:release=100:level=0:latency=1,"
         "aresample=48000"},
        {"a coarse peak that may cross the margin is checked", Measure(-40.0, -25.7, 0.4), -16, A::laGain, 24.0, true,
         "volume=24.00dB"},
        {"a coarse peak clearly under the margin is not", Measure(-40.0, -30.0, 0.4), -16, A::laGain, 24.0, false,
         "volume=24.00dB"},
        {"in tolerance but peaks over the ceiling are limited", Measure(-16.2, -0.2), -16, A::laLimited, 0.2, true,
         "volume=0.20dB,aresample=192000,alimiter=limit=0.84140:attack=1:release=100:level=0:latency=1,"
         "aresample=48000"},
    };
    for (const auto& c : cases) {
        // Names the failing case in every expectation below it, since the table shares one test
        // body.
        SCOPED_TRACE(c.Case);
        const TLoudnessPlan plan = PlanLoudness(c.Measured, c.Target);
        EXPECT_EQ(plan.Action, c.Action);
        EXPECT_NEAR(plan.GainDb, c.Gain, 1e-9);
        EXPECT_EQ(plan.NeedsCheck, c.NeedsCheck);
        // An empty filter text and KeepsSound must agree, so silent and untouched plans produce no
        // filter at all.
        EXPECT_EQ(plan.KeepsSound(), c.Filter[0] == '\0');
        EXPECT_EQ(LoudnessFilterText(plan, 48000), c.Filter);
    }
}

// The limiter's oversampled rate follows the source: 44100 goes to 176400 (four times), 48000 to
// 192000, and 96000 also to 192000. The trailing resample always returns to the source rate.
TEST(LoudnessDecisionTest, OversamplingFollowsTheSourceRate) {
    TLoudnessPlan plan = PlanLoudness(Measure(-30.0, -3.0), -16);
    ASSERT_EQ(plan.Action, TLoudnessAction::laLimited);
    EXPECT_NE(LoudnessFilterText(plan, 44100).find("aresample=176400,"), std::string::npos);
    EXPECT_NE(LoudnessFilterText(plan, 44100).find(",aresample=44100"), std::string::npos);
    EXPECT_NE(LoudnessFilterText(plan, 96000).find("aresample=192000,"), std::string::npos);
}

TEST(LoudnessDecisionTest, ALimitedResultIsCorrectedUntilItLands) {
    // The limiter took 1.3 LU off: the next gain makes up for it.
    TLoudnessPlan plan = PlanLoudness(Measure(-30.0, -4.0), -16);
    // The planned 14 dB gave -17.3 LUFS, a miss of 1.3 LU, so the next gain is 14 + 1.3 = 15.3 and
    // one check has been counted.
    plan = RefineLoudnessPlan(plan, Measure(-17.3, -1.55));
    EXPECT_EQ(plan.Action, TLoudnessAction::laLimited);
    EXPECT_NEAR(plan.GainDb, 15.3, 1e-9);
    EXPECT_TRUE(plan.NeedsCheck);
    EXPECT_EQ(plan.Checks, 1);
    // Within 0.2 LU: done, with the measured result.
    plan = RefineLoudnessPlan(plan, Measure(-16.1, -1.52));
    // At -16.1 LUFS the miss is 0.1 LU, inside the aim, so the gain stays 15.3 and the measured
    // loudness and peak are kept as the result.
    EXPECT_FALSE(plan.NeedsCheck);
    EXPECT_NEAR(plan.GainDb, 15.3, 1e-9);
    EXPECT_DOUBLE_EQ(plan.ResultPeak, -1.52);
    ASSERT_TRUE(plan.ResultLoudness);
    EXPECT_DOUBLE_EQ(*plan.ResultLoudness, -16.1);
}

TEST(LoudnessDecisionTest, ALimitedTrackIsBracketedThenApproachedAlongTheLine) {
    // Loud clicks over a soft body: limiting them first makes the gated loudness fall, then rise
    // slowly with the gain (the curve the ffmpeg tool measures for such a clip, in steps).
    auto limited = [](double AGain) {
        // This curve rises 0.5 LU per dB from -19.0 at 3.4 dB, stays flat at -21.2 from 5 to 10
        // dB, then rises 0.5 LU per dB again. A single correction by the miss can therefore land
        // on the flat part and fall further.
        if (AGain < 5) return -19.0 + 0.5 * (AGain - 3.4);
        if (AGain < 10) return -21.2;
        return -21.2 + 0.5 * (AGain - 10);
    };
    // The start gain is -16 - (-19.4) = 3.4 dB, which lifts the -3.4 dBTP peak to 0 and so calls
    // for the limiter.
    TLoudnessPlan plan = PlanLoudness(Measure(-19.4, -3.4), -16);
    ASSERT_EQ(plan.Action, TLoudnessAction::laLimited);
    std::vector<double> gains{plan.GainDb};
    // Each round feeds back the curve's loudness at the current gain. The loop ends only when the
    // plan stops asking, which LoudnessMaxChecks bounds.
    while (plan.NeedsCheck) {
        plan = RefineLoudnessPlan(plan, Measure(limited(plan.GainDb), -1.6));
        gains.push_back(plan.GainDb);
    }
    // The steps go by the miss, doubled while below (3.4, 6.4, 16.8, 24.0), then along the line
    // between the results on either side.
    ASSERT_GE(gains.size(), 4u);
    // The curve gives -19.0 at 3.4 dB, a miss of 3.0, so the next gain is 6.4. The listed 24.0 is
    // 16.8 plus four times that round's 1.8 LU miss.
    EXPECT_NEAR(gains[1], 3.4 + 3.0, 1e-9);
    // The curve gives -21.2 at 6.4 dB, a miss of 5.2, which is doubled here. On this curve, a line
    // through 16.8 dB (-17.8) and 24.0 dB (-14.2) meets -16 at 20.4 dB.
    EXPECT_NEAR(gains[2], 6.4 + 2 * 5.2, 1e-9);
    EXPECT_LE(plan.Checks, LoudnessMaxChecks);
    ASSERT_TRUE(plan.ResultLoudness);
    // The search must end within LoudnessLimitedAim of the target both in the plan's recorded
    // result and on the curve itself.
    EXPECT_NEAR(*plan.ResultLoudness, -16, LoudnessLimitedAim);
    EXPECT_NEAR(limited(plan.GainDb), -16, LoudnessLimitedAim);
}

TEST(LoudnessDecisionTest, PeaksTheLimiterLetThroughLowerItsLevel) {
    TLoudnessPlan plan = PlanLoudness(Measure(-30.0, -4.0), -16);
    const double level = plan.LimitDb;
    plan = RefineLoudnessPlan(plan, Measure(-16.05, -1.1));
    EXPECT_TRUE(plan.NeedsCheck);
    // The loudness at -16.05 has landed, but the -1.1 dBTP peak is 0.4 dB over -1.5. The limiter's
    // level is lowered by exactly that much and another check is asked for.
    EXPECT_NEAR(plan.LimitDb, level - 0.4, 1e-9);
    EXPECT_NEAR(plan.GainDb, 14.0, 1e-9);  // the loudness had landed
}

// Here a plain 24 dB gain was only in doubt. A measured peak of -1.8 dBTP keeps it a gain with no
// further check, while -1.2 dBTP turns it into a limited plan that is measured again.
TEST(LoudnessDecisionTest, CheckedGainTurnsIntoALimiterOnlyWhenThePeakIsOver) {
    const TLoudnessPlan checked = PlanLoudness(Measure(-40.0, -25.7, 0.4), -16);
    ASSERT_TRUE(checked.NeedsCheck);
    const TLoudnessPlan under = RefineLoudnessPlan(checked, Measure(-16.0, -1.8));
    EXPECT_EQ(under.Action, TLoudnessAction::laGain);
    EXPECT_FALSE(under.NeedsCheck);
    EXPECT_DOUBLE_EQ(under.ResultPeak, -1.8);
    const TLoudnessPlan over = RefineLoudnessPlan(checked, Measure(-16.0, -1.2));
    EXPECT_EQ(over.Action, TLoudnessAction::laLimited);
    EXPECT_TRUE(over.NeedsCheck);
}

TEST(LoudnessDecisionTest, ChecksStopAfterTheirLimit) {
    TLoudnessPlan plan = PlanLoudness(Measure(-30.0, -4.0), -16);
    int rounds = 0;
    // The cap of 10 rounds only keeps the test finite. The expectation is that the plan itself
    // stops asking after LoudnessMaxChecks rounds.
    while (plan.NeedsCheck && rounds < 10) {
        plan = RefineLoudnessPlan(plan, Measure(-18.0, -1.5));  // a result that never lands
        ++rounds;
    }
    EXPECT_EQ(rounds, LoudnessMaxChecks);
    EXPECT_FALSE(plan.NeedsCheck);
}

TEST(LoudnessDecisionTest, TheEventsLogLineSaysWhatWasMeasuredAndDone) {
    // Values are shown to one decimal: -31.24 becomes -31.2. The gain is computed from the
    // unrounded value (15.24 shown as +15.2), and the resulting peak is -20 + 15.24 = -4.76, shown
    // as -4.8.
    const TLoudnessMeasure quiet = Measure(-31.24, -20.0, 0.0, 5.3);
    EXPECT_EQ(LoudnessNoteText("\"a.mp4\" sound track 1", quiet, PlanLoudness(quiet, -16)),
              "Loudness: \"a.mp4\" sound track 1: measured -31.2 LUFS, range 5.3 LU, true peak -20.0 dBTP; target -16 "
              "LUFS; gain +15.2 dB, true peak -4.8 dBTP");
    const TLoudnessMeasure silent = Measure(-70.0, -144.0);
    EXPECT_EQ(LoudnessNoteText("\"b.mkv\" sound track 2", silent, PlanLoudness(silent, -23)),
              "Loudness: \"b.mkv\" sound track 2: silent (no block above the gate), left untouched");
    const TLoudnessMeasure even = Measure(-23.3, -9.0, 0.0, 7.0);
    EXPECT_EQ(LoudnessNoteText("\"c.wav\" sound track 1", even, PlanLoudness(even, -23)),
              "Loudness: \"c.wav\" sound track 1: measured -23.3 LUFS, range 7.0 LU, true peak -9.0 dBTP; target -23 "
              "LUFS; already within 0.5 LU, left untouched");
    TLoudnessPlan limited = PlanLoudness(Measure(-30.0, -4.0), -16);
    limited = RefineLoudnessPlan(limited, Measure(-16.1, -1.6));
    // The measured part, including range 9.0, comes from the measure passed here, not from the one
    // the plan was made from. The result part comes from the plan's last check.
    EXPECT_EQ(LoudnessNoteText("\"d.mp4\" sound track 1", Measure(-30.0, -4.0, 0.0, 9.0), limited),
              "Loudness: \"d.mp4\" sound track 1: measured -30.0 LUFS, range 9.0 LU, true peak -4.0 dBTP; target -16 "
              "LUFS; gain +14.0 dB with a true-peak limiter; result -16.1 LUFS, true peak -1.6 dBTP");
}

// Any target from -40 to -5 LUFS, whole or in tenths, and its text back (the decimal point never
// taken from the locale).
TEST(LoudnessDecisionTest, TheUsersChoiceOfTarget) {
    // "off" and "0" both read as 0 and show as "off". Otherwise the target must lie between -40
    // and -5, have at most one decimal, use a dot, and carry no spaces, sign other than "-", or
    // trailing dot. "-23.0" shows back as "-23".
    const struct {
        const char* Text;
        std::optional<double> Target;
        const char* Shown;  // the text of the target read
    } cases[] = {{"off", 0, "off"}, {"0", 0, "off"}, {"-23", -23, "-23"}, {"-16", -16, "-16"}, {"-14", -14, "-14"},
                 {"-24", -24, "-24"}, {"-18", -18, "-18"}, {"-24.5", -24.5, "-24.5"}, {"-23.0", -23, "-23"},
                 {"-40", -40, "-40"}, {"-5", -5, "-5"}, {"-5.0", -5, "-5"},
                 // outside the range, more than a tenth, or not written as a target
                 {"-40.1", std::nullopt, ""}, {"-4.9", std::nullopt, ""}, {"-4", std::nullopt, ""},
                 {"-24.55", std::nullopt, ""}, {"-24,5", std::nullopt, ""}, {"-24.", std::nullopt, ""},
                 {"-.5", std::nullopt, ""}, {"-100", std::nullopt, ""}, {"16", std::nullopt, ""},
                 {"+16", std::nullopt, ""}, {"-0", std::nullopt, ""}, {"- 16", std::nullopt, ""},
                 {"", std::nullopt, ""}, {"Off", std::nullopt, ""}, {"-16 ", std::nullopt, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Text);
        const std::optional<double> target = ParseLoudnessChoice(c.Text);
        EXPECT_EQ(target, c.Target);
        // The shown text is checked only for choices that parse.
        if (target) {
            EXPECT_EQ(LoudnessChoiceText(*target), c.Shown);
        }
    }
}

// What a task measured and decided, as the option text a further attempt of the job is given, and
// which of its entries another task may take: the same track, stretch, target and lead only.
TEST(LoudnessDecisionTest, DecisionsTravelAsTextAndMatchTheirOwnMeasureOnly) {
    // Fields left unset, such as File, Start and Length here, take their defaults. An unset Start
    // or Length is written as "-".
    TLoudnessDecision first;
    first.Stream = 1;
    first.Length = 60000000;
    first.Target = -24.5;
    first.Lead = "aformat=sample_rates=48000:channel_layouts=5.1(side)";
    first.Filter = "volume=3.10dB,aresample=192000,alimiter=limit=0.84140:attack=1:release=100:level=0:latency=1,"
                   "aresample=48000";
    TLoudnessDecision second;
    second.File = 1;
    second.Stream = 2;
    second.Start = 1500000;
    second.Target = -16;
    // Entries are joined with ";" and fields with "|" in the order file, stream, start, length,
    // target, lead, filter. The target always has one decimal, so -16 becomes "-16.0", and an
    // empty lead or filter leaves its field empty.
    const std::string text = LoudnessDecisionsText({first, second});
    EXPECT_EQ(text, "0|1|-|60000000|-24.5|" + first.Lead + "|" + first.Filter + ";1|2|1500000|-|-16.0||");
    EXPECT_EQ(ParseLoudnessDecisions(text), (std::vector<TLoudnessDecision>{first, second}));
    EXPECT_TRUE(ParseLoudnessDecisions("").empty());
    // Each of these is refused with std::invalid_argument: a missing seventh field, a file that is
    // not a number, a target without its decimal, a negative stream, and a start with a unit.
    for (const char* bad : {"0|1|-|-|-16.0|", "x|1|-|-|-16.0||", "0|1|-|-|-16||", "0|-1|-|-|-16.0||", "0|1|5s|-|-16.0||"})
        EXPECT_THROW(ParseLoudnessDecisions(bad), std::invalid_argument) << bad;

    const struct {
        const char* Change;
        void (*Apply)(TLoudnessDecision&);
        bool Same;
    } cases[] = {
        {"only the filter", [](TLoudnessDecision& d) { d.Filter = "volume=1.00dB"; }, true},
        {"another stream", [](TLoudnessDecision& d) { d.Stream = 2; }, false},
        {"another input", [](TLoudnessDecision& d) { d.File = 1; }, false},
        {"another trim start", [](TLoudnessDecision& d) { d.Start = 0; }, false},
        {"another length", [](TLoudnessDecision& d) { d.Length = 30000000; }, false},
        {"another target", [](TLoudnessDecision& d) { d.Target = -24; }, false},
        {"another encoder format", [](TLoudnessDecision& d) { d.Lead = "aformat=sample_rates=44100:channel_layouts=stereo"; }, false},
    };
    // SameMeasure compares every field but the filter, so only a copy that differs in the filter
    // alone counts as the same measure.
    for (const auto& c : cases) {
        TLoudnessDecision other = first;
        c.Apply(other);
        EXPECT_EQ(other.SameMeasure(first), c.Same) << c.Change;
    }
}

}  // namespace
}  // namespace vidorra
