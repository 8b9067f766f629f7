// bench_selftest: what a healthy run of the service test sequence costs
// beyond the waits that it prescribes itself.
//
// The real build/bin/tgsvc installs the services into a machine root of its
// own (without a display and without the tests), then this program runs the
// test sequence in process against them, as the test page runs it (report
// in a text control, no prompts), once per round. For each run it sets the
// wall time against the sum of the waits that the same run prescribed: the
// pumped waits (their 100 ms slices, among them the 3 s between the polls
// for a reply or a registry value and the 1 s looks for the loaded driver)
// and the plain pauses (the 10 ms stop polls, the 500 ms before the
// driver's delete). The overhead is the difference: the services' answers,
// the service manager, the extraction of the two test copies, the report.
// Aim: overhead under 5% of the prescribed waits.
//
// The Windows column does the same with the Windows build under Wine, in a
// prefix of its own: tgsvc.exe installs, and bench_selftest_windows.exe
// runs the same sequence in process (selftest_run.cpp, built for Windows)
// and hands its figures back; they are printed like the Linux ones, with
// their ratio to them. It is skipped, with a line that says why, when the
// Windows programs or Wine are missing.
//
// Needs an X display (DISPLAY; scripts/lib/xvfb.sh starts one) and root.
//   bench_selftest [rounds] [--windows-bin=DIR]   (default ../../build-windows/bin)
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "selftest_run.h"
#include "spawn.h"
#include "wincompat/machine.h"
#include "wine_prefix.h"

namespace {

namespace fs = std::filesystem;

constexpr double kAimPercent = 5.0;

std::string BinDir() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void PrintRun(const SelftestTiming& t) {
    printf(
        "  run: wall %8.1f ms  prescribed waits %8.1f ms (%u slices of 100 ms, %u pauses)  "
        "overhead %6.1f ms = %5.2f%%\n",
        t.wallMs, t.prescribedMs, t.pumpedSlices, t.plainPauses, t.Overhead(), t.OverheadPercent());
}

struct Medians {
    double wallMs, prescribedMs, overheadMs;
};

// Prints the medians of a column's runs against the aim.
Medians PrintMedians(const std::vector<SelftestTiming>& runs) {
    std::vector<double> wall, prescribed, overhead;
    for (const SelftestTiming& t : runs) {
        wall.push_back(t.wallMs);
        prescribed.push_back(t.prescribedMs);
        overhead.push_back(t.Overhead());
    }
    const Medians m{Median(wall), Median(prescribed), Median(overhead)};
    const double percent = 100.0 * m.overheadMs / m.prescribedMs;
    printf(
        "median: wall %8.1f ms  prescribed waits %8.1f ms  overhead %6.1f ms = %5.2f%% "
        "(aim < %.0f%%) %s\n",
        m.wallMs, m.prescribedMs, m.overheadMs, percent, kAimPercent,
        percent < kAimPercent ? "OK" : "OVER");
    return m;
}

// The Linux column: the rounds' runs in a machine of its own.
int LinuxColumn(int rounds, std::vector<SelftestTiming>* runs) {
    // A machine of its own, and a user's application-data directory in it.
    char pattern[] = "/tmp/bench_selftest.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const std::string root = pattern;
    const std::string home = root + "/home";
    fs::create_directories(home);
    setenv("WINCOMPAT_ROOT", root.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    wincompat::ResetMachine();

    int result = 0;
    if (SpawnAndWait(
            {BinDir() + "/tgsvc", "-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests"},
            EnvironmentWith({})) != 0) {
        fprintf(stderr, "the install failed (see %s/Windows/System32/LogFiles)\n", root.c_str());
        result = 1;
    }
    if (result == 0) {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench_selftest");
        wxTextCtrl* text = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                          wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
        printf("bench_selftest: %d healthy run(s) of the test sequence after an install\n", rounds);
        for (int round = 0; round < rounds && result == 0; ++round) {
            SelftestTiming timing;
            if (!TimeSelftestRun(text, &timing)) {
                result = 1;
                break;
            }
            PrintRun(timing);
            runs->push_back(timing);
        }
        frame->Destroy();
    }
    SpawnAndWait({BinDir() + "/wincompat", "shutdown"}, EnvironmentWith({}));
    wincompat::ResetMachine();
    fs::remove_all(root);
    return result;
}

// bench_selftest_windows.exe's lines: "run WALL PRESCRIBED SLICES PAUSES".
std::vector<SelftestTiming> ReadWindowsRuns(const std::string& path) {
    std::vector<SelftestTiming> runs;
    std::ifstream lines(path);
    std::string word;
    SelftestTiming t;
    while (lines >> word >> t.wallMs >> t.prescribedMs >> t.pumpedSlices >> t.plainPauses) {
        if (word == "run") runs.push_back(t);
    }
    return runs;
}

// The Windows column: an install by tgsvc.exe, then the rounds' runs by
// bench_selftest_windows.exe, under Wine in a prefix of its own.
int RunWindowsColumn(const WindowsColumn& column, int rounds, const Medians& onLinux) {
    if (!column.skipReason.empty()) {
        printf("Windows column skipped: %s\n", column.skipReason.c_str());
        return 0;
    }
    printf("Windows column: %s under Wine, a prefix of its own (made first, about 20 s)\n",
           column.bin.c_str());
    WinePrefix prefix;
    if (!prefix.Make("bench_selftest_wine")) return 1;
    // On the display, though it shows nothing: bench_selftest_windows.exe's
    // report is a window, and the prefix's first window decides (wine_prefix.h).
    const int installed = prefix.Run(
        {column.bin + "/tgsvc.exe", "-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests"},
        {}, true);
    if (installed != 0) {
        std::cerr << "tgsvc.exe -i ended with " << installed << "; its log:\n"
                  << std::ifstream(prefix.SystemDir() + "/LogFiles/Tessaguard/tgsvc.log").rdbuf();
        return 1;
    }
    const std::string runsFile = prefix.dir() + "/runs";
    const int ran = prefix.Run({column.bin + "/bench_selftest_windows.exe", std::to_string(rounds)},
                               {}, true, runsFile);
    const std::vector<SelftestTiming> runs = ReadWindowsRuns(runsFile);
    if (ran != 0 || runs.empty()) {
        fprintf(stderr, "bench_selftest_windows.exe ended with %d after %zu run(s)\n", ran,
                runs.size());
        return 1;
    }
    printf("bench_selftest_windows.exe: %zu healthy run(s) of the test sequence after an install\n",
           runs.size());
    for (const SelftestTiming& t : runs) PrintRun(t);
    const Medians windows = PrintMedians(runs);
    printf("Windows against Linux (medians): wall %.2fx, overhead %.2fx\n",
           windows.wallMs / onLinux.wallMs, windows.overheadMs / onLinux.overheadMs);
    return 0;
}

int Bench(int rounds, const WindowsColumn& column) {
    std::vector<SelftestTiming> runs;
    if (const int failed = LinuxColumn(rounds, &runs)) return failed;
    return RunWindowsColumn(column, rounds, PrintMedians(runs));
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "bench_selftest needs an X display (DISPLAY)\n");
        return 2;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    const WindowsColumn column =
        FindWindowsColumn(BinDir(), &args, {"tgsvc.exe", "bench_selftest_windows.exe"});
    const int rounds = args.empty() ? 3 : std::max(1, atoi(args[0].c_str()));
    return RunWithWxWidgets(argv[0], [&] { return Bench(rounds, column); });
}
