// Internal: handing registry data and names out to a caller's buffers, with
// the size rules that Windows' registry calls share.
#pragma once

#include <cstring>

#include "wincompat/errors.h"

namespace wincompat {

// Data into `buffer` of `*size` bytes. A null buffer only asks for the size.
// A buffer too small gets ERROR_MORE_DATA and stays untouched; `*size`
// always ends as the size the data needs.
inline DWORD CopyDataOut(const void* data, DWORD dataSize, LPBYTE buffer, LPDWORD size) {
    if (!buffer) {
        if (size) *size = dataSize;
        return ERROR_SUCCESS;
    }
    const DWORD room = *size;
    *size = dataSize;
    if (room < dataSize) return ERROR_MORE_DATA;
    if (dataSize) memcpy(buffer, data, dataSize);
    return ERROR_SUCCESS;
}

// A name into `buffer` of `*length` characters including the terminator;
// on success `*length` is the name's length without it. A buffer too small
// gets ERROR_MORE_DATA and both stay untouched.
inline DWORD CopyNameOut(const char* name, DWORD nameLength, LPSTR buffer, LPDWORD length) {
    if (*length <= nameLength) return ERROR_MORE_DATA;
    memcpy(buffer, name, nameLength);
    buffer[nameLength] = '\0';
    *length = nameLength;
    return ERROR_SUCCESS;
}

}  // namespace wincompat
