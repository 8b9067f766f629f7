// wxWidgets' own log (what wxCopyFile, wxMkdir or wxTextFile report when
// they fail): its messages reach the program's log file, and a run without a
// display never shows them in a box.
#pragma once

// Installs the target once the run options are known.
void RouteLibraryLog(bool showBoxes);
