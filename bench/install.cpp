// bench_install: what the install and uninstall sequences cost beyond the
// waits that they prescribe themselves.
//
// Three cases, run as a game installer runs them (build/bin/tgsvc without a
// display and without the tests) in a machine root of its own:
//   first install      on a fresh machine
//   re-install         over the running installation that the first left
//   uninstall          of that installation
// Each run reports the sum of its prescribed waits (stop polls, the 500 ms
// pauses, the 400 ms settle, the 1 ms pauses) through
// TG_PRESCRIBED_WAITS_FILE; the bench sets the run's wall time against it.
// Target: overhead (wall time minus prescribed waits) under 10% of the
// prescribed waits plus 0.3 s. For scale, the same run also times the
// program's bare start-up and end: a run refused at once (as user 65534,
// who is no administrator), which builds the windows, starts the log and
// ends with 6.
//
// The Windows column runs the same three cases with the Windows build's
// tgsvc.exe under Wine, each round in a fresh prefix of its own (its making
// is not timed); the waits file is named to it in its Windows form (Z:\...).
// The wall time is the game installer's: from starting Wine to its end. For
// scale, tgsvc.exe --help (it ends with 2 at once; under Wine every program
// is an administrator, so no refused run). It is skipped, with a line that
// says why, when the Windows programs or Wine are missing.
//
// When strace is there, one more round of the three cases runs under
// `strace -c` (the program's own process, not its children) and prints the
// system calls of each, the failing mkdir calls among them, against the aim
// for a re-install: at most 3,500 calls and no failing mkdir on a machine
// that exists.
//
// Needs an X display (DISPLAY; scripts/lib/xvfb.sh starts one) and root.
//   bench_install [rounds] [--windows-bin=DIR]   (default ../../build-windows/bin)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "spawn.h"
#include "wine_prefix.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Timing {
    double wallMs = 0;
    double prescribedMs = 0;
};

// The three cases' timings of every round, and the bare start-ups.
struct Column {
    std::vector<Timing> first, again, removal;
    std::vector<double> startup;
};

// Starts one run of the setup program that reports its waits into the
// file it is given; its exit code.
using SetupRun =
    std::function<int(const std::vector<std::string>& args, const std::string& waitsFile)>;

const std::vector<std::string> kInstall = {"-i", "--no-display", "--i-accept-the-tg-eula",
                                           "--skip-tests"};
const std::vector<std::string> kUninstall = {"-u", "--no-display"};

std::string BinDir() {
    return fs::path(fs::read_symlink("/proc/self/exe")).parent_path().string();
}

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs a program of build/bin in `root` and waits for it; its exit code.
int Run(const std::string& root, const std::vector<std::string>& argv,
        const std::string& waitsFile) {
    return SpawnAndWait(argv, EnvironmentWith({"WINCOMPAT_ROOT=" + root, "HOME=" + root,
                                               "TG_PRESCRIBED_WAITS_FILE=" + waitsFile}));
}

// Times one run; false (said, with where its log is) when it did not end
// with 0 and its waits.
bool Time(const SetupRun& run, const std::vector<std::string>& args, const std::string& waitsFile,
          const std::string& logs, Timing* timing) {
    fs::remove(waitsFile);
    const auto start = Clock::now();
    const int code = run(args, waitsFile);
    timing->wallMs = MsSince(start);
    std::ifstream waits(waitsFile);
    if (code != 0 || !(waits >> timing->prescribedMs)) {
        fprintf(stderr, "tgsvc %s ended with %d (see %s)\n", args[0].c_str(), code, logs.c_str());
        return false;
    }
    return true;
}

// One round's three cases, in the column's order.
bool TimeRound(const SetupRun& run, const std::string& waitsFile, const std::string& logs,
               Column* column) {
    Timing t;
    return Time(run, kInstall, waitsFile, logs, &t) && (column->first.push_back(t), true) &&
           Time(run, kInstall, waitsFile, logs, &t) && (column->again.push_back(t), true) &&
           Time(run, kUninstall, waitsFile, logs, &t) && (column->removal.push_back(t), true);
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The bare start-up: tgsvc refused as a user who is no administrator.
double StartupMs(const std::string& root) {
    fs::permissions(root, fs::perms::all);
    const auto start = Clock::now();
    Run(root,
        {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
         BinDir() + "/tgsvc", "-i", "--no-display"},
        root + "/ignored");
    return MsSince(start);
}

// Prints one case's medians; its median wall time.
double Print(const char* name, const std::vector<Timing>& rounds) {
    std::vector<double> wall, prescribed, overhead;
    for (const Timing& t : rounds) {
        wall.push_back(t.wallMs);
        prescribed.push_back(t.prescribedMs);
        overhead.push_back(t.wallMs - t.prescribedMs);
    }
    const double w = Median(wall), p = Median(prescribed), o = Median(overhead);
    const double budget = 0.1 * p + 300;
    printf(
        "%-14s wall %8.1f ms  prescribed waits %8.1f ms  overhead %7.1f ms  budget %7.1f ms  "
        "overhead/budget %.2f %s\n",
        name, w, p, o, budget, o / budget, o <= budget ? "OK" : "OVER");
    return w;
}

struct Walls {
    double first, again, removal;
};

Walls PrintCases(const Column& column) {
    return {Print("first install", column.first), Print("re-install", column.again),
            Print("uninstall", column.removal)};
}

// The Linux column: build/bin/tgsvc, a fresh machine root each round.
bool LinuxColumn(int rounds, Column* column) {
    for (int round = 0; round < rounds; ++round) {
        char pattern[] = "/tmp/bench_install.XXXXXX";
        if (!mkdtemp(pattern)) return false;
        const std::string root = pattern;
        column->startup.push_back(StartupMs(root));
        const SetupRun run = [&](const std::vector<std::string>& args,
                                 const std::string& waitsFile) {
            std::vector<std::string> argv = {BinDir() + "/tgsvc"};
            argv.insert(argv.end(), args.begin(), args.end());
            return Run(root, argv, waitsFile);
        };
        const bool ok =
            TimeRound(run, root + "/prescribed-waits", root + "/Windows/System32/LogFiles", column);
        Run(root, {BinDir() + "/wincompat", "shutdown"}, root + "/ignored");
        fs::remove_all(root);
        if (!ok) return false;
    }
    return true;
}

// What `strace -c` counted: all calls and the failing mkdir calls.
struct CallCount {
    long calls = -1;
    long failedMkdir = 0;
};

// The number right-aligned under the header word that ends at `end`.
long NumberEndingAt(const std::string& line, size_t end) {
    if (end > line.size()) return 0;
    size_t start = end;
    while (start > 0 && line[start - 1] != ' ') --start;
    return start < end ? atol(line.substr(start, end - start).c_str()) : 0;
}

CallCount ReadStraceSummary(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    size_t callsEnd = 0, errorsEnd = 0;
    CallCount count;
    while (std::getline(in, line)) {
        if (line.find("syscall") != std::string::npos && line.find("calls") != std::string::npos) {
            callsEnd = line.find("calls") + 5;
            errorsEnd = line.find("errors") + 6;
            continue;
        }
        if (!callsEnd || line.size() < errorsEnd) continue;
        const std::string name = line.substr(line.find_last_of(' ') + 1);
        if (name == "total") count.calls = NumberEndingAt(line, callsEnd);
        if (name == "mkdir" || name == "mkdirat") {
            count.failedMkdir += NumberEndingAt(line, errorsEnd);
        }
    }
    return count;
}

// The uninstaller copy that the install wrote, against its aim.
void PrintCopySize(const std::string& root) {
    std::error_code error;
    const auto size = fs::file_size(root + "/Windows/System32/tgsvc", error);
    if (error) return;
    constexpr double kAim = 1.5e6;
    printf("  the uninstaller copy: %.2f MB, %.2f of its aim of 1.5 MB %s\n", size / 1e6,
           size / kAim, size <= kAim ? "OK" : "OVER");
}

// One round of the three cases under strace -c; false when strace is not there.
bool CountSystemCalls() {
    if (SpawnAndWait({"strace", "-V"}, EnvironmentWith({}), "/dev/null", "/dev/null") != 0) {
        printf("system calls: not counted (no strace)\n");
        return false;
    }
    char pattern[] = "/tmp/bench_install.XXXXXX";
    if (!mkdtemp(pattern)) return false;
    const std::string root = pattern;
    const struct {
        const char* name;
        const std::vector<std::string>& args;
    } cases[] = {{"first install", kInstall}, {"re-install", kInstall}, {"uninstall", kUninstall}};
    printf("system calls of the program's own process (strace -c):\n");
    for (const auto& c : cases) {
        const std::string summary = root + "/strace.txt";
        std::vector<std::string> argv = {"strace", "-c", "-o", summary, BinDir() + "/tgsvc"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const int code = Run(root, argv, root + "/ignored");
        const CallCount count = ReadStraceSummary(summary);
        printf("  %-14s %6ld calls, %4ld failing mkdir%s\n", c.name, count.calls, count.failedMkdir,
               code == 0 ? "" : "  (the run failed)");
        if (std::string(c.name) == "first install") PrintCopySize(root);
        if (std::string(c.name) == "re-install") {
            printf(
                "  re-install against its aim: %.2f of 3,500 calls, %ld failing mkdir (aim 0) %s\n",
                count.calls / 3500.0, count.failedMkdir,
                count.calls <= 3500 && count.failedMkdir == 0 ? "OK" : "OVER");
        }
    }
    Run(root, {BinDir() + "/wincompat", "shutdown"}, root + "/ignored");
    fs::remove_all(root);
    return true;
}

// The Windows column: tgsvc.exe under Wine, a fresh prefix each round.
bool WindowsColumnRounds(const WindowsColumn& windows, int rounds, Column* column) {
    const std::string setup = windows.bin + "/tgsvc.exe";
    for (int round = 0; round < rounds; ++round) {
        WinePrefix prefix;
        if (!prefix.Make("bench_install_wine")) return false;
        const auto start = Clock::now();
        prefix.Run({setup, "--help"}, {}, false, "/dev/null", "/dev/null");
        column->startup.push_back(MsSince(start));
        const SetupRun run = [&](const std::vector<std::string>& args,
                                 const std::string& waitsFile) {
            std::vector<std::string> argv = {setup};
            argv.insert(argv.end(), args.begin(), args.end());
            return prefix.Run(argv, {"TG_PRESCRIBED_WAITS_FILE=" + WindowsPath(waitsFile)});
        };
        const std::string log = prefix.SystemDir() + "/LogFiles/Tessaguard/tgsvc.log";
        if (!TimeRound(run, prefix.dir() + "/prescribed-waits", "its log below", column)) {
            std::cerr << std::ifstream(log).rdbuf();
            return false;
        }
    }
    return true;
}

bool PrintWindowsColumn(const WindowsColumn& windows, int rounds, const Walls& onLinux) {
    if (!windows.skipReason.empty()) {
        printf("Windows column skipped: %s\n", windows.skipReason.c_str());
        return true;
    }
    printf(
        "Windows column: %s/tgsvc.exe under Wine, a fresh prefix each round (about 20 s to "
        "make, not timed)\n",
        windows.bin.c_str());
    Column column;
    if (!WindowsColumnRounds(windows, rounds, &column)) return false;
    printf(
        "bench_install: %d round(s) under Wine, medians; the program's bare start-up and end "
        "(tgsvc.exe --help): %.1f ms\n",
        rounds, Median(column.startup));
    const Walls w = PrintCases(column);
    printf(
        "Windows against Linux (median wall): first install %.2fx, re-install %.2fx, "
        "uninstall %.2fx\n",
        w.first / onLinux.first, w.again / onLinux.again, w.removal / onLinux.removal);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "bench_install needs an X display (DISPLAY)\n");
        return 2;
    }
    std::vector<std::string> args(argv + 1, argv + argc);
    const WindowsColumn windows = FindWindowsColumn(BinDir(), &args, {"tgsvc.exe"});
    const int rounds = args.empty() ? 3 : std::max(1, atoi(args[0].c_str()));
    Column column;
    if (!LinuxColumn(rounds, &column)) return 1;
    printf("bench_install: %d round(s), medians; the program's bare start-up and end: %.1f ms\n",
           rounds, Median(column.startup));
    const Walls onLinux = PrintCases(column);
    CountSystemCalls();
    return PrintWindowsColumn(windows, rounds, onLinux) ? 0 : 1;
}
