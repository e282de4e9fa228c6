// Even loudness (EBU R128): what a conversion does with one audio track once its loudness is
// measured. A pure decision, shared by the task engine, its tests and the benchmark.
//
// The track is measured with the filter library's ebur128 (integrated loudness, loudness range,
// true peak). Silence (no block above the gate) and a track already within 0.5 LU of the target
// (with its peaks under the ceiling) keep their sound. Otherwise the gain brings the track to the
// target; where the gain would push the true peak over the ceiling a limiter on oversampled sound
// holds it. A limiter lowers the loudness, so a limited track is measured again through its filter
// and the gain corrected (RefineLoudnessPlan) until it lands within 0.2 LU (the target bracketed
// between results, then approached along the line through them). A gain alone is
// measured again only when the measured peak is too coarse to say on which side of the ceiling
// it lands.
#pragma once

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vidorra {

inline constexpr double LoudnessSilence = -70.0;   // LUFS: ebur128's absolute gate
inline constexpr double LoudnessCeiling = -1.0;    // dBTP: the highest true peak a result may have
inline constexpr double LoudnessTolerance = 0.5;   // LU: a track this close to the target is left as it is
// dB kept under the ceiling for what a lossy encoder adds to the peaks.
inline constexpr double LoudnessPeakMargin = 0.5;
inline constexpr double LoudnessLimitedAim = 0.2;  // LU: a limited track is corrected until this close
inline constexpr int LoudnessMaxChecks = 8;        // measurements of a limited track's result at most

// What ebur128 says of a track.
struct TLoudnessMeasure {
    double Integrated = LoudnessSilence;  // LUFS; at or below LoudnessSilence nothing passed the gate
    double Range = 0;                     // LU
    double TruePeak = -144;               // dBTP
    double PeakUncertainty = 0;           // dB the true peak may lie above TruePeak (the value's rounding)

    bool Silent() const { return Integrated <= LoudnessSilence; }
};

enum class TLoudnessAction {
    laSilent,     // nothing to measure: the sound is kept
    laUntouched,  // already within the tolerance: the sound is kept
    laGain,       // a gain alone
    laLimited     // a gain and a true-peak limiter
};

struct TLoudnessPlan {
    TLoudnessAction Action = TLoudnessAction::laSilent;
    double Target = 0;                                     // LUFS
    double GainDb = 0;
    double LimitDb = LoudnessCeiling - LoudnessPeakMargin;  // the limiter's level (dBFS of oversampled sound)
    bool NeedsCheck = false;   // the result through LoudnessFilterText must be measured and refined
    int Checks = 0;            // results measured so far
    double ResultPeak = -144;  // dBTP: expected, or measured once checked
    std::optional<double> ResultLoudness;  // LUFS, once a result was measured
    // The limited results nearest the target on either side (gain, loudness): once the target
    // lies between two, the next gain follows the line through them (kept inside); before that
    // each step goes by the miss, doubled while the results stay on one side. Limiting makes the
    // loudness grow slower than the gain, and its gate can even make it fall for a while (loud
    // clicks over a soft body), so the target is bracketed rather than followed.
    std::optional<std::pair<double, double>> Below;
    std::optional<std::pair<double, double>> Above;
    int StepsOneWay = 0;

    bool KeepsSound() const { return Action == TLoudnessAction::laSilent || Action == TLoudnessAction::laUntouched; }
};

// The first decision from the track's measure.
TLoudnessPlan PlanLoudness(const TLoudnessMeasure& AMeasure, double ATarget);
// The next decision once the result of APlan's filter was measured (AResult).
TLoudnessPlan RefineLoudnessPlan(const TLoudnessPlan& APlan, const TLoudnessMeasure& AResult);

// The audio filter text for sound at ASampleRate ("" when the sound is kept): "volume=9.80dB", or
// the gain, four times oversampled sound (twice above 48 kHz) through alimiter, and back.
std::string LoudnessFilterText(const TLoudnessPlan& APlan, int ASampleRate);

// One line of the events log for a track: what was measured, the target, the gain applied (or
// why the sound was kept) and the resulting true peak.
std::string LoudnessNoteText(const std::string& ATrack, const TLoudnessMeasure& AMeasured, const TLoudnessPlan& APlan);

// The named targets a user chooses from (LUFS); 0 is off.
inline constexpr int LoudnessTargets[] = {-23, -16, -14};
// Any target in this range may be asked for, whole or in tenths (North American broadcast asks
// for -24 LUFS, many platforms -18).
inline constexpr double LoudnessLowestTarget = -40.0;
inline constexpr double LoudnessHighestTarget = -5.0;
// "off" or "0" (0), or a target from -40 to -5 LUFS written whole or with one decimal ("-24",
// "-18.5", "-23.0"); nothing for any other text.
std::optional<double> ParseLoudnessChoice(const std::string& AText);
// The target's text: "off", or the number whole when it is whole, else with its tenth ("-24.5");
// the decimal point is always ".".
std::string LoudnessChoiceText(double ATarget);

// A track's sound as a task measured it and decided its filter, to be handed to a later task of
// the same job (a further attempt of a sized job, a later run of the job): that task applies the
// filter without measuring again when the track, the stretch, the target and the conversion
// into the encoder's format are the same; otherwise it measures as usual.
struct TLoudnessDecision {
    int File = 0;                  // the input file's index in the task
    int Stream = -1;               // the stream's index in that file
    std::int64_t Start = NoSpan;   // microseconds: the stretch measured (NoSpan: from the start / to the end)
    std::int64_t Length = NoSpan;
    double Target = 0;             // LUFS
    std::string Lead;              // the conversion into the encoder's rate and layout measured through
    std::string Filter;            // what the track's output stream runs ("" keeps the sound)

    static constexpr std::int64_t NoSpan = INT64_MIN;
    // Whether it was made for the same track, stretch, target and lead (the filter aside).
    bool SameMeasure(const TLoudnessDecision& AOther) const;
    bool operator==(const TLoudnessDecision&) const = default;
};
// The decisions as one line of text for the task option "loudness_measured" (one entry per
// track, ";" between them; fields "|"-separated, numbers in the C locale).
std::string LoudnessDecisionsText(const std::vector<TLoudnessDecision>& ADecisions);
// The text form back; std::invalid_argument for text that is not such a line.
std::vector<TLoudnessDecision> ParseLoudnessDecisions(const std::string& AText);

}  // namespace vidorra
