// The machine check that comes before a tool command: a fresh root is set up
// by the command's first use, silently; a root whose database has gone is
// reported, and not made into an empty machine behind the user's back.
#pragma once

namespace wincompat_tool {

// True when the machine's database is there or the root is fresh. Otherwise
// writes what is wrong to stderr and returns false.
bool MachineDatabaseIsThere();

// Whether `command` may run on the machine as it is. Shutdown and reboot
// always may: they end the machine's processes even without the database,
// and check it themselves.
bool MachineReadyFor(const char* command);

}  // namespace wincompat_tool
