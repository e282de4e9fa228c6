#include "BarDetection.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace vidorra {

namespace {

// A bar line's typical level is at most this far above black (dark grey bars of an analogue
// capture reach about 35 in limited range).
constexpr int DarkestBarAbove = 40;
// A sample this far above its line's typical level is picture (a logo, a bright line), not noise.
constexpr int OutlierAbove = 40;
// A chroma sample this far from no colour is picture too (a coloured logo, a line); the chroma
// noise of an analogue capture stays within it.
constexpr int ColourOutlier = 48;
// A bar has no colour: its chroma (outliers left out) averages within NeutralWithin of the middle
// over the whole line and within StretchNeutralWithin over every sixteenth of it (the noise of an
// analogue capture, averaged over a stretch, stays below that; a coloured area of the picture
// does not).
constexpr int NeutralWithin = 5;
constexpr int StretchNeutralWithin = 16;
// A bar has one level: its lines' typical levels stay within FlatWithin of its outermost lines'.
// A line beyond that ends the bar where the level steps (by StepAtLeast or more from the line
// before: a dark picture begins); where the level drifts away line by line (a vignette, a fade)
// the bar fades into the picture and the picture says nothing. The innermost RingingLines of a bar
// may be lighter (ringing of the picture's edge).
constexpr int FlatWithin = 6;
constexpr int StepAtLeast = 4;
constexpr int RingingLines = 2;
// The line after a bar differs from it (else the bar fades into the picture, which then says
// nothing): something stands out in it, its level lies beyond FlatWithin or its mean chroma more
// than ColourStep from no colour.
constexpr int ColourStep = 8;
// Pictures smaller than this say nothing.
constexpr int SmallestPicture = 16;
// Pictures agree when their bars differ by at most this on every side.
constexpr int AgreeWithin = 2;
// A bar is the same in every picture: each sixteenth of its lines keeps its mean luma from picture
// to picture within SameWithin and what its noise explains (GrainTimes its grain); picture that
// moves changes more.
constexpr int SameWithin = 16;
constexpr int GrainTimes = 2;

enum TSide { sdLeft, sdTop, sdRight, sdBottom };

// What one line of a picture (a row or a column segment) is.
enum class TLineKind : signed char {
    Picture,
    Bar,
    BarWithLogo,  // bar but for one small cluster of picture (a logo standing in the bar, or picture crossing it)
};

// What a line is and how it looks.
struct TLineLook {
    TLineKind Kind = TLineKind::Picture;
    int Level = 0;        // the typical (median) luma
    int Colour = 0;       // how far its mean chroma lies from no colour (0 for a bright line)
    bool Marked = false;  // something stands out in it: samples past noise, or a coloured stretch
};

// A line of a picture: Length samples from (X, Y), across or down.
struct TLine {
    int X = 0;
    int Y = 0;
    bool Down = false;
    int Length = 0;
};

// The median of ACount samples. Counted into four histograms in turn: a run of equal samples (a
// bar) does not wait on one counter.
int Median(const std::uint8_t* ASamples, int ACount) {
    std::array<std::array<int, 256>, 4> histograms{};
    int i = 0;
    for (; i + 4 <= ACount; i += 4)
        for (std::size_t k = 0; k < 4; ++k) ++histograms[k][ASamples[static_cast<std::size_t>(i) + k]];
    for (; i < ACount; ++i) ++histograms[0][ASamples[i]];
    int median = 0;
    for (int seen = 0; median < 255; ++median) {
        const std::size_t v = static_cast<std::size_t>(median);
        seen += histograms[0][v] + histograms[1][v] + histograms[2][v] + histograms[3][v];
        if (seen * 2 >= ACount) break;
    }
    return median;
}

// Decides what one line is. A bar line is dark (its typical level near black), has no colour, and
// but for one cluster within a fifth of its length at most one sample in a hundred stands out of it
// (noise, ringing), in level or in colour.
class TLineTest {
public:
    explicit TLineTest(const TSampledPicture& APicture) : FPicture(APicture) {}

    TLineLook Look(const TLine& ALine) {
        if (ALine.Length <= 0) return {TLineKind::Bar, FPicture.Black};
        GatherLuma(ALine);
        TLineLook look;
        look.Level = Median(FLuma.data(), ALine.Length);
        look.Kind = Classify(ALine, look);
        return look;
    }

private:
    // The kind of a line whose Level is known; fills in its Colour and Marked as far as it looks.
    TLineKind Classify(const TLine& ALine, TLineLook& ALook) {
        const int n = ALine.Length;
        const int median = ALook.Level;
        if (median > FPicture.Black + DarkestBarAbove) return TLineKind::Picture;
        const bool colour = FPicture.HasColour();
        if (colour) GatherChroma(ALine);

        // Outliers in level or colour; the colour of the rest.
        const int outlier = median + OutlierAbove;
        int total = 0;
        for (int i = 0; i < n; ++i) {
            const std::size_t k = At(i);
            const bool out = FLuma[k] > outlier || (colour && (std::abs(FCb[k] - NeutralChroma) > ColourOutlier ||
                                                               std::abs(FCr[k] - NeutralChroma) > ColourOutlier));
            FOutlier[k] = out ? 1 : 0;
            total += out ? 1 : 0;
        }
        const int allowance = n / 100 + 1;
        ALook.Marked = total > allowance;
        if (colour) {
            const TChroma chroma = ChromaOf(n);
            ALook.Colour = chroma.Colour;
            ALook.Marked = ALook.Marked || chroma.StretchColoured;
            if (chroma.StretchColoured || !chroma.Neutral) return TLineKind::Picture;
        }

        if (total <= allowance) return TLineKind::Bar;
        const int window = std::max(1, n / 5);
        if (total - std::min(total, window) > allowance) return TLineKind::Picture;
        // The densest window of outliers: everything outside it must be noise.
        int inWindow = 0, densest = 0;
        for (int i = 0; i < n; ++i) {
            inWindow += FOutlier[At(i)];
            if (i >= window) inWindow -= FOutlier[At(i - window)];
            densest = std::max(densest, inWindow);
        }
        return total - densest <= allowance ? TLineKind::BarWithLogo : TLineKind::Picture;
    }

    static std::size_t At(int AIndex) { return static_cast<std::size_t>(AIndex); }

    // The line's luma samples.
    void GatherLuma(const TLine& ALine) {
        const std::size_t n = At(ALine.Length);
        FLuma.resize(n);
        FOutlier.resize(n);
        const TSamplePlane& luma = FPicture.Luma;
        const std::uint8_t* p = luma.Data + std::ptrdiff_t{ALine.Y} * luma.Stride + ALine.X;
        if (ALine.Down)
            for (std::size_t i = 0; i < n; ++i, p += luma.Stride) FLuma[i] = *p;
        else
            std::copy_n(p, n, FLuma.begin());
    }

    // Each luma position's chroma: a chroma sample serves the luma samples it covers.
    void GatherChroma(const TLine& ALine) {
        const std::size_t n = At(ALine.Length);
        FCb.resize(n);
        FCr.resize(n);
        const int sx = FPicture.ChromaShiftX, sy = FPicture.ChromaShiftY;
        const auto gather = [&](const TSamplePlane& APlane, std::vector<std::uint8_t>& AOut) {
            if (ALine.Down) {
                const std::uint8_t* column = APlane.Data + (ALine.X >> sx);
                for (std::size_t i = 0; i < n; ++i)
                    AOut[i] = column[std::ptrdiff_t{(ALine.Y + static_cast<int>(i)) >> sy} * APlane.Stride];
            } else {
                const std::uint8_t* row = APlane.Data + std::ptrdiff_t{ALine.Y >> sy} * APlane.Stride;
                for (std::size_t i = 0; i < n; ++i) AOut[i] = row[(ALine.X + static_cast<int>(i)) >> sx];
            }
        };
        gather(FPicture.Cb, FCb);
        gather(FPicture.Cr, FCr);
    }

    // The colour of the samples that are not outliers: whether their chroma sits at the middle
    // over the whole line (Neutral, Colour the larger mean distance from it) and whether a
    // sixteenth of the line is coloured.
    struct TChroma {
        bool Neutral = true;
        int Colour = 0;
        bool StretchColoured = false;
    };
    TChroma ChromaOf(int ALength) const {
        TChroma chroma;
        long sumCb = 0, sumCr = 0, count = 0;
        for (int stretch = 0; stretch < LineStretches; ++stretch) {
            const int first = stretch * ALength / LineStretches, last = (stretch + 1) * ALength / LineStretches;
            long cb = 0, cr = 0, kept = 0;
            for (int i = first; i < last; ++i) {
                if (FOutlier[At(i)]) continue;
                cb += FCb[At(i)] - NeutralChroma;
                cr += FCr[At(i)] - NeutralChroma;
                ++kept;
            }
            if (kept > 0 && (std::abs(cb) > StretchNeutralWithin * kept || std::abs(cr) > StretchNeutralWithin * kept))
                chroma.StretchColoured = true;
            sumCb += cb;
            sumCr += cr;
            count += kept;
        }
        if (count > 0) {
            chroma.Neutral = std::abs(sumCb) <= NeutralWithin * count && std::abs(sumCr) <= NeutralWithin * count;
            chroma.Colour = static_cast<int>(std::max(std::abs(sumCb), std::abs(sumCr)) / count);
        }
        return chroma;
    }

    const TSampledPicture& FPicture;
    std::vector<std::uint8_t> FLuma, FCb, FCr;
    std::vector<unsigned char> FOutlier;
};

// How many lines from an edge are bar, looking at most ALimit lines in. A run of up to AGap lines
// that are not bar is passed over when AGap bar lines follow it (a thin bright line at the edge or
// inside the bar), so the bar ends where the picture begins for good. Content that stands out in
// the bar's innermost lines runs on from the picture (a strip, a line or a box crossing a dark
// edge of the picture): it is picture, not a logo standing in the bar, and the bar ends where it
// begins. The bar keeps one level (see FlatWithin). A bar that reaches ALimit, or fades into the
// picture, is answered as ALimit: the picture says nothing.
template <class TLookAt>
int BarDepth(TLookAt ALookAt, int ALimit, int AGap) {
    std::vector<TLineLook> looks(static_cast<std::size_t>(ALimit));
    std::vector<bool> known(static_cast<std::size_t>(ALimit), false);
    auto look = [&](int ALine) -> const TLineLook& {
        const std::size_t i = static_cast<std::size_t>(ALine);
        if (!known[i]) {
            looks[i] = ALookAt(ALine);
            known[i] = true;
        }
        return looks[i];
    };
    auto bar = [&](int ALine) { return look(ALine).Kind != TLineKind::Picture; };
    int depth = 0;
    for (int line = 0; line < ALimit;) {
        if (bar(line)) {
            depth = ++line;
            continue;
        }
        int resume = -1;
        for (int next = line + 1; resume < 0 && next <= line + AGap && next + AGap <= ALimit; ++next) {
            bool run = true;
            for (int k = next; run && k < next + AGap; ++k) run = bar(k);
            if (run) resume = next;
        }
        if (resume < 0) break;
        line = resume;
    }
    if (depth >= ALimit) return depth;
    while (depth > 0 && look(depth - 1).Kind != TLineKind::Bar) --depth;

    // One level: the outermost bar lines' (the median of up to three), passed-over lines left out.
    std::vector<int> outer;
    for (int i = 0; i < depth && outer.size() < 3; ++i)
        if (bar(i)) outer.push_back(look(i).Level);
    if (outer.empty()) return depth;
    std::sort(outer.begin(), outer.end());
    const int level = outer[outer.size() / 2];
    int previous = level;
    for (int i = 0; i < depth - RingingLines; ++i) {
        if (!bar(i)) continue;
        const int here = look(i).Level;
        if (std::abs(here - level) > FlatWithin) return std::abs(here - previous) >= StepAtLeast ? i : ALimit;
        previous = here;
    }
    // The line after the bar differs from it: something stands out in it, its level steps or it
    // has colour. One much like the bar is the picture's own dark edge fading out.
    if (depth > 0) {
        const TLineLook& after = look(depth);
        if (!after.Marked && std::abs(after.Level - level) <= FlatWithin && after.Colour <= ColourStep) return ALimit;
    }
    return depth;
}

// The mean luma of each sixteenth of a whole row or column.
TLineProfile LineProfile(const TSamplePlane& ALuma, const TLine& ALine) {
    TLineProfile profile;
    const std::ptrdiff_t step = ALine.Down ? ALuma.Stride : 1;
    const std::uint8_t* line = ALuma.Data + std::ptrdiff_t{ALine.Y} * ALuma.Stride + ALine.X;
    for (int stretch = 0; stretch < LineStretches; ++stretch) {
        const int first = stretch * ALine.Length / LineStretches, last = (stretch + 1) * ALine.Length / LineStretches;
        int sum = 0;
        for (int i = first; i < last; ++i) sum += line[i * step];
        profile.Levels[static_cast<std::size_t>(stretch)] =
            static_cast<std::uint8_t>(last > first ? sum / (last - first) : 0);
    }
    int steps = 0;
    for (int i = 1; i < ALine.Length; ++i) steps += std::abs(line[i * step] - line[(i - 1) * step]);
    profile.Grain = ALine.Length > 1 ? steps / (ALine.Length - 1) : 0;
    return profile;
}

// Whether line ALine from edge ASide is the same in every one of APictures (all of which have it).
bool SameInEvery(const std::vector<const TFrameBars*>& APictures, int ASide, int ALine) {
    const auto lineOf = [&](const TFrameBars* APicture) -> const TLineProfile& {
        return APicture->Lines[static_cast<std::size_t>(ASide)][static_cast<std::size_t>(ALine)];
    };
    int grain = 0;
    for (const TFrameBars* p : APictures) grain = std::max(grain, lineOf(p).Grain);
    const int within = SameWithin + GrainTimes * grain;
    for (std::size_t stretch = 0; stretch < static_cast<std::size_t>(LineStretches); ++stretch) {
        int low = 255, high = 0;
        for (const TFrameBars* p : APictures) {
            const int level = lineOf(p).Levels[stretch];
            low = std::min(low, level);
            high = std::max(high, level);
        }
        if (high - low > within) return false;
    }
    return true;
}

int& SideOf(TCropMargins& AMargins, int ASide) {
    switch (ASide) {
        case sdLeft: return AMargins.Left;
        case sdTop: return AMargins.Top;
        case sdRight: return AMargins.Right;
        default: return AMargins.Bottom;
    }
}

bool Near(const TCropMargins& A, const TCropMargins& B) {
    return std::abs(A.Left - B.Left) <= AgreeWithin && std::abs(A.Top - B.Top) <= AgreeWithin &&
           std::abs(A.Right - B.Right) <= AgreeWithin && std::abs(A.Bottom - B.Bottom) <= AgreeWithin;
}

TCropMargins SideMinimum(const TCropMargins& A, const TCropMargins& B) {
    return {std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
}

std::string Pictures(int ACount) { return std::to_string(ACount) + (ACount == 1 ? " picture" : " pictures"); }

}  // namespace

TFrameBars FindPictureBars(const TSampledPicture& APicture) {
    const TSamplePlane& luma = APicture.Luma;
    const int w = luma.Width, h = luma.Height;
    if (!luma.Data || w < SmallestPicture || h < SmallestPicture) return {};
    TLineTest test(APicture);
    // Looking a third in plus one line: a bar that reaches that far makes the picture say nothing.
    const int rowLimit = h / 3 + 1, columnLimit = w / 3 + 1;
    const int rowGap = std::max(3, h / 100), columnGap = std::max(3, w / 100);
    const auto classify = [&](const TLine& ALine) { return test.Look(ALine); };

    TFrameBars found;
    TCropMargins& bars = found.Bars;
    // Rows across the columns that are not bar, then columns down the rows that are not bar; twice,
    // so that side bars do not hide a picture's dark top and bottom lines and the other way round.
    // The second pass looks again only where the first changed the span.
    for (int pass = 0; pass < 2; ++pass) {
        const TCropMargins before = bars;
        if (pass == 0 || bars.Left != 0 || bars.Right != 0) {
            const int x0 = bars.Left, x1 = w - bars.Right;
            bars.Top = BarDepth([&](int i) { return classify({x0, i, false, x1 - x0}); }, rowLimit, rowGap);
            bars.Bottom = BarDepth([&](int i) { return classify({x0, h - 1 - i, false, x1 - x0}); }, rowLimit, rowGap);
            if (bars.Top >= rowLimit || bars.Bottom >= rowLimit) return found;
        }
        if (pass == 0 || bars.Top != before.Top || bars.Bottom != before.Bottom) {
            const int y0 = bars.Top, y1 = h - bars.Bottom;
            bars.Left = BarDepth([&](int i) { return classify({i, y0, true, y1 - y0}); }, columnLimit, columnGap);
            bars.Right = BarDepth([&](int i) { return classify({w - 1 - i, y0, true, y1 - y0}); }, columnLimit, columnGap);
            if (bars.Left >= columnLimit || bars.Right >= columnLimit) return found;
        }
    }
    found.Informative = true;
    // The bar's lines whole, for the comparison between pictures.
    for (int side = sdLeft; side <= sdBottom; ++side) {
        std::vector<TLineProfile>& lines = found.Lines[static_cast<std::size_t>(side)];
        for (int i = 0; i < SideOf(bars, side); ++i) {
            switch (side) {
                case sdLeft: lines.push_back(LineProfile(luma, {i, 0, true, h})); break;
                case sdTop: lines.push_back(LineProfile(luma, {0, i, false, w})); break;
                case sdRight: lines.push_back(LineProfile(luma, {w - 1 - i, 0, true, h})); break;
                default: lines.push_back(LineProfile(luma, {0, h - 1 - i, false, w})); break;
            }
        }
    }
    return found;
}

TBarsVerdict CombineBars(const std::vector<TFrameBars>& APictures) {
    TBarsVerdict verdict;
    std::vector<TCropMargins> told;
    for (const TFrameBars& p : APictures)
        if (p.Informative) told.push_back(p.Bars);
    verdict.Informative = static_cast<int>(told.size());
    if (told.empty()) return verdict;

    verdict.Margins = told.front();
    for (const TCropMargins& bars : told) verdict.Margins = SideMinimum(verdict.Margins, bars);
    std::vector<TCropMargins> others;
    for (const TCropMargins& bars : told) {
        if (Near(bars, verdict.Margins)) ++verdict.Agreeing;
        else others.push_back(bars);
    }
    // The largest group among the others that shares its bars.
    for (const TCropMargins& candidate : others) {
        int count = 0;
        TCropMargins shared = candidate;
        for (const TCropMargins& bars : others) {
            if (!Near(bars, candidate)) continue;
            ++count;
            shared = SideMinimum(shared, bars);
        }
        if (count > verdict.OtherCount) {
            verdict.OtherCount = count;
            verdict.OtherBars = shared;
        }
    }
    verdict.Changes = verdict.OtherCount >= 2 && verdict.OtherCount * 4 >= verdict.Informative;
    if (!verdict.Changes) {
        verdict.OtherCount = 0;
        verdict.OtherBars = {};
    }

    // A bar is the same in every picture: each side keeps only the lines from its edge in that are
    // (pictures handed without their lines are not compared).
    for (int side = sdLeft; side <= sdBottom; ++side) {
        int& margin = SideOf(verdict.Margins, side);
        std::vector<const TFrameBars*> compared;
        for (const TFrameBars& p : APictures)
            if (p.Informative && static_cast<int>(p.Lines[static_cast<std::size_t>(side)].size()) >= margin)
                compared.push_back(&p);
        if (compared.size() < 2) continue;
        int same = 0;
        while (same < margin && SameInEvery(compared, side, same)) ++same;
        if (same < margin) {
            margin = same;
            verdict.EdgesChange = true;
        }
    }
    return verdict;
}

TCropMargins UprightMargins(const TCropMargins& AStored, const TPictureOrientation& AOrientation) {
    TCropMargins m = AStored;
    // A quarter turn clockwise: what was at the bottom comes to the left, the left to the top.
    for (int turn = 0; turn < AOrientation.Rotation / 90; ++turn) m = {m.Bottom, m.Left, m.Top, m.Right};
    if (AOrientation.Mirrored) std::swap(m.Left, m.Right);
    return m;
}

TCropMargins AlignedMargins(const TCropMargins& AMargins, int AWidth, int AHeight, int AShiftX, int AShiftY) {
    TCropMargins m = AMargins;
    if (m == TCropMargins{}) return m;  // no crop at all: nothing to align
    const int across = 1 << AShiftX, down = 1 << AShiftY;
    m.Left -= m.Left % across;
    m.Top -= m.Top % down;
    if (const int rest = (AWidth - m.Left - m.Right) % across; rest > 0 && m.Right >= rest) m.Right -= rest;
    if (const int rest = (AHeight - m.Top - m.Bottom) % down; rest > 0 && m.Bottom >= rest) m.Bottom -= rest;
    return m;
}

std::vector<std::int64_t> BarSampleTimes(std::int64_t ADuration, int ACount) {
    std::vector<std::int64_t> times;
    if (ADuration <= 0 || ACount <= 0) return times;
    const double first = 0.02 * static_cast<double>(ADuration), span = 0.96 * static_cast<double>(ADuration);
    for (int i = 0; i < ACount; ++i) times.push_back(static_cast<std::int64_t>(first + span * (i + 0.5) / ACount));
    return times;
}

TBarDetection DetectBars(const std::string& AFileName, const std::atomic<bool>* ACancel) {
    TBarDetection result;
    const std::string cancelled = "The search for black bars was cancelled.";
    TPictureSampler sampler(ACancel);
    if (!sampler.Open(AFileName)) {
        result.Error = ACancel && ACancel->load() ? cancelled : sampler.LastErrMsg();
        return result;
    }
    std::vector<TFrameBars> pictures;
    const auto look = [&](const TSampledPicture& APicture, std::int64_t) {
        pictures.push_back(FindPictureBars(APicture));
    };
    if (const std::int64_t duration = sampler.Duration(); duration > 0)
        sampler.Sample(BarSampleTimes(duration, BarSampleCount), look);
    else
        sampler.SampleFromStart(BarSampleCount, look);
    if (ACancel && ACancel->load()) {
        result.Error = cancelled;
        return result;
    }
    if (pictures.empty()) {
        result.Error = AFileName + ": no picture could be decoded";
        return result;
    }

    const TPictureOrientation orientation = sampler.Orientation();
    const TBarsVerdict verdict = CombineBars(pictures);
    result.Width = orientation.SwapsSides() ? sampler.Height() : sampler.Width();
    result.Height = orientation.SwapsSides() ? sampler.Width() : sampler.Height();
    const int shiftX = orientation.SwapsSides() ? sampler.ChromaShiftY() : sampler.ChromaShiftX();
    const int shiftY = orientation.SwapsSides() ? sampler.ChromaShiftX() : sampler.ChromaShiftY();
    result.Margins = AlignedMargins(UprightMargins(verdict.Margins, orientation), result.Width, result.Height, shiftX, shiftY);
    result.Sampled = static_cast<int>(pictures.size());
    result.Informative = verdict.Informative;
    result.Agreeing = verdict.Agreeing;
    result.Changes = verdict.Changes;
    result.EdgesChange = verdict.EdgesChange;
    result.OtherBars = UprightMargins(verdict.OtherBars, orientation);
    result.OtherCount = verdict.OtherCount;
    result.Found = true;
    return result;
}

std::string MarginsText(const TCropMargins& AMargins) {
    return std::to_string(AMargins.Left) + ":" + std::to_string(AMargins.Top) + ":" + std::to_string(AMargins.Right) +
           ":" + std::to_string(AMargins.Bottom);
}

std::string AgreementText(const TBarDetection& ADetection) {
    if (ADetection.Informative == 0)
        return "none of the " + Pictures(ADetection.Sampled) + " showed enough to tell: nothing is cut";
    std::string text = std::to_string(ADetection.Agreeing) + " of " + Pictures(ADetection.Sampled) + " agree";
    if (const int silent = ADetection.Sampled - ADetection.Informative; silent > 0)
        text += "; " + std::to_string(silent) + (silent == 1 ? " was" : " were") + " too dark or too empty to tell";
    if (ADetection.EdgesChange) text += "; lines at the edges change from picture to picture, so they are kept";
    if (ADetection.Changes)
        text += "; the bars change inside the file (" + Pictures(ADetection.OtherCount) + " show " +
                MarginsText(ADetection.OtherBars) + "), so only the bars of every part are cut";
    return text;
}

}  // namespace vidorra
