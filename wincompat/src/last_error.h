// Internal: the errno-to-Windows table and the helpers that set the thread's
// last error at the public boundary.
#pragma once

#include "wincompat/errors.h"

namespace wincompat {

// One row per errno value that the layer can meet; anything else becomes
// ERROR_GEN_FAILURE (31).
DWORD Win32FromErrno(int errnoValue);

// Sets the last error from `code` and returns FALSE, for one-line failures:
// `return FailWith(ERROR_INVALID_HANDLE);`
inline BOOL FailWith(DWORD code) {
    SetLastError(code);
    return FALSE;
}
inline BOOL FailWithErrno(int errnoValue) {
    return FailWith(Win32FromErrno(errnoValue));
}

}  // namespace wincompat
