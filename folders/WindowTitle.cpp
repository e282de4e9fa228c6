#include "WindowTitle.h"

namespace vidorra {

std::string MainWindowTitle(const TTitleState& AState) {
    std::string title = "Vidorra";
    // A run's progress first, as the window has always shown it.
    if (AState.RunPercent >= 0)
        title = std::to_string(AState.RunPercent) + "% - " + title;
    else if (AState.AddingTotal >= 0)
        title = "Adding " + std::to_string(AState.AddingDone) + " of " + std::to_string(AState.AddingTotal) + " - " + title;
    if (AState.Watching > 0)
        title += " - watching " + std::to_string(AState.Watching) + (AState.Watching == 1 ? " folder" : " folders");
    return title;
}

}  // namespace vidorra
