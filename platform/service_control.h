// The service-manager calls of the setup program, with the access rights it
// always asks for, and the wait for a service to stop.
#pragma once

#include "platform/win32.h"

// OpenSCManagerA on the local machine's default database with all access.
SC_HANDLE OpenServiceManager();

// OpenServiceA with all access; null when the service is not installed or
// not accessible (no error code is told apart).
SC_HANDLE OpenManagedService(SC_HANDLE manager, const char* name);

// True when OpenServiceA finds `name`. The handles are closed again.
bool IsServiceInstalled(SC_HANDLE manager, const char* name);

// After a stop request: up to 40 polls, each sleeping 10 ms, letting the GUI
// handle pending events, then querying the state; ends early once a query
// succeeds with SERVICE_STOPPED. Returns whether that was seen.
bool WaitForServiceStop(SC_HANDLE service);

// Sends SERVICE_CONTROL_STOP (its result is not looked at) and waits as above.
bool StopServiceAndWait(SC_HANDLE service);

// Starts the service once a stop still under way has ended (a stopping
// service takes no start; one that already runs counts as started) and
// gives it up to 10 s to report SERVICE_RUNNING. Returns whether it did.
bool StartServiceAndWait(SC_HANDLE service);
