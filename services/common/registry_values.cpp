// The services' registry values (see registry_values.h).
#include "services/common/registry_values.h"

namespace services {

LSTATUS WriteServiceValue(const char* key, const char* valueName, DWORD value) {
    HKEY opened = nullptr;
    LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                     KEY_SET_VALUE, nullptr, &opened, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status = RegSetValueExA(opened, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                            sizeof value);
    RegCloseKey(opened);
    return status;
}

LSTATUS ReadStrictServiceValue(const char* key, const char* valueName, DWORD* value) {
    HKEY opened = nullptr;
    LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened);
    if (status != ERROR_SUCCESS) return status;
    DWORD read = 0;
    DWORD size = sizeof read;
    status = RegQueryValueExA(opened, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&read),
                              &size);
    RegCloseKey(opened);
    if (status == ERROR_MORE_DATA || (status == ERROR_SUCCESS && size != sizeof read)) {
        return ERROR_INVALID_DATA;
    }
    if (status == ERROR_SUCCESS) *value = read;
    return status;
}

}  // namespace services
