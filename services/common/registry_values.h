// The services' numbers in the registry: 32-bit values under their keys in
// HKEY_LOCAL_MACHINE (the components table names the keys and values).
#pragma once

#include "platform/win32.h"

namespace services {

// Creates the key when missing. Returns the Reg* error code.
LSTATUS WriteServiceValue(const char* key, const char* valueName, DWORD value);

// Strict: only a value of exactly 4 bytes reads. Returns the Reg* error
// code: ERROR_FILE_NOT_FOUND when the key or value is missing,
// ERROR_INVALID_DATA for a value that is not 4 bytes long. (The setup
// program reads the same values leniently: common/service_values.h.)
LSTATUS ReadStrictServiceValue(const char* key, const char* valueName, DWORD* value);

}  // namespace services
