// The runs that never initialise the GUI toolkit: a run that shows no
// window at all, and the ends of runs that would need a display but have
// none. A windowless run takes this path whether a display exists or not,
// so that it behaves the same on both.
#pragma once

#include <wx/chartype.h>
#include <wx/string.h>

// The library's base without its GUI: strings, files, the command-line
// parser, the log and pending events, but no toolkit and no display; the
// command-line texts go to standard error. False (said on standard error)
// when the library could not start: the run ends with exit code 2.
bool StartLibraryWithoutWindows(int& argc, wxChar** argv);

// Whether this run has a display: the environment names one (DISPLAY or
// WAYLAND_DISPLAY); on Windows, the window station is the interactive one.
bool DisplayNamed();
// Why DisplayNamed said no, as the line that ends such a run words it.
extern const char kNoDisplayReason[];

// The whole run of a command line for which IsWindowlessRun holds, as the
// hidden wizard would run it: the fresh log, the administrator check (6),
// the service manager (3), the install or uninstall sequence (7 when the
// install stopped), the tests after an install unless skipped, then 0 (or
// 9, 10). Returns the exit code.
int RunWithoutWindows(int& argc, wxChar** argv);

// No display for a run that shows windows: a rejected command line is
// answered on standard error alone (2); an accepted one ends with
// EndForMissingDisplay. The machine is left untouched: the run never began.
// Returns the exit code.
int EndWithoutDisplay(int& argc, wxChar** argv);

// One line on standard error; returns exit code 8.
int EndForMissingDisplay(const wxString& why);
