// Internal: the kernel object behind an access token handle. A token stands
// for the calling process's credentials: its effective user id (the
// administrator is user id 0) and its capabilities (the privileges).
#pragma once

#include "handles.h"

namespace wincompat {

struct TokenObject : KernelObject {
    DWORD access = 0;  // the rights granted by OpenProcessToken
};

}  // namespace wincompat
