// Where a report may not be written: the system directory and the machine's
// folders in it (the registry's config folder, the drivers, the log folders),
// which hold the machine's own files. A report there would replace one of
// them with its text.
#pragma once

#include <string>

#include "platform/win32.h"

// Whether the report file `path` lies in the system directory or below it:
// by its absolute path with "." and ".." worked out, or by the identity of
// its directory with one of those folders (reached through a link).
bool IsInSystemFolders(const std::string& path);

// Whether the open directory is the system directory or one of its folders.
bool IsSystemFolder(HANDLE directory);
