// The lenient reader of the services' registry values (see service_values.h).
#include "common/service_values.h"

ValueRead ReadLenientServiceValue(const char* key, const char* valueName, DWORD* value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return ValueRead::kNoKey;
    }
    // Read into a 32-bit number whatever type the value is stored with, as
    // the services' readers always have: a value of up to four bytes reads
    // (zero-extended), a longer one does not fit and fails.
    DWORD read = 0, size = sizeof read;
    const LSTATUS status = RegQueryValueExA(opened, valueName, nullptr, nullptr,
                                            reinterpret_cast<BYTE*>(&read), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) return ValueRead::kNoValue;
    *value = read;
    return ValueRead::kRead;
}
