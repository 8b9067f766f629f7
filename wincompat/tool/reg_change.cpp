// wincompat reg add and delete: make a key or set a value; delete a key with
// everything below it, one value or all values. Overwriting and deleting
// ask first on stdin unless /f is given, as reg.exe does.
#include <cstdio>

#include "reg_tool.h"

namespace wincompat_tool {
namespace {

constexpr REGSAM kValueAccess = KEY_QUERY_VALUE | KEY_SET_VALUE;

int Succeeded() {
    printf("The operation completed successfully.\n");
    return kRegSucceeded;
}

int Cancelled() {
    printf("The operation was cancelled by the user.\n");
    return kRegFailed;
}

std::string ShownValueName(const std::string& name) {
    return name.empty() ? "(Default)" : name;
}

bool ValueExists(HKEY key, const std::string& name) {
    return RegQueryValueExA(key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

// The type and bytes that the request sets, or an error line on stderr.
bool EncodeRequestedValue(const RegRequest& request, DWORD* type, std::string* bytes) {
    ParseRegType(request.type, type);  // checked when the command line was read
    std::string problem;
    if (EncodeRegData(*type, request.data, request.separator, bytes, &problem)) return true;
    fprintf(stderr, "ERROR: %s\n", problem.c_str());
    return false;
}

// Sets the value that the request names (the default value when only /t or
// /d is given), asking before overwriting one unless forced.
int SetRequestedValue(HKEY key, const RegRequest& request, DWORD type, const std::string& bytes) {
    const std::string& name = request.valueName;
    if (!request.force && ValueExists(key, name) &&
        !ConfirmOnStdin("Value " + ShownValueName(name) + " exists, overwrite(Yes/No)? ")) {
        return Cancelled();
    }
    DWORD error = static_cast<DWORD>(RegSetValueExA(key, name.c_str(), 0, type,
                                                    reinterpret_cast<const BYTE*>(bytes.data()),
                                                    static_cast<DWORD>(bytes.size())));
    return error ? PrintRegError(error) : Succeeded();
}

int DeleteOneValue(HKEY key, const RegRequest& request) {
    if (!ValueExists(key, request.valueName)) return PrintRegError(ERROR_FILE_NOT_FOUND);
    if (!request.force && !ConfirmOnStdin("Delete the registry value " +
                                          ShownValueName(request.valueName) + " (Yes/No)? ")) {
        return Cancelled();
    }
    DWORD error = static_cast<DWORD>(RegDeleteValueA(key, request.valueName.c_str()));
    return error ? PrintRegError(error) : Succeeded();
}

int DeleteAllValues(HKEY key, const RegRequest& request) {
    if (!request.force && !ConfirmOnStdin("Delete all values under the registry key " +
                                          request.keyName + " (Yes/No)? ")) {
        return Cancelled();
    }
    std::vector<RegValue> values;
    DWORD error = ReadRegValues(key, &values);
    for (const RegValue& value : values) {
        if (error) break;
        error = static_cast<DWORD>(RegDeleteValueA(key, value.name.c_str()));
        if (error == ERROR_FILE_NOT_FOUND) error = ERROR_SUCCESS;  // gone meanwhile
    }
    return error ? PrintRegError(error) : Succeeded();
}

int DeleteKey(const RegRequest& request) {
    // A hive itself is never deleted (nor emptied by a slip of the keyboard).
    if (request.path.empty()) {
        fprintf(stderr, "ERROR: Invalid key name: a root key cannot be deleted.\n");
        return kRegBadUsage;
    }
    HKEY key = nullptr;
    DWORD error =
        static_cast<DWORD>(RegOpenKeyExA(request.root, request.path.c_str(), 0, KEY_READ, &key));
    if (error) return PrintRegError(error);
    RegCloseKey(key);
    if (!request.force &&
        !ConfirmOnStdin("Permanently delete the registry key " + request.keyName + " (Yes/No)? ")) {
        return Cancelled();
    }
    error = DeleteRegTree(request.root, request.path);
    return error ? PrintRegError(error) : Succeeded();
}

}  // namespace

int RunRegAdd(const RegRequest& request) {
    const bool setsValue = request.valueNamed || request.typed || request.hasData;
    DWORD type = REG_SZ;
    std::string bytes;
    if (setsValue && !EncodeRequestedValue(request, &type, &bytes)) return kRegBadUsage;
    HKEY key = nullptr;
    DWORD error = static_cast<DWORD>(RegCreateKeyExA(request.root, request.path.c_str(), 0, nullptr,
                                                     REG_OPTION_NON_VOLATILE, kValueAccess, nullptr,
                                                     &key, nullptr));
    if (error) return PrintRegError(error);
    const int result = setsValue ? SetRequestedValue(key, request, type, bytes) : Succeeded();
    RegCloseKey(key);
    return result;
}

int RunRegDelete(const RegRequest& request) {
    if (!request.valueNamed && !request.allValues) return DeleteKey(request);
    HKEY key = nullptr;
    DWORD error = static_cast<DWORD>(
        RegOpenKeyExA(request.root, request.path.c_str(), 0, kValueAccess, &key));
    if (error) return PrintRegError(error);
    const int result =
        request.allValues ? DeleteAllValues(key, request) : DeleteOneValue(key, request);
    RegCloseKey(key);
    return result;
}

}  // namespace wincompat_tool
