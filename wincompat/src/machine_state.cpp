// Telling a fresh machine root from one whose database has gone: opening the
// database would set up an empty machine in both, and only the first may
// happen silently.
#include "wincompat/machine_state.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>

#include "database.h"
#include "wincompat/machine.h"

namespace wincompat {
namespace {

// True for a directory with no entries; false for anything else, and for a
// directory that cannot be read (it is not known to be empty).
bool IsEmptyDirectory(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir) return false;
    bool empty = true;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

}  // namespace

MachineDatabaseState InspectMachineDatabase() {
    struct stat st;
    if (stat(MachineDatabasePath().c_str(), &st) == 0) return MachineDatabaseState::kPresent;
    const std::string root = MachineRoot();
    if ((stat(root.c_str(), &st) != 0 && errno == ENOENT) || IsEmptyDirectory(root)) {
        return MachineDatabaseState::kFresh;
    }
    return MachineDatabaseState::kMissing;
}

}  // namespace wincompat
