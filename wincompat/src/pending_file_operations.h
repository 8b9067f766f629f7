// Internal: the file operations that wait for the next restart, kept as
// Windows keeps them: pairs of strings in the REG_MULTI_SZ value
// PendingFileRenameOperations under
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager. The source is
// "\??\" + its full path; the destination is "\??\" + its full path, with
// "!" in front when it may replace an existing file, or empty for a delete.
#pragma once

#include <string>
#include <vector>

#include "wincompat/types.h"

namespace wincompat {

struct PendingFileOperation {
    std::string source;       // as stored, "\??\" and the path
    std::string destination;  // as stored; empty: delete the source
};

// Appends one operation. Only an administrator may (ERROR_ACCESS_DENIED
// otherwise). `destination` null or empty: delete the source at restart.
DWORD AppendPendingFileOperation(const char* source, const char* destination, bool replace);

// The operations in the order in which they were added.
DWORD ReadPendingFileOperations(std::vector<PendingFileOperation>* operations);

}  // namespace wincompat
