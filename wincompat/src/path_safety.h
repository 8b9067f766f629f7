// Internal: paths that other users may reach. Opening one part by part
// without following what they can change, and telling whether they can
// change what a path names (IsPathChangeableByOthersA).
#pragma once

#include "unique_fd.h"

namespace wincompat {

// Opens the directory `path` one part at a time from "/" (or the current
// directory for a relative path). A link on the way is followed only when
// the administrator owns it and no one else can change the directory it is
// in (so only the administrator decides where it leads); any other link, a
// link at the last part, and more than 40 links fail. On failure the result
// is empty and `*error` holds the errno: ELOOP for a link not followed,
// ENOTDIR for a part that is no directory.
UniqueFd OpenPathPartByPart(const char* path, int* error);

}  // namespace wincompat
