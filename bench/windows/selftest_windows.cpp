// bench_selftest_windows: bench_selftest's runs of the service test sequence
// (selftest_run.cpp), built for Windows, for its Windows column: after an
// install by tgsvc.exe, the sequence runs in process against the installed
// services, as the test page runs it, once per round. Each healthy run is
// one line on standard output, which bench_selftest reads and prints beside
// its Linux figures:
//   run WALL_MS PRESCRIBED_MS SLICES PAUSES
// The first run that is not healthy ends the program with 1 (its report on
// standard error).
//   bench_selftest_windows.exe [rounds]
#include <wx/app.h>
#include <wx/debug.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "bench/selftest_run.h"

namespace {

// A failed assertion of the library is said on standard error and ends the
// program, instead of a breakpoint that nobody is there to catch.
void SayAndEnd(const wxString& file, int line, const wxString& function, const wxString& cond,
               const wxString& message) {
    fprintf(stderr, "bench_selftest_windows: %s:%d in %s: %s %s\n", file.utf8_str().data(), line,
            function.utf8_str().data(), cond.utf8_str().data(), message.utf8_str().data());
    exit(1);
}

int Bench(int rounds) {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench_selftest_windows");
    wxTextCtrl* text = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                      wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
    int result = 0;
    for (int round = 0; round < rounds; ++round) {
        SelftestTiming t;
        if (!TimeSelftestRun(text, &t)) {
            result = 1;
            break;
        }
        printf("run %.1f %.1f %u %u\n", t.wallMs, t.prescribedMs, t.pumpedSlices, t.plainPauses);
        fflush(stdout);  // a run that hangs later leaves the earlier ones
    }
    frame->Destroy();
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    wxSetAssertHandler(SayAndEnd);
    return RunWithWxWidgets(argv[0], [&] { return Bench(rounds); });
}
