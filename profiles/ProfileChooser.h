// The profile chooser without its window: the rows of its two grids, the hover and delay rules
// that decide which profile's formats are listed, choosing a format for the jobs, and where the
// drop-up window goes on the screen. Tproform (ProForm.h) displays this and forwards to it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <string>
#include <vector>

#include "VideoFile.h"

namespace vidorra {

class TCatalogue;
class TErrorReporter;

inline constexpr int ChooserWidth = 500;
inline constexpr int DesignedChooserHeight = 470;
inline constexpr int ChooserDividerX = 147;
inline constexpr int ProfileColumnWidth = 146;
inline constexpr int FormatColumnWidth = 350;
inline constexpr int ProfileRowHeight = 27;
inline constexpr int FormatRowHeight = 57;
inline constexpr int ProfileChangeDelay = 500;  // milliseconds

// One row of the profile grid and one of the format grid. IconIndex is an index into the
// catalogue's ProfileIconList, or -1 when the catalogue has no icons at all.
struct TProfileRow {
    std::string Title;
    int IconIndex = -1;
};
struct TFormatRow {
    std::string Title;
    std::string Description;
    int IconIndex = -1;
};

// The profile grid matches a profile's icon id exactly (case counts), the format grid ignoring
// case (TCatalogue::FindProfileIcon); both fall back to entry 0.
int FindProfileIconExact(const TCatalogue& ACatalogue, const std::string& AIconID);
std::vector<TProfileRow> ProfileRows(const TCatalogue& ACatalogue);
// The formats of profile AProfileIndex; none for an index that names no profile.
std::vector<TFormatRow> FormatRows(const TCatalogue& ACatalogue, int AProfileIndex);

// The chooser's height on an opening: the catalogue's, or the designed height while the
// catalogue gives none (Profiles.dat missing or without a height).
int ChooserHeightFor(const TCatalogue& ACatalogue);

// Where the drop-up window goes: its left edge at the profile field's left edge and its bottom
// edge at the field's top edge (screen coordinates). When that would put part of it outside the
// screen's available area, it is moved just enough to lie inside (the rows must stay reachable).
QPoint ChooserPosition(const QRect& AProfileField, const QSize& AChooser, const QRect& AScreenArea);

// What a mouse rule asks of the 500 ms delay timer.
enum class TDelayTimer { Keep, Stop, Restart };

struct TChooserChange {
    TDelayTimer Timer = TDelayTimer::Keep;
    bool ProfilesRepaint = false;  // the highlighted profile changed
    bool FormatsRepaint = false;   // the hovered format changed
    bool FormatsListed = false;    // another profile's formats are listed now
};

// Which profile is listed, highlighted and pending, and which format is hovered. Set anew on
// every opening; every rule is a method taking the row under the mouse (-1 outside the rows).
class TChooserState {
public:
    // On show: the current profile listed and highlighted, the current format hovered.
    void Reset(const TCatalogue& ACatalogue);

    TChooserChange MouseOverProfiles(int ARow);
    TChooserChange DelayTick();
    // ADelayRunning: whether the delay timer is running (the window owns the timer).
    TChooserChange MouseOverFormats(int ARow, bool ADelayRunning);

    // The profile and format a click on the format grid chooses: the highlighted profile and the
    // hovered format when that pair exists; nothing otherwise (the click does nothing).
    struct TChoice {
        int Profile;
        int Format;
    };
    std::optional<TChoice> Clicked(const TCatalogue& ACatalogue) const;

    int ListedProfile() const { return FListed; }
    int HighlightedProfile() const { return FHighlighted; }
    int PendingProfile() const { return FPending; }
    int HoveredFormat() const { return FHovered; }

private:
    int FListed = 0;
    int FHighlighted = 0;
    int FPending = 0;
    int FHovered = -1;
};

// Chooses format AFormat of profile AProfile for the job at ACurrentJob (its Status becomes "-")
// or, with AApplyToAll, also for every other job; makes the pair the current and the recent one
// and shows it in the profile field (TCatalogue::ShowCurrentFormat). A failure is reported with
// its mark; values set before it stay. Failure or not, every job is estimated again.
void ChooseFormat(TCatalogue& ACatalogue, TJobList& AJobs, int ACurrentJob, int AProfile, int AFormat,
                  bool AApplyToAll, TErrorReporter& AReporter);

// The texts of the reports (numbers in decimal).
std::string ChoosingErrorMessage(const TCatalogue& ACatalogue);
std::string DrawCellErrorMessage(const TCatalogue& ACatalogue);

}  // namespace vidorra
