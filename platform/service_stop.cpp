// The wait for a service to stop (see service_stop.h).
#include "platform/service_stop.h"

StopWaitResult WaitForStop(SC_HANDLE service, const StopWaitPlan& plan) {
    StopWaitResult result;
    for (int look = 0; look < plan.looks; ++look) {
        // The pause comes first, so even a service that has already stopped costs one.
        plan.pause(plan.pauseMs);
        if (plan.pump) plan.pump();
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status)) {
            // A failed look keeps lastState from an earlier answer, and a later answer does not
            // clear lastError.
            result.lastError = GetLastError();
            continue;
        }
        result.anyAnswer = true;
        result.lastState = status.dwCurrentState;
        if (status.dwCurrentState == SERVICE_STOPPED) {
            result.stopped = true;
            break;
        }
    }
    return result;
}
