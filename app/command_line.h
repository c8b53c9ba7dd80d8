#pragma once
// What Kestrune makes of its command line: the window takes no arguments, but
// --help and --version print and end the program, as on any Linux program,
// and --play starts the game at once (app/play.h);
// Qt's -platform NAME is left to Qt (the help names it only where there is
// more than one platform to choose).

#include <iosfwd>

namespace kestrune::app {

// Reads the arguments before any window exists (so --help works without a
// display). Returns -1 when the program is to start; otherwise it has written
// (UTF-8) what the arguments asked for, or why they are wrong, and returns the exit
// status: 0 after --help and --version, 2 for anything else. With --play
// it returns -1 and sets *play (when given): the game is to start without
// Kestrune's windows.
int handleCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err,
                      bool* play = nullptr);

} // namespace kestrune::app
