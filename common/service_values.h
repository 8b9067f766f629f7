// The setup program's reader of the services' numbers in the registry
// (HKEY_LOCAL_MACHINE, under the keys that the components table names): the
// service tests and --verify read them the same lenient way. The services
// themselves read their own values strictly
// (services/common/registry_values.h).
#pragma once

#include "platform/win32.h"

enum class ValueRead {
    kRead,     // read into a 32-bit number, whatever its stored type
    kNoKey,    // the key did not open
    kNoValue,  // the key opened, the value is missing or longer than four bytes
};

// Reads `valueName` under `key` into `*value`, which is left alone unless
// the result is kRead: a value of up to four bytes of any type reads,
// zero-extended.
ValueRead ReadLenientServiceValue(const char* key, const char* valueName, DWORD* value);
