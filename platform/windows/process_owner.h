// Who runs a process, as the Windows build asks it: the machine layer of
// the Linux build answers "is it the administrator's" in its own tables
// (its UDP table's owner column); on Windows the answer comes from the
// process's token. Calls that only the Linux machine layer has get their
// Windows versions in this folder, for every Windows program.
#pragma once

#include "platform/win32.h"

namespace windows_calls {

// True when the process `pid` runs as LocalSystem or with the Administrators
// group enabled in its token (an elevated administrator; a filtered token,
// where the group is for denying only, does not count). False when the
// process is gone or its token cannot be read.
bool ProcessRunsAsAdministrator(DWORD pid);
// The same for a process already open (with query rights), so that the
// answer is about that process even when its pid is handed out again.
bool ProcessHandleRunsAsAdministrator(HANDLE process);

}  // namespace windows_calls
