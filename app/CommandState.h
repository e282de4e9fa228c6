// Which of the main window's commands are enabled: everything that acts on a job waits until files
// were added (PrepareAfterAdd); Clear All takes the buttons and the grid's menu back, while the main
// menu's items keep their state (each does nothing on an empty list).
#pragma once

namespace vidorra {

struct TCommandState {
    bool TrimButton = true;  // enabled at start, but does nothing on an empty list
    bool CropButton = true;
    bool AdvancedButton = false;
    bool SnapshotItem = false;
    // "File Information", "Start Conversion" and the Edit menu's items.
    bool MainMenuJobItems = false;
    // Remove, Clear All, Rename, Move Up, Move Down, Edit Video..., Trim Video..., File Information.
    bool ContextJobItems = false;

    void AfterPrepare() { TrimButton = CropButton = AdvancedButton = SnapshotItem = MainMenuJobItems = ContextJobItems = true; }
    void AfterClearAll() { TrimButton = CropButton = AdvancedButton = ContextJobItems = false; }

    bool operator==(const TCommandState&) const = default;
};

// While the jobs of the saved list are checked at start-up: every command that works on a job
// waits (off), Convert too; adding files goes on.
inline TCommandState WhileJobsAreChecked() {
    TCommandState off;
    off.TrimButton = off.CropButton = false;
    return off;
}

}  // namespace vidorra
