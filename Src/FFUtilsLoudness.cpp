/*
 * Plans, describes and records the loudness correction of audio tracks. PlanLoudness turns a
 * measurement and a target into one of three plans: leave the track untouched, apply a plain gain,
 * or apply a gain with a true-peak limiter. When the outcome is uncertain it sets NeedsCheck; the
 * caller measures the result and passes it to RefineLoudnessPlan, repeating while NeedsCheck stays
 * set. LoudnessFilterText gives the filter text for a plan and LoudnessNoteText the report line.
 * Targets are parsed and printed in tenths, and decisions per track are written to and read from
 * text separated by ';' and '|'.
 */
#include "FFUtilsLoudness.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace vidorra {

namespace {

// A number with ADecimals decimals, and a sign when ASigned.
std::string Fixed(int ADecimals, double AValue, bool ASigned = false) {
    char text[64];
    // %+ also signs positive values: 3 with one decimal and ASigned gives "+3.0".
    std::snprintf(text, sizeof text, ASigned ? "%+.*f" : "%.*f", ADecimals, AValue);
    return text;
}

// The highest true peak a gain may leave before a limiter is needed.
constexpr double PeakLimit = LoudnessCeiling - LoudnessPeakMargin;

}  // namespace

TLoudnessPlan PlanLoudness(const TLoudnessMeasure& AMeasure, double ATarget) {
    TLoudnessPlan plan;
    plan.Target = ATarget;
    // The predicted peak starts as the measured one; a silent track returns here with the plan's
    // default action and no gain.
    plan.ResultPeak = AMeasure.TruePeak;
    if (AMeasure.Silent()) return plan;
    // The gain in dB is the target minus the measured loudness: -30 LUFS toward -23 gives +7 dB.
    const double gain = ATarget - AMeasure.Integrated;
    const double highestPeak = AMeasure.TruePeak + AMeasure.PeakUncertainty;
    // The track is left alone only when the gain is within the tolerance and even the peak plus
    // its uncertainty stays at or under the ceiling.
    if (std::fabs(gain) <= LoudnessTolerance && highestPeak <= LoudnessCeiling) {
        plan.Action = TLoudnessAction::laUntouched;
        return plan;
    }
    plan.GainDb = gain;
    plan.ResultPeak = AMeasure.TruePeak + gain;
    // Three cases, tested against the limit below the ceiling: the worst-case peak still fits
    // after the gain, only the measured peak fits, or neither fits and a limiter is added.
    if (highestPeak + gain <= PeakLimit) {
        plan.Action = TLoudnessAction::laGain;
    } else if (AMeasure.TruePeak + gain <= PeakLimit) {
        // The peak's value is too coarse to tell: the result says.
        plan.Action = TLoudnessAction::laGain;
        plan.NeedsCheck = true;
    } else {
        plan.Action = TLoudnessAction::laLimited;
        // The limiter caps the predicted peak at LimitDb.
        plan.ResultPeak = std::min(plan.ResultPeak, plan.LimitDb);
        plan.NeedsCheck = true;
    }
    return plan;
}

TLoudnessPlan RefineLoudnessPlan(const TLoudnessPlan& APlan, const TLoudnessMeasure& AResult) {
    TLoudnessPlan plan = APlan;
    // A plan without NeedsCheck comes back unchanged, so a call after the last check does nothing.
    if (!plan.NeedsCheck) return plan;
    ++plan.Checks;
    plan.ResultPeak = AResult.TruePeak;
    plan.ResultLoudness = AResult.Integrated;
    plan.NeedsCheck = false;
    // A plain gain gets one check: a real peak above the limit turns it into a limited plan and
    // asks for another measurement, and otherwise the plan is final.
    if (plan.Action == TLoudnessAction::laGain) {
        if (AResult.TruePeak > PeakLimit) {
            plan.Action = TLoudnessAction::laLimited;
            plan.NeedsCheck = true;
        }
        return plan;
    }
    // A limited plan is refined at most LoudnessMaxChecks times in all, counting the check just
    // made.
    if (plan.Action != TLoudnessAction::laLimited || plan.Checks >= LoudnessMaxChecks) return plan;
    const double miss = plan.Target - AResult.Integrated;
    // Oversampled limiting still lets a little through after the return to the source's rate:
    // the level goes down by what came through.
    const double over = AResult.TruePeak - PeakLimit;
    // A result peak 0.3 dB above the limit lowers LimitDb by 0.3 dB; an overshoot of 0.05 dB or
    // less is accepted.
    if (over > 0.05) {
        plan.LimitDb -= over;
        plan.NeedsCheck = true;
    }
    // Below keeps the highest gain whose result was too quiet and Above the lowest gain whose
    // result was too loud, each with its measured loudness; APlan.GainDb is the gain that produced
    // AResult.
    if (std::fabs(miss) > LoudnessLimitedAim) {
        const std::pair<double, double> point{APlan.GainDb, AResult.Integrated};
        if (miss > 0 && (!plan.Below || point.first > plan.Below->first)) plan.Below = point;
        if (miss < 0 && (!plan.Above || point.first < plan.Above->first)) plan.Above = point;
        if (plan.Below && plan.Above && plan.Below->first < plan.Above->first) {
            const auto [lowGain, lowLoudness] = *plan.Below;
            const auto [highGain, highLoudness] = *plan.Above;
            double next = (lowGain + highGain) / 2;
            // When loudness does not rise across the bracket, the midpoint is kept.
            if (highLoudness > lowLoudness) {
                // Interpolates linearly inside the bracket: Below (4 dB, -25) and Above (8 dB,
                // -21) with a target of -23 give 6 dB, and the margin of 0.4 keeps the result
                // within 4.4..7.6.
                const double along = lowGain + (plan.Target - lowLoudness) * (highGain - lowGain) / (highLoudness - lowLoudness);
                // Kept off the ends, so that the bracket narrows from both sides.
                const double margin = (highGain - lowGain) / 10;
                next = std::clamp(along, lowGain + margin, highGain - margin);
            }
            plan.GainDb = next;
        } else {
            // Without a bracket, the gain moves by the miss times 1, 2, 4 or 8, and by 16 for
            // every later step, so a search from one side widens quickly.
            plan.GainDb += miss * static_cast<double>(1 << std::min(plan.StepsOneWay, 4));
            ++plan.StepsOneWay;
        }
        plan.NeedsCheck = true;
    }
    return plan;
}

std::string LoudnessFilterText(const TLoudnessPlan& APlan, int ASampleRate) {
    // A plan that keeps the sound needs no filter and gets empty text.
    if (APlan.KeepsSound()) return {};
    const std::string gain = "volume=" + Fixed(2, APlan.GainDb) + "dB";
    if (APlan.Action == TLoudnessAction::laGain) return gain;
    // An unknown rate counts as 48000. The limiter runs at four times a rate up to 48000 and at
    // twice a higher one: 44100 becomes 176400 and 96000 becomes 192000, and the last aresample
    // returns to the source rate.
    const int rate = ASampleRate > 0 ? ASampleRate : 48000;
    const int oversampled = rate * (rate > 48000 ? 2 : 4);
    // alimiter's own level and latency options: no automatic level, its look-ahead taken back out.
    const double limit = std::clamp(std::pow(10.0, APlan.LimitDb / 20.0), 0.0625, 1.0);
    return gain + ",aresample=" + std::to_string(oversampled) + ",alimiter=limit=" + Fixed(5, limit) +
           ":attack=1:release=100:level=0:latency=1,aresample=" + std::to_string(rate);
}

std::string LoudnessNoteText(const std::string& ATrack, const TLoudnessMeasure& AMeasured, const TLoudnessPlan& APlan) {
    std::string text = "Loudness: " + ATrack + ": ";
    if (AMeasured.Silent()) return text + "silent (no block above the gate), left untouched";
    text += "measured " + Fixed(1, AMeasured.Integrated) + " LUFS, range " + Fixed(1, AMeasured.Range) +
            " LU, true peak " + Fixed(1, AMeasured.TruePeak) + " dBTP; target " + LoudnessChoiceText(APlan.Target) +
            " LUFS; ";
    if (APlan.Action == TLoudnessAction::laUntouched)
        return text + "already within " + Fixed(1, LoudnessTolerance) + " LU, left untouched";
    // The gain is printed with its sign, as in "gain +7.0 dB"; the result loudness appears only
    // once a refinement has measured it.
    text += "gain " + Fixed(1, APlan.GainDb, true) + " dB";
    if (APlan.Action == TLoudnessAction::laLimited) text += " with a true-peak limiter";
    if (APlan.ResultLoudness) text += "; result " + Fixed(1, *APlan.ResultLoudness) + " LUFS";
    return text + ", true peak " + Fixed(1, APlan.ResultPeak) + " dBTP";
}

std::optional<double> ParseLoudnessChoice(const std::string& AText) {
    // "off" and "0" both mean a target of 0, which LoudnessChoiceText prints as "off".
    if (AText == "off" || AText == "0") return 0.0;
    // "-" then one or two digits, then at most one decimal: read by hand, whatever the locale.
    std::size_t at = 0;
    if (AText.empty() || AText[0] != '-') return std::nullopt;
    ++at;
    int tenths = 0;
    int digits = 0;
    // Up to three digits are read, so that a third is seen and rejected. "-23.5" gives 23, then
    // 230 + 5 = 235 tenths, so the target is -23.5; "-123" fails.
    while (at < AText.size() && std::isdigit(static_cast<unsigned char>(AText[at])) && digits < 3) {
        tenths = tenths * 10 + (AText[at++] - '0');
        ++digits;
    }
    if (digits == 0 || digits > 2) return std::nullopt;
    tenths *= 10;
    if (at < AText.size() && AText[at] == '.') {
        ++at;
        // The decimal must be the single last character, so "-23." and "-23.55" fail.
        if (at + 1 != AText.size() || !std::isdigit(static_cast<unsigned char>(AText[at]))) return std::nullopt;
        tenths += AText[at++] - '0';
    }
    if (at != AText.size()) return std::nullopt;
    const double target = -tenths / 10.0;
    // Targets outside LoudnessLowestTarget..LoudnessHighestTarget are refused.
    if (target < LoudnessLowestTarget || target > LoudnessHighestTarget) return std::nullopt;
    return target;
}

std::string LoudnessChoiceText(double ATarget) {
    // Rounds to tenths and shows the decimal only when it is nonzero: -23.0 gives "-23", -23.46
    // gives "-23.5", and anything rounding to 0 gives "off". ParseLoudnessChoice reads these back.
    const long tenths = std::lround(ATarget * 10);
    if (tenths == 0) return "off";
    const long whole = std::labs(tenths) / 10;
    const long tenth = std::labs(tenths) % 10;
    return std::string(tenths < 0 ? "-" : "") + std::to_string(whole) + (tenth ? "." + std::to_string(tenth) : "");
}

namespace {

// Tenths of a unit in the C locale ("-24.5"), and back.
std::string TenthsText(double AValue) {
    // Always one decimal; the sign is written apart from the whole part, so -0.3 gives "-0.3" and
    // not "0.3".
    const long tenths = std::lround(AValue * 10);
    return std::string(tenths < 0 ? "-" : "") + std::to_string(std::labs(tenths) / 10) + "." +
           std::to_string(std::labs(tenths) % 10);
}

std::vector<std::string> Split(const std::string& AText, char ASeparator) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = AText.find(ASeparator, from);
        // Every separator starts a new part: "" gives one empty part, and "a;;b" gives "a", "" and
        // "b".
        parts.push_back(AText.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return parts;
        from = at + 1;
    }
}

std::int64_t WholeNumber(const std::string& AText) {
    std::size_t used = 0;
    long long value = 0;
    try {
        value = std::stoll(AText, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // Failures of stoll (no digits, out of range) become used = 0; trailing characters also fail,
    // because the whole text must be read.
    if (AText.empty() || used != AText.size()) throw std::invalid_argument("not a whole number: \"" + AText + "\"");
    return value;
}

double TenthsNumber(const std::string& AText) {
    // Exactly one digit must follow a point, so "-24" and "-24.55" throw.
    const std::size_t point = AText.find('.');
    if (point == std::string::npos || point + 2 != AText.size() ||
        !std::isdigit(static_cast<unsigned char>(AText[point + 1])))
        throw std::invalid_argument("not a number with one decimal: \"" + AText + "\"");
    // The sign comes from the text because the whole part of "-0.5" reads as 0, giving 0 + -0.5 =
    // -0.5; "-24.5" gives -24 - 0.5.
    const bool negative = !AText.empty() && AText[0] == '-';
    const std::int64_t whole = WholeNumber(AText.substr(0, point));
    const double tenth = (AText[point + 1] - '0') / 10.0;
    return static_cast<double>(whole) + (negative ? -tenth : tenth);
}

std::string SpanText(std::int64_t AValue) {
    // NoSpan is written as "-", and SpanNumber reads it back from that.
    return AValue == TLoudnessDecision::NoSpan ? std::string("-") : std::to_string(AValue);
}
std::int64_t SpanNumber(const std::string& AText) { return AText == "-" ? TLoudnessDecision::NoSpan : WholeNumber(AText); }

}  // namespace

bool TLoudnessDecision::SameMeasure(const TLoudnessDecision& AOther) const {
    // Filter is not compared, and targets are compared in tenths, the precision that
    // LoudnessDecisionsText keeps.
    return File == AOther.File && Stream == AOther.Stream && Start == AOther.Start && Length == AOther.Length &&
           std::lround(Target * 10) == std::lround(AOther.Target * 10) && Lead == AOther.Lead;
}

std::string LoudnessDecisionsText(const std::vector<TLoudnessDecision>& ADecisions) {
    std::string text;
    for (const TLoudnessDecision& d : ADecisions) {
        if (!text.empty()) text += ";";
        // Each track gets seven fields: file, stream, start, length, target in tenths, lead and
        // filter, as in "0|1|-|-|-23.0|x|volume=7.00dB". Lead and filter go in unchanged, so they
        // read back only when they hold no ';' or '|'.
        text += std::to_string(d.File) + "|" + std::to_string(d.Stream) + "|" + SpanText(d.Start) + "|" +
                SpanText(d.Length) + "|" + TenthsText(d.Target) + "|" + d.Lead + "|" + d.Filter;
    }
    return text;
}

std::vector<TLoudnessDecision> ParseLoudnessDecisions(const std::string& AText) {
    std::vector<TLoudnessDecision> decisions;
    // Empty text means no decisions; otherwise Split would give one empty entry, and parsing it
    // would throw.
    if (AText.empty()) return decisions;
    for (const std::string& entry : Split(AText, ';')) {
        const std::vector<std::string> fields = Split(entry, '|');
        // Any bad field throws std::invalid_argument naming the entry, so no partly parsed list is
        // returned.
        if (fields.size() != 7) throw std::invalid_argument("a track's entry has 7 fields: \"" + entry + "\"");
        TLoudnessDecision d;
        d.File = static_cast<int>(WholeNumber(fields[0]));
        d.Stream = static_cast<int>(WholeNumber(fields[1]));
        d.Start = SpanNumber(fields[2]);
        d.Length = SpanNumber(fields[3]);
        d.Target = TenthsNumber(fields[4]);
        d.Lead = fields[5];
        d.Filter = fields[6];
        // File and stream indexes must be zero or more.
        if (d.File < 0 || d.Stream < 0) throw std::invalid_argument("a track's entry names no track: \"" + entry + "\"");
        decisions.push_back(std::move(d));
    }
    return decisions;
}

}  // namespace vidorra
