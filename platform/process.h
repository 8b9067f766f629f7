// Administrator, privilege and process helpers: the bitness question, the
// administrator check, the five token privileges that installing and testing
// the services and the driver need, and finding or forcibly ending processes
// by the name of their executable. None of them shows a message or logs;
// their callers do.
#pragma once

// Nonzero when this program runs under the 32-bit emulation of 64-bit
// Windows; 0 otherwise and whenever the question cannot be asked.
int IsWow64();

// Whether the machine is 64-bit: a 64-bit program runs only on one, and a
// 32-bit program learns it from IsWow64.
bool IsSystem64Bit();

// Nonzero when the process's effective token is a member of the built-in
// Administrators group; 0 otherwise and on any failure.
int IsUserAdmin();

// Enables SeDebugPrivilege, SeLoadDriverPrivilege, SeSecurityPrivilege,
// SeProfileSingleProcessPrivilege and SeSystemEnvironmentPrivilege, in that
// order. Returns 1 when all five were enabled. Otherwise returns 0 with the
// reason in `buffer` ("Could not enable <name>", or an empty text): at most
// `limit` bytes are written, and a text that fills them all is not
// terminated, so callers pass a zero-filled buffer one byte longer than
// `limit`. A limit below 1 returns 0 and leaves the buffer alone.
int EnablePrivileges(char* buffer, int limit);

// 1 when a process whose executable's name begins with `name` (any letter
// case) runs, else 0. An empty name matches nothing.
int IsProcessRunning(const char* name);

// Forcibly ends every process whose executable's name begins with `name`
// (any letter case). An empty name matches nothing.
void KillProcessesByName(const char* name);
