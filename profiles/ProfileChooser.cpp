/*
 * Computes the chooser's rows, height and screen position, and holds the hover-and-delay rules in
 * TChooserState. Each rule takes the row under the mouse and returns a TChooserChange that tells
 * the caller whether to restart or stop the delay timer, repaint a grid or refill the format rows.
 * Reset must run on each opening so the state starts from the catalogue's current pair. A click
 * goes through Clicked, and a returned pair goes to ChooseFormat, which writes it to the jobs and
 * the catalogue and estimates every job again.
 */
#include "ProfileChooser.h"

#include <algorithm>
#include <stdexcept>

#include "Catalogue.h"
#include "CodeLineMarks.h"
#include "ErrorReporter.h"

namespace vidorra {

int FindProfileIconExact(const TCatalogue& ACatalogue, const std::string& AIconID) {
    // An empty icon list yields -1 (no icon to draw); a non-empty list always yields a valid
    // index, an unmatched id falling back to entry 0.
    if (ACatalogue.ProfileIconList.empty()) return -1;
    for (std::size_t i = 0; i < ACatalogue.ProfileIconList.size(); ++i)
        if (ACatalogue.ProfileIconList[i].ID == AIconID) return static_cast<int>(i);
    return 0;
}

std::vector<TProfileRow> ProfileRows(const TCatalogue& ACatalogue) {
    std::vector<TProfileRow> rows;
    rows.reserve(ACatalogue.ProfileList.size());
    for (const TProfile& profile : ACatalogue.ProfileList)
        rows.push_back({profile.Title, FindProfileIconExact(ACatalogue, profile.Icon)});
    return rows;
}

std::vector<TFormatRow> FormatRows(const TCatalogue& ACatalogue, int AProfileIndex) {
    std::vector<TFormatRow> rows;
    // Negative or past-the-end indices, such as -1, give an empty list rather than an out-of-range
    // access.
    if (AProfileIndex < 0 || static_cast<std::size_t>(AProfileIndex) >= ACatalogue.ProfileList.size()) return rows;
    const bool hasIcons = !ACatalogue.ProfileIconList.empty();
    for (const TFormat& format : ACatalogue.ProfileList[static_cast<std::size_t>(AProfileIndex)].Formats)
        rows.push_back({format.Title, format.Description, hasIcons ? ACatalogue.FindProfileIcon(format.Icon) : -1});
    return rows;
}

int ChooserHeightFor(const TCatalogue& ACatalogue) {
    // A zero or negative catalogue height counts as none, so the window never opens with no
    // height.
    return ACatalogue.ChooserHeight > 0 ? ACatalogue.ChooserHeight : DesignedChooserHeight;
}

QPoint ChooserPosition(const QRect& AProfileField, const QSize& AChooser, const QRect& AScreenArea) {
    // Starts directly above the field: a field at (100, 300) and a 500x470 chooser give (100,
    // -170); in a 1920x1040 area at (0, 0) the clamps below keep x at 100 and lift y to 0.
    QPoint at(AProfileField.left(), AProfileField.top() - AChooser.height());
    if (AScreenArea.isValid()) {
        // Right and bottom first, so that a window larger than the screen keeps its top-left corner visible.
        at.setX(std::min(at.x(), AScreenArea.left() + AScreenArea.width() - AChooser.width()));
        at.setY(std::min(at.y(), AScreenArea.top() + AScreenArea.height() - AChooser.height()));
        at.setX(std::max(at.x(), AScreenArea.left()));
        at.setY(std::max(at.y(), AScreenArea.top()));
    }
    return at;
}

void TChooserState::Reset(const TCatalogue& ACatalogue) {
    // Listed, highlighted and pending all start on the current profile, and the current format is
    // hovered, so a click before any hover chooses the current pair.
    FListed = FHighlighted = FPending = ACatalogue.CurrentProfileIndex;
    FHovered = ACatalogue.CurrentFormatIndex;
}

TChooserChange TChooserState::MouseOverProfiles(int ARow) {
    TChooserChange change;
    // Leaving the rows stops the delay without touching the state, so the highlighted but unlisted
    // profile is not listed by a later tick.
    if (ARow < 0) {
        change.Timer = TDelayTimer::Stop;
        return change;
    }
    FPending = ARow;
    // Moves within the highlighted row return no change, so the delay counts from when the row was
    // first entered.
    if (ARow == FHighlighted) return change;  // a running delay keeps running
    FHighlighted = ARow;
    change.ProfilesRepaint = true;
    change.Timer = TDelayTimer::Restart;
    return change;
}

TChooserChange TChooserState::DelayTick() {
    TChooserChange change;
    // Listing the same profile again keeps the format grid's rows (and its scroll position).
    change.FormatsListed = FPending != FListed;
    FListed = FHighlighted = FPending;
    // Clearing the hovered format makes Clicked return nothing until MouseOverFormats sets a row
    // again.
    FHovered = -1;
    change.ProfilesRepaint = change.FormatsRepaint = true;
    return change;
}

TChooserChange TChooserState::MouseOverFormats(int ARow, bool ADelayRunning) {
    TChooserChange change;
    // The highlight returns to the listed profile: the one whose formats are under the mouse.
    // This holds also when the mouse left the profiles through the empty space below their rows
    // (which stops the delay): a click must choose from the formats the user sees.
    if (FHighlighted != FListed) {
        FHighlighted = FListed;
        change.ProfilesRepaint = true;
    }
    // Entering the formats cancels a pending listing, so the formats under the mouse stay the ones
    // shown.
    if (ADelayRunning) change.Timer = TDelayTimer::Stop;
    // Any negative row is normalised to -1, so -1 and -2 do not count as a change of hover.
    const int row = ARow < 0 ? -1 : ARow;
    if (row != FHovered) {
        FHovered = row;
        change.FormatsRepaint = true;
    }
    return change;
}

std::optional<TChooserState::TChoice> TChooserState::Clicked(const TCatalogue& ACatalogue) const {
    // Both indices must be set and name an existing format; for example, a hovered -1 after
    // DelayTick gives no choice.
    if (FHighlighted < 0 || FHovered < 0) return std::nullopt;
    if (!ACatalogue.Format(FHighlighted, FHovered)) return std::nullopt;
    return TChoice{FHighlighted, FHovered};
}

std::string ChoosingErrorMessage(const TCatalogue& ACatalogue) {
    return "Error on profile " + std::to_string(ACatalogue.CurrentProfileIndex) + ", format " +
           std::to_string(ACatalogue.RecentFormatIndex) + " choosing";
}

std::string DrawCellErrorMessage(const TCatalogue& ACatalogue) {
    return "Error Drawing Cell: profile " + std::to_string(ACatalogue.CurrentProfileIndex) + ", format " +
           std::to_string(ACatalogue.RecentFormatIndex);
}

void ChooseFormat(TCatalogue& ACatalogue, TJobList& AJobs, int ACurrentJob, int AProfile, int AFormat,
                  bool AApplyToAll, TErrorReporter& AReporter) {
    try {
        // An out-of-range current job throws before any write, so only the report and the
        // estimates follow.
        if (ACurrentJob < 0 || static_cast<std::size_t>(ACurrentJob) >= AJobs.size())
            throw std::out_of_range("The current job does not exist");
        TVideoFile& job = AJobs[static_cast<std::size_t>(ACurrentJob)];
        job.Status = "-";
        job.ProfileInd = AProfile;
        job.FormatInd = AFormat;
        ACatalogue.CurrentProfileIndex = AProfile;
        ACatalogue.CurrentFormatIndex = AFormat;
        ACatalogue.RecentProfileIndex = AProfile;
        ACatalogue.RecentFormatIndex = AFormat;
        ACatalogue.ShowCurrentFormat();
        // Apply to all also rewrites the current job, which is already set above, but leaves the
        // other jobs' Status unchanged.
        if (AApplyToAll) {
            for (TVideoFile& each : AJobs) {
                each.ProfileInd = AProfile;
                each.FormatInd = AFormat;
            }
        }
    } catch (...) {
        // The report's text reads the catalogue as it stands at the throw, including any indices
        // already written.
        AReporter.ReportError(ChoosingErrorMessage(ACatalogue), CLM_ProfileChoosing);
    }
    // Outside the try, so the estimates run after a failure too, for every job and not only the
    // changed ones.
    for (TVideoFile& job : AJobs) EstimateSize(job, ACatalogue);
}

}  // namespace vidorra
