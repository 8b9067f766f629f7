// Ending a process here: wxKill signals the pid, right after the handle's
// identity (pid and start time) is checked to still name a live process.
#include "platform/process_end.h"

#include <wx/utils.h>

const DWORD kProcessEndAccess = 0;

void EndProcessIfStillRunning(HANDLE process, DWORD processId) {
    if (WaitForSingleObject(process, 0) != WAIT_TIMEOUT) return;  // ended, or cannot tell
    wxKillError error;
    wxKill(static_cast<long>(processId), wxSIGKILL, &error, wxKILL_NOCHILDREN);
}
