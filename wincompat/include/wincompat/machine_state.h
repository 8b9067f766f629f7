// Whether a machine root holds a machine, is still to be set up, or has lost
// its database. This header is wincompat's own and the tool's, not the
// product's.
#pragma once

namespace wincompat {

enum class MachineDatabaseState {
    kFresh,    // the root is missing or an empty directory: the first use sets it up
    kPresent,  // the database file is there (whether it is sound shows on opening)
    kMissing,  // the root holds a machine whose database has gone
};

MachineDatabaseState InspectMachineDatabase();

}  // namespace wincompat
