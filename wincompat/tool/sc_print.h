// How the wincompat tool writes service states and failures, in the manner
// of sc.exe.
#pragma once

#include <cstdio>
#include <string>

#include "wincompat/windows.h"

namespace wincompat_tool {

// A status block: SERVICE_NAME, then DISPLAY_NAME when given, TYPE, STATE
// with its number, name and accepted controls, the exit codes, CHECKPOINT,
// WAIT_HINT, and PID and FLAGS when `process` is given.
void PrintServiceStatus(const std::string& name, const char* displayName,
                        const SERVICE_STATUS& status, const SERVICE_STATUS_PROCESS* process);

// "[SC] CALL FAILED CODE:" and the system's text for the code, on `out`
// (stdout for sc, as sc.exe writes it). Returns 1.
int PrintScFailure(const char* call, DWORD error, const std::string& serviceName = "",
                   FILE* out = stderr);

// The QUERY_SERVICE_CONFIG block that sc.exe's qc writes, after its
// SERVICE_NAME line.
void PrintServiceConfig(const std::string& name, const QUERY_SERVICE_CONFIGA& config);

const char* StateName(DWORD state);

}  // namespace wincompat_tool
