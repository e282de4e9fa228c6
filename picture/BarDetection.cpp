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
// Pictures smaller than this say nothing.
constexpr int SmallestPicture = 16;
// Pictures agree when their bars differ by at most this on every side.
constexpr int AgreeWithin = 2;

// Decides whether one line of samples (a row or a column segment) belongs to a bar: its typical
// level is dark and, but for one cluster within a fifth of its length (a logo standing in the bar),
// at most one sample in a hundred stands out of it (noise, ringing).
class TLineTest {
public:
    explicit TLineTest(int ABlack) : FBlack(ABlack) {}

    bool IsBar(const std::uint8_t* AFirst, std::ptrdiff_t AStep, int ALength) {
        if (ALength <= 0) return true;
        FHistogram.fill(0);
        const std::uint8_t* p = AFirst;
        for (int i = 0; i < ALength; ++i, p += AStep) ++FHistogram[*p];
        int median = 0;
        for (int seen = 0; median < 255 && (seen += FHistogram[static_cast<std::size_t>(median)]) * 2 < ALength;)
            ++median;
        if (median > FBlack + DarkestBarAbove) return false;

        const int outlier = median + OutlierAbove;
        int total = 0;
        for (int v = outlier + 1; v < 256; ++v) total += FHistogram[static_cast<std::size_t>(v)];
        const int allowance = ALength / 100 + 1;
        if (total <= allowance) return true;
        const int window = std::max(1, ALength / 5);
        if (total - std::min(total, window) > allowance) return false;
        // The densest window of outliers: everything outside it must be noise.
        FPrefix.assign(static_cast<std::size_t>(ALength) + 1, 0);
        p = AFirst;
        for (int i = 0; i < ALength; ++i, p += AStep)
            FPrefix[static_cast<std::size_t>(i) + 1] = FPrefix[static_cast<std::size_t>(i)] + (*p > outlier ? 1 : 0);
        int densest = 0;
        for (int i = 0; i + window <= ALength; ++i)
            densest = std::max(densest, FPrefix[static_cast<std::size_t>(i + window)] - FPrefix[static_cast<std::size_t>(i)]);
        return total - densest <= allowance;
    }

private:
    int FBlack;
    std::array<int, 256> FHistogram{};
    std::vector<int> FPrefix;
};

// How many lines from an edge are bar, looking at most ALimit lines in. A run of up to AGap lines
// that are not bar is passed over when AGap bar lines follow it (a thin bright line at the edge or
// inside the bar), so the bar ends where the picture begins for good.
template <class TIsBar>
int BarDepth(TIsBar AIsBar, int ALimit, int AGap) {
    std::vector<signed char> known(static_cast<std::size_t>(ALimit), -1);
    auto bar = [&](int ALine) {
        signed char& k = known[static_cast<std::size_t>(ALine)];
        if (k < 0) k = AIsBar(ALine) ? 1 : 0;
        return k == 1;
    };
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
    return depth;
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

TFrameBars FindPictureBars(const TLumaPlane& APlane) {
    const int w = APlane.Width, h = APlane.Height;
    if (!APlane.Data || w < SmallestPicture || h < SmallestPicture) return {};
    TLineTest test(APlane.Black);
    const std::uint8_t* data = APlane.Data;
    const std::ptrdiff_t stride = APlane.Stride;
    // Looking a third in plus one line: a bar that reaches that far makes the picture say nothing.
    const int rowLimit = h / 3 + 1, columnLimit = w / 3 + 1;
    const int rowGap = std::max(3, h / 100), columnGap = std::max(3, w / 100);

    TCropMargins bars;
    // Rows across the columns that are not bar, then columns down the rows that are not bar; twice,
    // so that side bars do not hide a picture's dark top and bottom lines and the other way round.
    for (int pass = 0; pass < 2; ++pass) {
        const int x0 = bars.Left, x1 = w - bars.Right;
        bars.Top = BarDepth([&](int i) { return test.IsBar(data + i * stride + x0, 1, x1 - x0); }, rowLimit, rowGap);
        bars.Bottom =
            BarDepth([&](int i) { return test.IsBar(data + (h - 1 - i) * stride + x0, 1, x1 - x0); }, rowLimit, rowGap);
        if (bars.Top >= rowLimit || bars.Bottom >= rowLimit) return {bars, false};
        const int y0 = bars.Top, y1 = h - bars.Bottom;
        bars.Left = BarDepth([&](int i) { return test.IsBar(data + y0 * stride + i, stride, y1 - y0); }, columnLimit,
                             columnGap);
        bars.Right = BarDepth([&](int i) { return test.IsBar(data + y0 * stride + (w - 1 - i), stride, y1 - y0); },
                              columnLimit, columnGap);
        if (bars.Left >= columnLimit || bars.Right >= columnLimit) return {bars, false};
    }
    return {bars, true};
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
    TLumaSampler sampler(ACancel);
    if (!sampler.Open(AFileName)) {
        result.Error = ACancel && ACancel->load() ? cancelled : sampler.LastErrMsg();
        return result;
    }
    std::vector<TFrameBars> pictures;
    const auto look = [&](const TLumaPlane& APlane, std::int64_t) { pictures.push_back(FindPictureBars(APlane)); };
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
    if (ADetection.Changes)
        text += "; the bars change inside the file (" + Pictures(ADetection.OtherCount) + " show " +
                MarginsText(ADetection.OtherBars) + "), so only the bars of every part are cut";
    return text;
}

}  // namespace vidorra
