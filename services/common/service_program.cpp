// The service program's frame (see service_program.h). The manager calls
// ServiceMain on a thread of the dispatcher's and the control handler on
// the dispatcher's own thread; the stop request passes between them.
#include "services/common/service_program.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace services {
namespace {

struct RunningService {
    const char* name = nullptr;
    ServiceBody* body = nullptr;
    SERVICE_STATUS_HANDLE statusHandle = nullptr;
    std::atomic<bool> stopRequested{false};
    std::mutex statusMutex;
    SERVICE_STATUS status{};  // guarded by statusMutex
};

RunningService running;

void Report(DWORD state, DWORD exitCode = NO_ERROR) {
    std::lock_guard<std::mutex> lock(running.statusMutex);
    running.status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    running.status.dwCurrentState = state;
    running.status.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    running.status.dwWin32ExitCode = exitCode;
    running.status.dwCheckPoint = 0;
    running.status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 5000;
    SetServiceStatus(running.statusHandle, &running.status);
}

DWORD WINAPI Handler(DWORD control, DWORD /*eventType*/, LPVOID /*eventData*/, LPVOID /*context*/) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            running.stopRequested = true;
            Report(SERVICE_STOP_PENDING);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD /*argc*/, LPSTR* /*argv*/) {
    running.statusHandle = RegisterServiceCtrlHandlerExA(running.name, Handler, nullptr);
    if (!running.statusHandle) return;
    Report(SERVICE_START_PENDING);
    const DWORD error = running.body->Start();
    if (error != ERROR_SUCCESS) {
        running.body->Stop();
        Report(SERVICE_STOPPED, error);
        return;
    }
    Report(SERVICE_RUNNING);
    running.body->Serve(running.stopRequested);
    running.body->Stop();
    Report(SERVICE_STOPPED);
}

}  // namespace

int RunServiceProgram(const char* name, ServiceBody& body) {
    running.name = name;
    running.body = &body;
    std::string tableName = name;
    SERVICE_TABLE_ENTRYA table[] = {{tableName.data(), ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(table)) {
        fprintf(stderr, "%s: runs as a service, started by the service manager (error %lu)\n", name,
                static_cast<unsigned long>(GetLastError()));
        return 1;
    }
    return 0;
}

}  // namespace services
