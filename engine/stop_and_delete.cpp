// Stop-and-delete and the service manager handles of the sequences.
#include "engine/stop_and_delete.h"

#include <wx/app.h>
#include <wx/utils.h>

#include "common/components.h"
#include "common/log.h"
#include "common/shared_texts.h"
#include "engine/fatal_ends.h"
#include "platform/prescribed_waits.h"
#include "platform/process.h"
#include "platform/service_control.h"

namespace {

constexpr unsigned long kPauseBeforeDeleteMs = 500;

}  // namespace

ServiceOpenFailure OpenTheThreeServices(SC_HANDLE manager, ServiceHandles* services) {
    *services = ServiceHandles{};
    // Pairs each name with the field its handle goes to, so one loop can open, and on failure
    // close, all three. The order decides which failure is reported.
    struct {
        const char* name;
        SC_HANDLE* handle;
    } const each[] = {{components::kServiceA, &services->a},
                      {components::kServiceB, &services->b},
                      {components::kServiceK, &services->k}};
    for (const auto& service : each) {
        *service.handle = OpenManagedService(manager, service.name);
        if (*service.handle) continue;
        // Read at once: the CloseServiceHandle calls below may overwrite the last error.
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) continue;
        // Covers services opened before the failing one; fields still null have nothing to close.
        for (const auto& opened : each) CloseServiceHandle(*opened.handle);
        *services = ServiceHandles{};
        return {service.name, error};
    }
    // A null name is the success mark that callers test, even when some or all handles are null.
    return {};
}

void ReportServiceOpenFailure(wxTextCtrl* text, const ServiceOpenFailure& failure) {
    EndStage(text, StageKind::kError,
             wxString::Format("ERROR (Could not open %s: error %lu)\n", failure.name,
                              static_cast<unsigned long>(failure.error)));
    const wxString what =
        wxString::Format("Could not open the %s service; nothing was removed", failure.name);
    ShowSystemError(what.utf8_str(), failure.error);
}

StageEnd ReopenServiceManager(SC_HANDLE* manager) {
    // The old handle is gone whether or not the new one opens, so callers must not keep a copy of
    // it.
    CloseServiceHandle(*manager);
    *manager = OpenServiceManager();
    if (*manager) return std::nullopt;
    // Saved before the error box, whose own calls could change the last error.
    const DWORD error = GetLastError();
    ShowSystemError(texts::kNoServiceManager, error);
    return UnreachableServiceManagerEnd(error);
}

StopOutcome StopAndDeleteService(SC_HANDLE service, const char* processName) {
    SERVICE_STATUS status{};
    // The result is ignored because a service that isn't running refuses the stop as well; the
    // state polled below decides.
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    wxYield();
    StopOutcome outcome;
    outcome.reportedStopped = WaitForServiceStop(service);
    // Killing is the fallback for a service that didn't report its stop. The driver passes null
    // and skips it, so its `stopped` always equals `reportedStopped`.
    if (!outcome.reportedStopped && processName && IsProcessRunning(processName)) {
        KillProcessesByName(processName);
    }
    PrescribedWait(kPauseBeforeDeleteMs);
    // This only marks the service: the manager drops it once it has stopped and every open handle
    // to it is closed, so the handle is closed right after. The caller's copy is then invalid and
    // has to be cleared.
    DeleteService(service);
    CloseServiceHandle(service);
    // A failed status query is never taken for a state: without a reported
    // stop, only the absence of the service's processes says it stopped.
    outcome.stopped = outcome.reportedStopped || (processName && !IsProcessRunning(processName));
    return outcome;
}
