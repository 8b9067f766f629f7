// The uninstall registration: a copy of the running program in a chosen
// directory, and the Uninstall key that names it in the machine's list of
// installed programs.
#pragma once

#include <string>

// Copies the running program into `directory` (UTF-8, no trailing
// separator; empty: the system directory) and writes the six values of the
// Uninstall key, UninstallString being the copy's path in double quotes
// followed by " -u", and the values that deployment tools read besides
// (QuietUninstallString, InstallLocation, DisplayIcon, EstimatedSize,
// NoModify, NoRepair). A copy that cannot be made writes no key (one that is
// there stays as it was). Writes no progress text; the library's log tells
// why a copy failed. A program that already runs from the copy is left as
// it is. Returns whether the copy is there and the key was written.
bool RegisterUninstaller(const std::string& directory);

// The copy's full path for `directory`, as RegisterUninstaller makes it;
// empty when it cannot be formed.
std::string UninstallerCopyPath(const std::string& directory);

// The uninstaller copy that the Uninstall key names (its UninstallString
// without the switch and the quotes); empty when there is none.
std::string RegisteredUninstallerCopy();
