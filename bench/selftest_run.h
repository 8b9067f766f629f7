// One run of the service test sequence as the test page runs it (report in
// a text control, no prompts), timed against the waits that the same run
// prescribed. bench_selftest times it on Linux and, in the Windows build,
// bench_selftest_windows.exe under Wine.
#pragma once

#include <functional>

class wxTextCtrl;

struct SelftestTiming {
    double wallMs = 0;
    double prescribedMs = 0;
    unsigned pumpedSlices = 0;  // slices of 100 ms of the pumped waits
    unsigned plainPauses = 0;   // the 10 ms stop polls, the 500 ms pause
    double Overhead() const { return wallMs - prescribedMs; }
    double OverheadPercent() const { return 100.0 * Overhead() / prescribedMs; }
};

// Runs the sequence once into `text` (cleared first). False, with the report
// on standard error, when the run was not healthy: a failed stage, or no
// loaded and deleted driver, or no normal end.
bool TimeSelftestRun(wxTextCtrl* text, SelftestTiming* timing);

// Starts wxWidgets without a window of its own, runs `bench` and ends the
// library again; bench's result, or 1 when the library could not start.
int RunWithWxWidgets(char* programName, const std::function<int()>& bench);
