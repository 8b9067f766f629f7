// bench_services: what the service manager costs.
//
// 1. Open-query-close on a running service (OpenServiceA, QueryServiceStatus,
//    CloseServiceHandle), and the query alone on an open handle: medians.
// 2. A full create-start-stop-delete cycle of a small service (this program
//    plays it), each step timed: create; start until StartServiceA returns
//    (the service has connected) and until it reports RUNNING; stop until
//    the service reports STOPPED and its process has ended; delete and close.
//    The start is set against a baseline measured in the same run: the
//    service's own start-up without the manager, that is, spawning this
//    program in a mode that opens the manager, reads the service records
//    (so the database) and then writes one byte to a pipe, timed until the
//    byte arrives.
//
// Runs in a machine root of its own under the temporary directory, removed
// at the end, also after a failure (the services' processes end first).
// Must run as root (the machine's administrator).
//
//   bench_services [query rounds] [cycle rounds]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "proc_info.h"
#include "wincompat/service_admin.h"
#include "wincompat/windows.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// --- The service that the cycle starts: this program with "serve". ---

SERVICE_STATUS_HANDLE statusHandle = nullptr;
std::mutex stopMutex;
std::condition_variable stopRequested;
bool stopping = false;  // guarded by stopMutex

void Report(DWORD state, DWORD accepted) {
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, state, accepted, NO_ERROR, 0, 0, 0};
    SetServiceStatus(statusHandle, &status);
}

DWORD WINAPI Handler(DWORD control, DWORD, LPVOID, LPVOID) {
    if (control != SERVICE_CONTROL_STOP) return NO_ERROR;
    Report(SERVICE_STOP_PENDING, 0);
    std::lock_guard<std::mutex> lock(stopMutex);
    stopping = true;
    stopRequested.notify_all();
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, LPSTR* argv) {
    statusHandle = RegisterServiceCtrlHandlerExA(argv[0], Handler, nullptr);
    if (!statusHandle) return;
    Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
    std::unique_lock<std::mutex> lock(stopMutex);
    stopRequested.wait(lock, [] { return stopping; });
    Report(SERVICE_STOPPED, 0);
}

int Serve() {
    char name[] = "BenchService";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    return StartServiceCtrlDispatcherA(table) ? 0 : 1;
}

// The baseline's process: opens the manager and reads the service records
// (so the database), then tells the parent on descriptor 3.
int StartUpAndSignal() {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ENUM_SERVICE_STATUSA entries[8];
    DWORD needed = 0, returned = 0;
    const BOOL listed = EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, entries,
                                            sizeof entries, &needed, &returned, nullptr);
    const char ready = 'r';
    const bool told = listed && write(3, &ready, 1) == 1;
    CloseServiceHandle(manager);
    return told ? 0 : 1;
}

// --- Measuring. ---

std::string machineRoot;  // this run's machine, removed at the end

// Leaves nothing behind: the services' processes end and the machine goes.
void CleanUp() {
    for (const char* name : {"BenchQuery", "BenchCycle"}) {
        bool killed = false;
        wincompat::EndServiceProcess(name, 0, &killed);
    }
    std::error_code ignored;
    std::filesystem::remove_all(machineRoot, ignored);
}

[[noreturn]] void Fail(const std::string& what) {
    fprintf(stderr, "bench_services: %s (error %u)\n", what.c_str(), GetLastError());
    CleanUp();
    exit(1);
}

double Microseconds(Clock::duration elapsed) {
    return std::chrono::duration<double, std::micro>(elapsed).count();
}

struct Figures {
    double median = 0, p90 = 0;
};

Figures Summarize(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    if (samples.empty()) return {};
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10]};
}

Figures Time(int rounds, const std::function<bool()>& step) {
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        if (!step()) Fail("a step failed");
        samples.push_back(Microseconds(Clock::now() - start));
    }
    return Summarize(samples);
}

void Print(const char* what, Figures figures) {
    printf("  %-54s median %9.1f us   p90 %9.1f us\n", what, figures.median, figures.p90);
}

std::string SelfPath() {
    return std::filesystem::canonical("/proc/self/exe").string();
}

std::string ServiceCommand() {
    return "\"" + SelfPath() + "\" serve";
}

SC_HANDLE CreateBenchService(SC_HANDLE manager, const char* name) {
    return CreateServiceA(manager, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                          SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, ServiceCommand().c_str(),
                          nullptr, nullptr, nullptr, nullptr, nullptr);
}

DWORD ProcessOf(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                         sizeof status, &needed);
    return status.dwProcessId;
}

// Stops the service and waits for STOPPED and for its process to end.
bool StopAndWait(SC_HANDLE service) {
    wincompat::ProcessIdentity process{static_cast<pid_t>(ProcessOf(service)), 0};
    wincompat::ReadProcessStartTime(process.pid, &process.startTime);
    SERVICE_STATUS status;
    if (!ControlService(service, SERVICE_CONTROL_STOP, &status)) return false;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED &&
            !wincompat::ProcessIsAlive(process)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

bool WaitForRunning(SC_HANDLE service) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    SERVICE_STATUS status;
    while (Clock::now() < deadline) {
        if (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

// The baseline: spawns the start-up mode and returns the time until it has
// opened the database and told so; the process is then waited for, untimed.
bool TimeOwnStartUp(double* microseconds) {
    const std::string self = SelfPath();
    char mode[] = "start-up";
    char* argv[] = {const_cast<char*>(self.c_str()), mode, nullptr};
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
    const auto start = Clock::now();
    pid_t pid;
    bool ok = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    char byte;
    ok = ok && read(ready[0], &byte, 1) == 1;
    *microseconds = Microseconds(Clock::now() - start);
    close(ready[0]);
    int status = 0;
    return ok && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Figures OwnStartUp(int rounds) {
    std::vector<double> samples;
    for (int i = 0; i < rounds; ++i) {
        double microseconds = 0;
        if (!TimeOwnStartUp(&microseconds)) Fail("the start-up baseline failed");
        samples.push_back(microseconds);
    }
    return Summarize(samples);
}

void BenchQueries(SC_HANDLE manager, int rounds) {
    SC_HANDLE service = CreateBenchService(manager, "BenchQuery");
    if (!service || !StartServiceA(service, 0, nullptr) || !WaitForRunning(service)) {
        Fail("the query service did not start");
    }
    printf("Queries on a running service (%d rounds)\n", rounds);
    Print("open-query-close", Time(rounds, [&] {
              SC_HANDLE opened = OpenServiceA(manager, "BenchQuery", SERVICE_ALL_ACCESS);
              SERVICE_STATUS status;
              const bool ok = opened && QueryServiceStatus(opened, &status) &&
                              status.dwCurrentState == SERVICE_RUNNING;
              CloseServiceHandle(opened);
              return ok;
          }));
    Print("query alone on an open handle", Time(rounds, [&] {
              SERVICE_STATUS status;
              return QueryServiceStatus(service, &status) != FALSE;
          }));
    StopAndWait(service);
    DeleteService(service);
    CloseServiceHandle(service);
}

void BenchCycle(SC_HANDLE manager, int rounds) {
    std::vector<double> create, start, running, stop, remove, cycle;
    for (int i = 0; i < rounds; ++i) {
        const auto t0 = Clock::now();
        SC_HANDLE service = CreateBenchService(manager, "BenchCycle");
        const auto t1 = Clock::now();
        const bool started = service && StartServiceA(service, 0, nullptr);
        const auto t2 = Clock::now();
        // A stop is taken once the service reports RUNNING.
        const bool isRunning = started && WaitForRunning(service);
        const auto t3 = Clock::now();
        const bool stopped = isRunning && StopAndWait(service);
        const auto t4 = Clock::now();
        const bool deleted = stopped && DeleteService(service);
        CloseServiceHandle(service);
        const auto t5 = Clock::now();
        if (!deleted) Fail("cycle " + std::to_string(i) + " failed");
        create.push_back(Microseconds(t1 - t0));
        start.push_back(Microseconds(t2 - t1));
        running.push_back(Microseconds(t3 - t1));
        stop.push_back(Microseconds(t4 - t3));
        remove.push_back(Microseconds(t5 - t4));
        cycle.push_back(Microseconds(t5 - t0));
    }
    const Figures baseline = OwnStartUp(rounds);
    printf("\nCreate-start-stop-delete cycle of a small service (%d rounds)\n", rounds);
    Print("create", Summarize(create));
    const Figures started = Summarize(start);
    Print("start, until StartServiceA returns", started);
    Print("start, until the service reports RUNNING", Summarize(running));
    Print("stop, until STOPPED and the process ended", Summarize(stop));
    Print("delete and close", Summarize(remove));
    Print("whole cycle", Summarize(cycle));
    Print("baseline: its own start-up (spawn, open the database)", baseline);
    printf("  start over its own start-up: %+.1f us (x%.2f)\n", started.median - baseline.median,
           baseline.median > 0 ? started.median / baseline.median : 0.0);
}

int Bench(int queryRounds, int cycleRounds) {
    char pattern[] = "/tmp/bench_services.XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    machineRoot = pattern;
    setenv("WINCOMPAT_ROOT", pattern, 1);
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) Fail("the manager did not open; run as root");
    BenchQueries(manager, queryRounds);
    BenchCycle(manager, cycleRounds);
    CloseServiceHandle(manager);
    CleanUp();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve") return Serve();
    if (mode == "start-up") return StartUpAndSignal();
    const int queryRounds = argc > 1 ? atoi(argv[1]) : 2000;
    const int cycleRounds = argc > 2 ? atoi(argv[2]) : 30;
    if (queryRounds <= 0 || cycleRounds <= 0) {
        fprintf(stderr, "Usage: bench_services [query rounds] [cycle rounds]\n");
        return 2;
    }
    return Bench(queryRounds, cycleRounds);
}
