// The one wait for a service to stop, after its stop request: a number of
// looks at its state, each after a pause. Who waits says how long, how a
// pause is spent (the setup program counts its waits, the services sleep)
// and what runs between the looks (the GUI's pending events, or nothing).
// Needs no GUI: the services use it too.
#pragma once

#include <functional>

#include "platform/win32.h"

struct StopWaitPlan {
    int looks = 0;
    unsigned long pauseMs = 0;                    // before each look
    std::function<void(unsigned long ms)> pause;  // sleeps `ms`
    std::function<void()> pump;                   // may be empty
};

struct StopWaitResult {
    bool stopped = false;    // a look saw SERVICE_STOPPED
    bool anyAnswer = false;  // some QueryServiceStatus succeeded
    DWORD lastState = 0;     // the state the last answer told
    DWORD lastError = 0;     // the last error of the last failed look
};

// Looks until a query answers SERVICE_STOPPED or the looks run out; a look
// whose query fails is a look spent.
StopWaitResult WaitForStop(SC_HANDLE service, const StopWaitPlan& plan);
