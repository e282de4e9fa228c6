#include "FFUtilsLoudness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vidorra {

namespace {

// A number with ADecimals decimals, and a sign when ASigned.
std::string Fixed(int ADecimals, double AValue, bool ASigned = false) {
    char text[64];
    std::snprintf(text, sizeof text, ASigned ? "%+.*f" : "%.*f", ADecimals, AValue);
    return text;
}

// The highest true peak a gain may leave before a limiter is needed.
constexpr double PeakLimit = LoudnessCeiling - LoudnessPeakMargin;

}  // namespace

TLoudnessPlan PlanLoudness(const TLoudnessMeasure& AMeasure, double ATarget) {
    TLoudnessPlan plan;
    plan.Target = ATarget;
    plan.ResultPeak = AMeasure.TruePeak;
    if (AMeasure.Silent()) return plan;
    const double gain = ATarget - AMeasure.Integrated;
    const double highestPeak = AMeasure.TruePeak + AMeasure.PeakUncertainty;
    if (std::fabs(gain) <= LoudnessTolerance && highestPeak <= LoudnessCeiling) {
        plan.Action = TLoudnessAction::laUntouched;
        return plan;
    }
    plan.GainDb = gain;
    plan.ResultPeak = AMeasure.TruePeak + gain;
    if (highestPeak + gain <= PeakLimit) {
        plan.Action = TLoudnessAction::laGain;
    } else if (AMeasure.TruePeak + gain <= PeakLimit) {
        // The peak's value is too coarse to tell: the result says.
        plan.Action = TLoudnessAction::laGain;
        plan.NeedsCheck = true;
    } else {
        plan.Action = TLoudnessAction::laLimited;
        plan.ResultPeak = std::min(plan.ResultPeak, plan.LimitDb);
        plan.NeedsCheck = true;
    }
    return plan;
}

TLoudnessPlan RefineLoudnessPlan(const TLoudnessPlan& APlan, const TLoudnessMeasure& AResult) {
    TLoudnessPlan plan = APlan;
    if (!plan.NeedsCheck) return plan;
    ++plan.Checks;
    plan.ResultPeak = AResult.TruePeak;
    plan.ResultLoudness = AResult.Integrated;
    plan.NeedsCheck = false;
    if (plan.Action == TLoudnessAction::laGain) {
        if (AResult.TruePeak > PeakLimit) {
            plan.Action = TLoudnessAction::laLimited;
            plan.NeedsCheck = true;
        }
        return plan;
    }
    if (plan.Action != TLoudnessAction::laLimited || plan.Checks >= LoudnessMaxChecks) return plan;
    const double miss = plan.Target - AResult.Integrated;
    // Oversampled limiting still lets a little through after the return to the source's rate:
    // the level goes down by what came through.
    const double over = AResult.TruePeak - PeakLimit;
    if (over > 0.05) {
        plan.LimitDb -= over;
        plan.NeedsCheck = true;
    }
    if (std::fabs(miss) > LoudnessLimitedAim) {
        const std::pair<double, double> point{APlan.GainDb, AResult.Integrated};
        if (miss > 0 && (!plan.Below || point.first > plan.Below->first)) plan.Below = point;
        if (miss < 0 && (!plan.Above || point.first < plan.Above->first)) plan.Above = point;
        if (plan.Below && plan.Above && plan.Below->first < plan.Above->first) {
            const auto [lowGain, lowLoudness] = *plan.Below;
            const auto [highGain, highLoudness] = *plan.Above;
            double next = (lowGain + highGain) / 2;
            if (highLoudness > lowLoudness) {
                const double along = lowGain + (plan.Target - lowLoudness) * (highGain - lowGain) / (highLoudness - lowLoudness);
                // Kept off the ends, so that the bracket narrows from both sides.
                const double margin = (highGain - lowGain) / 10;
                next = std::clamp(along, lowGain + margin, highGain - margin);
            }
            plan.GainDb = next;
        } else {
            plan.GainDb += miss * static_cast<double>(1 << std::min(plan.StepsOneWay, 4));
            ++plan.StepsOneWay;
        }
        plan.NeedsCheck = true;
    }
    return plan;
}

std::string LoudnessFilterText(const TLoudnessPlan& APlan, int ASampleRate) {
    if (APlan.KeepsSound()) return {};
    const std::string gain = "volume=" + Fixed(2, APlan.GainDb) + "dB";
    if (APlan.Action == TLoudnessAction::laGain) return gain;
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
            " LU, true peak " + Fixed(1, AMeasured.TruePeak) + " dBTP; target " + Fixed(0, APlan.Target) +
            " LUFS; ";
    if (APlan.Action == TLoudnessAction::laUntouched)
        return text + "already within " + Fixed(1, LoudnessTolerance) + " LU, left untouched";
    text += "gain " + Fixed(1, APlan.GainDb, true) + " dB";
    if (APlan.Action == TLoudnessAction::laLimited) text += " with a true-peak limiter";
    if (APlan.ResultLoudness) text += "; result " + Fixed(1, *APlan.ResultLoudness) + " LUFS";
    return text + ", true peak " + Fixed(1, APlan.ResultPeak) + " dBTP";
}

std::optional<int> ParseLoudnessChoice(const std::string& AText) {
    if (AText == "off" || AText == "0") return 0;
    for (const int target : LoudnessTargets)
        if (AText == std::to_string(target)) return target;
    return std::nullopt;
}

std::string LoudnessChoiceText(int ATarget) {
    return ATarget == 0 ? "off" : std::to_string(ATarget);
}

}  // namespace vidorra
