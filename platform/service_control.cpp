// The service-manager calls and the stop wait.
#include "platform/service_control.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "platform/prescribed_waits.h"
#include "platform/service_handle.h"
#include "platform/service_stop.h"

namespace {

// 40 looks of 10 ms make at least 400 ms of pauses before a stop wait gives up.
constexpr int kStopPolls = 40;
constexpr unsigned long kStopPollMs = 10;
// How long a started service is given to report that it runs.
constexpr int kStartPolls = 50;
constexpr DWORD kStartPollMs = 200;

// 0 stands for a failed query; it equals no SERVICE_ state, so the start poll below just goes on
// to its next look.
DWORD ServiceState(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

}  // namespace

SC_HANDLE OpenServiceManager() {
    return OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
}

SC_HANDLE OpenManagedService(SC_HANDLE manager, const char* name) {
    return OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
}

bool IsServiceInstalled(SC_HANDLE manager, const char* name) {
    // The temporary closes the handle only after the bool has been taken from it.
    return static_cast<bool>(ServiceHandle(OpenManagedService(manager, name)));
}

bool WaitForServiceStop(SC_HANDLE service) {
    // wxYield does nothing without an application.
    const StopWaitPlan plan{kStopPolls, kStopPollMs, PrescribedWait, [] { wxYield(); }};
    return WaitForStop(service, plan).stopped;
}

bool StopServiceAndWait(SC_HANDLE service) {
    SERVICE_STATUS status{};
    // A service that is already stopped refuses the control, yet the first look then finds
    // SERVICE_STOPPED and the result is true.
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    return WaitForServiceStop(service);
}

bool StartServiceAndWait(SC_HANDLE service) {
    if (ServiceState(service) == SERVICE_STOP_PENDING) WaitForServiceStop(service);
    if (!StartServiceA(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
        return false;
    }
    for (int poll = 0; poll < kStartPolls; ++poll) {
        const DWORD state = ServiceState(service);
        if (state == SERVICE_RUNNING) return true;
        // A stopped state at poll 0 gets one more pause; from poll 1, some 200 ms on, it ends the
        // wait early.
        if (state == SERVICE_STOPPED && poll > 0) return false;
        Sleep(kStartPollMs);
    }
    return false;
}
