// Vidorra's program entry (the run itself is ProgramMain.cpp's).
#include "ProgramMain.h"

int main(int argc, char** argv) { return vidorra::RunProgram(argc, argv); }
