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
// Creates the root and its standard directories when missing; once they are
// there, later calls for the same root look no more. Returns a Windows error
// code (0 on success).
unsigned long EnsureMachineTree();
// "<root>/Users", where each user's profile lives.
std::string UsersDirectory();
// Creates the users' directory when missing, private to its maker until
// OpenUsersDirectory: the maker's own profile goes in first, so that no one
// can take its name. It is not a part of EnsureMachineTree: a machine made
// before it existed must stay usable by those who cannot create it. Returns
// a Windows error code.
unsigned long EnsureUsersDirectory();
// Opens the users' directory (when it is the caller's) to every user for
// their own profile, sticky as /tmp is (no one removes another's). Returns a
// Windows error code.
unsigned long OpenUsersDirectory();
// Forgets the cached root and closes the database, so that the next call
// reads WINCOMPAT_ROOT again. Tests that switch machines use it.
void ResetMachine();

}  // namespace wincompat
