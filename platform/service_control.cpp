// The service-manager calls and the stop wait.
#include "platform/service_control.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "platform/prescribed_waits.h"

namespace {

constexpr int kStopPolls = 40;
constexpr unsigned long kStopPollMs = 10;

}  // namespace

SC_HANDLE OpenServiceManager() { return OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS); }

SC_HANDLE OpenManagedService(SC_HANDLE manager, const char* name) {
    return OpenServiceA(manager, name, SERVICE_ALL_ACCESS);
}

bool IsServiceInstalled(SC_HANDLE manager, const char* name) {
    SC_HANDLE service = OpenManagedService(manager, name);
    CloseServiceHandle(service);
    return service != nullptr;
}

bool WaitForServiceStop(SC_HANDLE service) {
    for (int poll = 0; poll < kStopPolls; ++poll) {
        PrescribedWait(kStopPollMs);
        wxYield();  // does nothing without an application
        SERVICE_STATUS status{};
        if (QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_STOPPED) {
            return true;
        }
    }
    return false;
}

bool StopServiceAndWait(SC_HANDLE service) {
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    return WaitForServiceStop(service);
}
