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
// Needs an X display (DISPLAY; scripts/lib/xvfb.sh starts one) and root.
//   bench_install [rounds]
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Timing {
    double wallMs = 0;
    double prescribedMs = 0;
};

std::string BinDir() {
    return fs::path(fs::read_symlink("/proc/self/exe")).parent_path().string();
}

// Runs a program of build/bin in `root` and waits for it; its exit code.
int Run(const std::string& root, const std::vector<std::string>& argv,
        const std::string& waitsFile) {
    std::vector<std::string> env = {"WINCOMPAT_ROOT=" + root, "HOME=" + root,
                                    "TG_PRESCRIBED_WAITS_FILE=" + waitsFile};
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("WINCOMPAT_ROOT=", 0) && entry.rfind("HOME=", 0) &&
            entry.rfind("TG_PRESCRIBED_WAITS_FILE=", 0)) {
            env.push_back(entry);
        }
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Time(const std::string& root, const std::vector<std::string>& args, Timing* timing) {
    const std::string waitsFile = root + "/prescribed-waits";
    fs::remove(waitsFile);
    std::vector<std::string> argv = {BinDir() + "/tgsvc"};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto start = Clock::now();
    const int code = Run(root, argv, waitsFile);
    timing->wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::ifstream waits(waitsFile);
    if (code != 0 || !(waits >> timing->prescribedMs)) {
        fprintf(stderr, "tgsvc %s ended with %d (see %s/Windows/System32/LogFiles)\n",
                args.empty() ? "" : args[0].c_str(), code, root.c_str());
        return false;
    }
    return true;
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
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void Print(const char* name, const std::vector<Timing>& rounds) {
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
}

}  // namespace

int main(int argc, char** argv) {
    if (!getenv("DISPLAY")) {
        fprintf(stderr, "bench_install needs an X display (DISPLAY)\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const std::vector<std::string> install = {"-i", "--no-display", "--i-accept-the-tg-eula",
                                              "--skip-tests"};
    const std::vector<std::string> uninstall = {"-u", "--no-display"};
    std::vector<Timing> first, again, removal;
    std::vector<double> startup;
    bool ok = true;
    for (int round = 0; round < rounds && ok; ++round) {
        char pattern[] = "/tmp/bench_install.XXXXXX";
        if (!mkdtemp(pattern)) return 1;
        const std::string root = pattern;
        startup.push_back(StartupMs(root));
        Timing t;
        ok = Time(root, install, &t) && (first.push_back(t), true) && Time(root, install, &t) &&
             (again.push_back(t), true) && Time(root, uninstall, &t) &&
             (removal.push_back(t), true);
        Run(root, {BinDir() + "/wincompat", "shutdown"}, root + "/ignored");
        fs::remove_all(root);
    }
    if (!ok) return 1;
    printf("bench_install: %d round(s), medians; the program's bare start-up and end: %.1f ms\n",
           rounds, Median(startup));
    Print("first install", first);
    Print("re-install", again);
    Print("uninstall", removal);
    return 0;
}
