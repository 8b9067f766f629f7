// Telling a fresh machine root from one whose database has gone: opening the
// database would set up an empty machine in both, and only the first may
// happen silently.
#include "wincompat/machine_state.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "database.h"
#include "wincompat/machine.h"

namespace wincompat {
namespace {

// True for a directory with at least one entry; false for anything else,
// and for a directory that cannot be read (it is not known to hold anything).
bool HoldsEntries(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    bool holds = false;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            holds = true;
            break;
        }
    }
    closedir(dir);
    return holds;
}

}  // namespace

bool MachineDatabaseLost() {
    struct stat st;
    if (stat(MachineDatabasePath().c_str(), &st) == 0) return false;
    return errno == ENOENT && HoldsEntries(MachineRoot());
}

}  // namespace wincompat
