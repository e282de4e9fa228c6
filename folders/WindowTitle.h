// The main window's title, which tells what goes on besides the window's own content: a run's
// percentage ("42% - Vidorra"), folders being added ("Adding 120 of 10000 - Vidorra") and
// watching ("Vidorra - watching 2 folders").
#pragma once

#include <string>

namespace vidorra {

struct TTitleState {
    int RunPercent = -1;   // -1: no run
    int AddingDone = 0;    // files of added folders probed ...
    int AddingTotal = -1;  // ... of those found; -1: no folder being added
    int Watching = 0;      // watch folders at work
};

std::string MainWindowTitle(const TTitleState& AState);

}  // namespace vidorra
