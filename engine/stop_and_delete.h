// The service steps that the install and uninstall sequences share: opening
// the service manager (and opening it again after deletions), finding the
// three services, and stopping and deleting one of them.
#pragma once

#include "engine/sequence_end.h"
#include "platform/win32.h"

class wxTextCtrl;

// The three services, each null when it is not installed.
struct ServiceHandles {
    SC_HANDLE a = nullptr;  // TessSvcA
    SC_HANDLE b = nullptr;  // TessSvcB
    SC_HANDLE k = nullptr;  // TessSvcK, the driver
};

// Why the three services could not be looked at: the first that failed to
// open for another reason than not existing, and the error code.
struct ServiceOpenFailure {
    const char* name = nullptr;  // null: every service was opened or does not exist
    DWORD error = ERROR_SUCCESS;
};

// Only ERROR_SERVICE_DOES_NOT_EXIST means that a service is absent. Any other
// failure (a damaged or read-only database, a full disk) is returned, with
// every handle of `*services` closed and null, so that nothing is removed on
// the strength of a look that failed.
ServiceOpenFailure OpenTheThreeServices(SC_HANDLE manager, ServiceHandles* services);

// The end of a "Searching for TessSvcA" stage that could not look: the red
// word with the service and code, and the box (in the log when no-display
// suppresses it).
void ReportServiceOpenFailure(wxTextCtrl* text, const ServiceOpenFailure& failure);

// Closes *manager and opens a new one into it. When that fails: the system
// error box (unless boxes are off), *manager null and the end with exit
// code 3.
StageEnd ReopenServiceManager(SC_HANDLE* manager);

// How a stop-and-delete went.
struct StopOutcome {
    bool reportedStopped = false;  // a status query reported SERVICE_STOPPED
    bool stopped = false;          // that, or no process of the service's name runs any more
};

// Asks the service to stop, polls its state up to 40 times 10 ms (letting the
// GUI work), kills its processes by `processName` when it did not stop
// (null for the driver, which has none), pauses 500 ms, marks it for
// deletion and closes `service`.
StopOutcome StopAndDeleteService(SC_HANDLE service, const char* processName);
