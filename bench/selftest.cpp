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
// Needs an X display (DISPLAY; scripts/lib/xvfb.sh starts one) and root.
//   bench_selftest [rounds]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "servicetest/sequence.h"
#include "wincompat/machine.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kAimPercent = 5.0;

class BenchApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};

// The test page's part: a report control; the buttons and the close are
// only counted.
class BenchHost : public TestHost {
  public:
    explicit BenchHost(wxTextCtrl* text) : text_(text) {}
    wxTextCtrl* ReportTarget() override { return text_; }
    void EnableButtons() override { ++buttonsEnabled; }
    void CloseDialog() override { ++closeRequests; }

    int buttonsEnabled = 0;
    int closeRequests = 0;

  private:
    wxTextCtrl* text_;
};

std::string BinDir() {
    return fs::read_symlink("/proc/self/exe").parent_path().string();
}

// Runs a program of build/bin in this process's machine and waits for it.
int RunProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    fflush(stdout);  // the child's lines after ours
    pid_t pid;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Timing {
    double wallMs = 0;
    double prescribedMs = 0;
    double Overhead() const { return wallMs - prescribedMs; }
    double OverheadPercent() const { return 100.0 * Overhead() / prescribedMs; }
};

// A healthy run reports no failed stage and reaches its end.
bool Healthy(const std::string& report) {
    for (const char* bad : {"FAILED", "TIMEOUT", "ERROR", "UNKNOWN", "DID NOT", "STILL"}) {
        if (report.find(bad) != std::string::npos) return false;
    }
    return report.find("Load SUCCESSFUL.") != std::string::npos &&
           report.find("DELETED") != std::string::npos &&
           report.find("  Tests finished.") != std::string::npos;
}

bool TimeOneRun(wxTextCtrl* text, Timing* timing) {
    text->Clear();
    BenchHost host(text);
    TestOptions options;
    options.noPrompts = true;
    WaitTally tally;
    const Clock::time_point start = Clock::now();
    const TestRunEnd end = RunServiceTests(host, options, &tally).end;
    timing->wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    timing->prescribedMs = static_cast<double>(tally.prescribedMs);
    const std::string report = text->GetValue().utf8_string();
    if (end != TestRunEnd::kNormal || !Healthy(report)) {
        fprintf(stderr, "the run was not healthy:\n%s\n", report.c_str());
        return false;
    }
    printf(
        "  run: wall %8.1f ms  prescribed waits %8.1f ms (%u slices of 100 ms, %u pauses)  "
        "overhead %6.1f ms = %5.2f%%\n",
        timing->wallMs, timing->prescribedMs, tally.pumpedSlices, tally.plainPauses,
        timing->Overhead(), timing->OverheadPercent());
    return true;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int Bench(int rounds) {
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
    if (RunProgram({BinDir() + "/tgsvc", "-i", "--no-display", "--i-accept-the-tg-eula",
                    "--skip-tests"}) != 0) {
        fprintf(stderr, "the install failed (see %s/Windows/System32/LogFiles)\n", root.c_str());
        result = 1;
    }
    std::vector<double> wall, prescribed, overhead;
    if (result == 0) {
        wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench_selftest");
        wxTextCtrl* text = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                          wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
        printf("bench_selftest: %d healthy run(s) of the test sequence after an install\n", rounds);
        for (int round = 0; round < rounds && result == 0; ++round) {
            Timing timing;
            if (!TimeOneRun(text, &timing)) {
                result = 1;
                break;
            }
            wall.push_back(timing.wallMs);
            prescribed.push_back(timing.prescribedMs);
            overhead.push_back(timing.Overhead());
        }
        frame->Destroy();
    }
    RunProgram({BinDir() + "/wincompat", "shutdown"});
    wincompat::ResetMachine();
    fs::remove_all(root);
    if (result != 0) return result;

    const double w = Median(wall), p = Median(prescribed), o = Median(overhead);
    const double percent = 100.0 * o / p;
    printf(
        "median: wall %8.1f ms  prescribed waits %8.1f ms  overhead %6.1f ms = %5.2f%% "
        "(aim < %.0f%%) %s\n",
        w, p, o, percent, kAimPercent, percent < kAimPercent ? "OK" : "OVER");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "bench_selftest needs an X display (DISPLAY)\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    wxApp::SetInstance(new BenchApp);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "wxWidgets could not start\n");
        return 1;
    }
    const int result = Bench(rounds);
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
