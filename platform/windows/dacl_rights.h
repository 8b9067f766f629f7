// Whom a DACL lets change a file or directory, for the "can others change
// this path" check (path_owners.cpp): every ACE kind that can allow is read,
// and an ACE that cannot be read or whose kind is not known counts as
// allowing others. And the DACL that the programs the setup program makes
// get (directory_files.cpp).
#pragma once

#include <windows.h>

// Whether the machine itself stands behind `sid`: Administrators, SYSTEM,
// TrustedInstaller, or CREATOR OWNER (an inherit-only ACE's stand-in for the
// one who makes the file: the administrator, for what the setup program
// makes).
bool IsMachinesOwn(PSID sid);

// Whether `dacl` allows anyone but the machine one of `rights`. With
// `inherited` the inherit-only ACEs count too: they do not apply to the
// directory itself but to what is made inside it, which takes them. A null
// DACL allows everyone everything.
bool DaclGrantsOthers(const ACL* dacl, ACCESS_MASK rights, bool inherited);

// The DACL of a program that the setup program makes: SYSTEM and
// Administrators may do everything, Users may read and run it, nobody else
// anything. `acl` has `size` bytes (kProgramDaclSize is enough).
inline constexpr DWORD kProgramDaclSize = 256;
bool BuildProgramDacl(ACL* acl, DWORD size);
