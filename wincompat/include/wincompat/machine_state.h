// Whether a machine root has lost its database. This header is wincompat's
// own and the tool's, not the product's.
#pragma once

namespace wincompat {

// True when the root is a directory that holds a machine (anything at all)
// but not its database file: opening the database would then set up an
// empty machine in place of the one that was there. A missing root or an
// empty directory is a fresh machine that the first use sets up; a root
// that is no directory fails on its own when it is used.
bool MachineDatabaseLost();

}  // namespace wincompat
