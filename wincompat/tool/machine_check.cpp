// The machine check before a tool command.
#include "machine_check.h"

#include <cstdio>
#include <cstring>

#include "wincompat/machine.h"
#include "wincompat/machine_state.h"

namespace wincompat_tool {

bool MachineDatabaseIsThere() {
    if (!wincompat::MachineDatabaseLost()) return true;
    const std::string root = wincompat::MachineRoot();
    fprintf(stderr,
            "ERROR: The machine database is missing: %s holds a machine, but not "
            "%s/Windows/System32/config/machine.db.\n"
            "Its registry, services and firewall settings cannot be read. Restore the file, or "
            "empty the directory to set up a fresh machine.\n",
            root.c_str(), root.c_str());
    return false;
}

bool MachineReadyFor(const char* command) {
    if (!strcmp(command, "shutdown") || !strcmp(command, "reboot")) return true;
    return MachineDatabaseIsThere();
}

}  // namespace wincompat_tool
