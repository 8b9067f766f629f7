// The machine: a directory (its root) holding the Windows tree and the
// machine database. WINCOMPAT_ROOT names it; the default is /var/lib/wincompat.
// This header is wincompat's own and the tool's, not the product's.
#pragma once

#include <string>

namespace wincompat {

// The root as the environment names it, without trailing slashes.
std::string MachineRoot();
// The same path in canonical form when it exists, for comparing two roots.
std::string CanonicalMachineRoot();
// "<root>/Windows/System32"
std::string SystemDirectory();
// Creates the root and its standard directories when missing. Returns a
// Windows error code (0 on success).
unsigned long EnsureMachineTree();
// Forgets the cached root and closes the database, so that the next call
// reads WINCOMPAT_ROOT again. Tests that switch machines use it.
void ResetMachine();

}  // namespace wincompat
