// Ending a process on Windows: TerminateProcess on the scan's own handle,
// which also keeps the pid from being reused until it is closed.
#include "platform/process_end.h"

const DWORD kProcessEndAccess = PROCESS_TERMINATE;

void EndProcessIfStillRunning(HANDLE process, DWORD) {
    if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return;  // ended, or cannot tell
    // The exit code a forcibly ended process reports.
    constexpr UINT kEndedExitCode = 1;
    TerminateProcess(process, kEndedExitCode);
}
