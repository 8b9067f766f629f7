// service_stub: the program that the service manager tests start as their
// service, and their second process on the machine. The first argument picks
// the part it plays:
//   serve [--log=PATH] [--pending] [--ignore-stop] [--exit-code=N]
//         [--plain-handler]
//                          a service: connects, reports RUNNING (or stays
//                          START_PENDING), logs what it gets and what its
//                          calls give when misused, stops on STOP
//   exit-early             ends before it connects
//   hang                   never connects
//   dispatch               calls the dispatcher and registers a handler
//                          though the manager did not start it, and prints
//                          the results
//   probe-access           opens the manager with all rights and with
//                          connect+enumerate only, and prints the results
//   query NAME             prints the service's state and pid
//   hold NAME MARKER       opens the service, creates MARKER, and waits
//   create NAME...         creates each service, printing each result
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "wincompat/windows.h"

namespace {

// Acts as a small service process, or as a client of the service manager, and leaves results that
// a test can read. When serving, the options are parsed into globals, the dispatcher runs
// ServiceMain, and that registers a control handler, reports a state and sleeps on a condition
// variable. The handler sets the shared stop flag on STOP, which wakes ServiceMain to report
// STOPPED with the chosen exit code. Serving writes its trace to a log file, while the client
// modes that report results print them to stdout.
struct ServeOptions {
    std::string logPath;
    bool pending = false;
    bool ignoreStop = false;
    bool plainHandler = false;  // RegisterServiceCtrlHandlerA rather than the Ex form
    DWORD exitCode = 0;
};

// Filled in by Serve before the dispatcher is called and only read after that, so the handler and
// ServiceMain use it without a lock.
ServeOptions options;
// Set by ServiceMain when it registers its handler; Report depends on it.
SERVICE_STATUS_HANDLE statusHandle = nullptr;
std::mutex stopMutex;
std::condition_variable stopRequested;
bool stopping = false;  // guarded by stopMutex

// The file is opened in append mode and closed again for each line, so what was logged is in the
// file even if the process is killed right afterwards. Without a path, or if the file cannot be
// opened, the line is dropped.
void Log(const std::string& line) {
    if (options.logPath.empty()) return;
    FILE* log = fopen(options.logPath.c_str(), "a");
    if (!log) return;
    fprintf(log, "%s\n", line.c_str());
    fclose(log);
}

// Sends a complete status each time. The checkpoint and wait hint stay 0 from the initializer, and
// a refused report shows up only in the log.
void Report(DWORD state, DWORD accepted, DWORD exitCode = NO_ERROR) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = accepted;
    status.dwWin32ExitCode = exitCode;
    if (!SetServiceStatus(statusHandle, &status)) {
        Log("SetServiceStatus failed " + std::to_string(GetLastError()));
    }
}

// Answers the controls sent by the manager. The context is logged as text, so every registration
// of this handler must supply a zero-terminated string.
DWORD WINAPI Handler(DWORD control, DWORD /*eventType*/, LPVOID /*eventData*/, LPVOID context) {
    Log("control " + std::to_string(control) + " context " + static_cast<const char*>(context));
    if (control == SERVICE_CONTROL_INTERROGATE) return NO_ERROR;
    if (control != SERVICE_CONTROL_STOP) return ERROR_CALL_NOT_IMPLEMENTED;
    // With --ignore-stop the control is acknowledged but the state does not change, and
    // ServiceMain keeps waiting.
    if (options.ignoreStop) return NO_ERROR;
    // Reported before the flag is set. In the other order ServiceMain could wake and report
    // STOPPED first, and STOP_PENDING would then follow it.
    Report(SERVICE_STOP_PENDING, 0);
    // Setting the flag under the mutex prevents a lost wakeup between ServiceMain's test of the
    // flag and its going to sleep.
    std::lock_guard<std::mutex> lock(stopMutex);
    stopping = true;
    stopRequested.notify_all();
    return NO_ERROR;
}

// The plain form has no context and no return value, so it passes its own text on and drops
// Handler's result. The log then shows "context plain" where the Ex form shows "context stub".
void WINAPI PlainHandler(DWORD control) {
    static char plain[] = "plain";
    Handler(control, 0, nullptr, plain);
}

char handlerContext[] = "stub";

// The line ends with the result and the last error, so a call refused with error 6 is logged as "0
// 6" after its description.
void LogResult(const std::string& what, BOOL result) {
    Log("misuse " + what + " " + std::to_string(result) + " " + std::to_string(GetLastError()));
}

// What the service-side calls give when they are misused.
void LogMisuses(LPSTR name) {
    // The status itself is well formed, which leaves the null handle as the only reason to refuse
    // the call.
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_RUNNING, 0, 0, 0, 0, 0};
    SetLastError(0xdeadbeef);
    LogResult("SetServiceStatus(null)", SetServiceStatus(nullptr, &status));
    SetLastError(0xdeadbeef);
    LogResult("RegisterServiceCtrlHandlerExA(no handler)",
              RegisterServiceCtrlHandlerExA(name, nullptr, nullptr) != nullptr);
}

// Kept apart from LogMisuses because these calls need the registered status handle, which does not
// exist until ServiceMain has its handler.
void LogMisusedStatus() {
    // Windows service states run from 1 (stopped) to 7 (paused), so 9 is out of range.
    SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, 9, 0, 0, 0, 0, 0};
    SetLastError(0xdeadbeef);
    LogResult("SetServiceStatus(state 9)", SetServiceStatus(statusHandle, &status));
    SetLastError(0xdeadbeef);
    LogResult("SetServiceStatus(no status)", SetServiceStatus(statusHandle, nullptr));
}

// Runs the service from start to stop. argv[0] is the name it registers under, and the arguments
// are logged so a test can see what the start passed on.
void WINAPI ServiceMain(DWORD argc, LPSTR* argv) {
    std::string line = "main";
    for (DWORD i = 0; i < argc; ++i) line += std::string(" ") + argv[i];
    Log(line);
    // Records which machine root the process got in its environment, or that there was none.
    const char* root = getenv("WINCOMPAT_ROOT");
    Log(std::string("root ") + (root ? root : "(none)"));
    LogMisuses(argv[0]);
    statusHandle = options.plainHandler
                       ? RegisterServiceCtrlHandlerA(argv[0], PlainHandler)
                       : RegisterServiceCtrlHandlerExA(argv[0], Handler, handlerContext);
    // Without a status handle no state can be reported, so there is nothing left to do but return.
    if (!statusHandle) {
        Log("RegisterServiceCtrlHandler failed " + std::to_string(GetLastError()));
        return;
    }
    LogMisusedStatus();
    if (options.pending) {
        // While pending it accepts no controls, and it goes on to the same wait as a running
        // service.
        Report(SERVICE_START_PENDING, 0);
    } else {
        Report(SERVICE_RUNNING, SERVICE_ACCEPT_STOP);
    }
    std::unique_lock<std::mutex> lock(stopMutex);
    // The predicate covers spurious wakeups and a STOP that came before the wait began. Under
    // --ignore-stop the flag is not set, so the wait lasts until the process is ended from
    // outside.
    stopRequested.wait(lock, [] { return stopping; });
    Report(SERVICE_STOPPED, 0, options.exitCode);
}

int Serve(int argc, char** argv) {
    // argv[1] is the mode, so options start at 2. The lengths 6 and 12 are those of "--log=" and
    // "--exit-code=", and the value begins right after them. Unknown options are ignored.
    for (int i = 2; i < argc; ++i) {
        if (!strncmp(argv[i], "--log=", 6)) options.logPath = argv[i] + 6;
        if (!strcmp(argv[i], "--pending")) options.pending = true;
        if (!strcmp(argv[i], "--ignore-stop")) options.ignoreStop = true;
        if (!strcmp(argv[i], "--plain-handler")) options.plainHandler = true;
        if (!strncmp(argv[i], "--exit-code=", 12)) options.exitCode = atoi(argv[i] + 12);
    }
    char name[] = "StubService";
    // The null pair marks the end of the table.
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    // The dispatcher blocks while the service runs, so "dispatcher returned" in the log means that
    // the service has ended.
    if (!StartServiceCtrlDispatcherA(table)) {
        Log("dispatcher failed " + std::to_string(GetLastError()));
        return 1;
    }
    Log("dispatcher returned");
    return 0;
}

// Makes the calls a service would make, but from a process that was started by hand.
int Dispatch() {
    char name[] = "StubService";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    SetLastError(0xdeadbeef);
    BOOL result = StartServiceCtrlDispatcherA(table);
    // An untouched last error prints as 3735928559, the decimal form of 0xdeadbeef, so a reader
    // can tell that the call did not set one.
    printf("result=%d error=%u\n", result, GetLastError());
    SetLastError(0xdeadbeef);
    SERVICE_STATUS_HANDLE handle = RegisterServiceCtrlHandlerA(name, PlainHandler);
    printf("handler=%d error=%u\n", handle != nullptr, GetLastError());
    return 0;
}

int ProbeAccess() {
    SetLastError(0xdeadbeef);
    SC_HANDLE all = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    printf("all=%d error=%u\n", all != nullptr, GetLastError());
    SC_HANDLE connect =
        OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    printf("connect=%d\n", connect != nullptr);
    CloseServiceHandle(all);
    CloseServiceHandle(connect);
    return 0;
}

// Prints either the state and pid or the last error of whichever call failed. The exit code is 0
// in both cases, so the caller has to read the output.
int Query(const char* serviceName) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, serviceName, SERVICE_QUERY_STATUS);
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!service ||
        !QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<LPBYTE>(&status),
                              sizeof status, &needed)) {
        printf("error=%u\n", GetLastError());
    } else {
        printf("state=%u pid=%u\n", status.dwCurrentState, status.dwProcessId);
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return 0;
}

int Hold(const char* serviceName, const char* marker) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = OpenServiceA(manager, serviceName, SERVICE_ALL_ACCESS);
    // Ends without creating the marker, so a test waiting for the file does not mistake this for a
    // held service.
    if (!service) return 1;
    // Created only once the service handle is open; its appearance tells the other process that
    // the service is now held.
    FILE* file = fopen(marker, "w");
    if (file) fclose(file);
    // pause returns after a handled signal, so it is repeated. The handles stay open until the
    // process is killed.
    for (;;) pause();
}

// Tries each name in turn and goes on after a failure, so one refused name still leaves a line for
// each of the others.
int Create(int count, char** names) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    for (int i = 0; i < count; ++i) {
        // The image path does not exist, which does not matter as long as the service is only
        // created and not started.
        SC_HANDLE service =
            CreateServiceA(manager, names[i], names[i], SERVICE_ALL_ACCESS,
                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                           "/nonexistent/image", nullptr, nullptr, nullptr, nullptr, nullptr);
        if (service) {
            printf("%s ok\n", names[i]);
        } else {
            printf("%s error=%u\n", names[i], GetLastError());
        }
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "serve") return Serve(argc, argv);
    // 3 differs from the 1 of a failed dispatcher and the 2 of an unknown mode.
    if (mode == "exit-early") return 3;
    if (mode == "hang") {
        for (;;) pause();
    }
    if (mode == "dispatch") return Dispatch();
    if (mode == "probe-access") return ProbeAccess();
    if (mode == "query" && argc > 2) return Query(argv[2]);
    if (mode == "hold" && argc > 3) return Hold(argv[2], argv[3]);
    if (mode == "create") return Create(argc - 2, argv + 2);
    // Also reached by query and hold when their arguments are missing.
    fprintf(stderr, "service_stub: unknown mode \"%s\"\n", mode.c_str());
    return 2;
}
