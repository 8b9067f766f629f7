// Internal: the firewall's rows in the machine database (fw_profile and
// fw_programs). Every function runs inside the caller's transaction and
// returns a Windows error code. Image paths are UTF-8 and compared byte for
// byte.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "wincompat/firewall_admin.h"

namespace wincompat {

// The profile row; a machine without one reads as a fresh machine's
// (available, on).
DWORD ReadFirewallProfile(sqlite3* db, bool* available, bool* enabled);
DWORD WriteFirewallAvailable(sqlite3* db, bool available);
DWORD WriteFirewallEnabled(sqlite3* db, bool enabled);

// ERROR_FILE_NOT_FOUND when the path is not listed.
DWORD FindFirewallProgram(sqlite3* db, const std::string& imagePath, FirewallProgram* program);
DWORD CountFirewallPrograms(sqlite3* db, long* count);
DWORD ListFirewallPrograms(sqlite3* db, std::vector<FirewallProgram>* programs);

// Lists the program, or overwrites the name and state of its entry.
DWORD PutFirewallProgram(sqlite3* db, const FirewallProgram& program);

// Change one listed entry; ERROR_FILE_NOT_FOUND when it is not listed, and
// for a new path ERROR_ALREADY_EXISTS when another entry has it.
DWORD SetFirewallProgramName(sqlite3* db, const std::string& imagePath, const std::string& name);
DWORD SetFirewallProgramEnabled(sqlite3* db, const std::string& imagePath, bool enabled);
DWORD SetFirewallProgramPath(sqlite3* db, const std::string& imagePath, const std::string& newPath);

// Takes the program off the list; ERROR_FILE_NOT_FOUND when it is not listed.
DWORD RemoveFirewallProgram(sqlite3* db, const std::string& imagePath);

}  // namespace wincompat
