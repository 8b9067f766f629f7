// The service steps that the install and uninstall sequences share: opening
// the service manager (and opening it again after deletions), finding the
// three services, and stopping and deleting one of them.
#pragma once

#include "platform/win32.h"

// The three services, each null when it is not installed (or cannot be
// opened).
struct ServiceHandles {
    SC_HANDLE a = nullptr;  // TessSvcA
    SC_HANDLE b = nullptr;  // TessSvcB
    SC_HANDLE k = nullptr;  // TessSvcK, the driver
};
ServiceHandles OpenTheThreeServices(SC_HANDLE manager);

// Closes `manager` and opens a new one. When that fails: the system error box
// (unless boxes are off) and the end of the program with exit code 3.
SC_HANDLE ReopenServiceManager(SC_HANDLE manager);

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
