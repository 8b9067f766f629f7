// How the wincompat tool writes service states and failures, in the manner
// of sc.exe.
#pragma once

#include <string>

#include "wincompat/windows.h"

namespace wincompat_tool {

// A status block: SERVICE_NAME, then DISPLAY_NAME when given, TYPE, STATE
// with its number, name and accepted controls, the exit codes, CHECKPOINT,
// WAIT_HINT, and PID and FLAGS when `process` is given.
void PrintServiceStatus(const std::string& name, const char* displayName,
                        const SERVICE_STATUS& status, const SERVICE_STATUS_PROCESS* process);

// "[SC] CALL FAILED CODE:" and the system's text for the code, on stderr.
// Returns 1, the tool's failure exit code.
int PrintScFailure(const char* call, DWORD error, const std::string& serviceName = "");

const char* StateName(DWORD state);

}  // namespace wincompat_tool
