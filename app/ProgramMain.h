// Vidorra's program run, shared by the executable's entry and the tests that start the program as
// a process of its own: the application; the hand-over to a Vidorra that runs already for this
// user, if any; then the windows in their order (the saved job list comes back in the main
// window's start-up), the files of the command line, the main loop. SIGTERM and SIGHUP close it
// as File > Exit does (CloseSignals.h); at its end the folder of SDL copies goes.
#pragma once

#include <functional>

namespace vidorra {

class TApplicationWindows;

// Runs the program with its command line. AAfterStart, when given, is called once the windows are
// up and the command line's files were handed to them (tests script the program there).
int RunProgram(int AArgc, char** AArgv, const std::function<void(TApplicationWindows&)>& AAfterStart = {});

}  // namespace vidorra
