// The services' numbers in the registry: 32-bit values under their keys in
// HKEY_LOCAL_MACHINE (the components table names the keys and values).
#pragma once

#include "platform/win32.h"

namespace services {

// Creates the key when missing. Returns the Reg* error code.
LSTATUS WriteServiceValue(const char* key, const char* valueName, DWORD value);

// ERROR_FILE_NOT_FOUND when the key or value is missing; a value that is
// not 4 bytes long is ERROR_INVALID_DATA.
LSTATUS ReadServiceValue(const char* key, const char* valueName, DWORD* value);

}  // namespace services
