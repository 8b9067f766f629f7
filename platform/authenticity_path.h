// The file-level steps that both systems' authenticity checks take first:
// a file that cannot be opened fails before any other call, and so does a
// path that does not fit Windows' trust calls (a wide string of at most
// MAX_PATH units with its terminator).
#pragma once

#include <cstdio>

#include "platform/win32.h"

// True with `widePath` filled when the file opens and its path fits.
inline bool OpenableWithinPathLimit(LPCSTR path, WCHAR (&widePath)[MAX_PATH]) {
    std::FILE* probe = std::fopen(path, "rb");
    if (!probe) return false;
    std::fclose(probe);
    return MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) != 0;
}
