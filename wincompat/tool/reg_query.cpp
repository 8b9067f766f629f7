// wincompat reg query: a key's values and subkeys, one value, or a whole
// tree, laid out as reg.exe lays them out: a blank line, the key's full
// name, then each value indented as "    Name    REG_TYPE    data".
#include <cstdio>

#include "reg_tool.h"
#include "wincompat/registry_names.h"

namespace wincompat_tool {
namespace {

// Reads one value, under the name as it is stored. With `showUnset`, a
// missing default value reads as "(value not set)", as reg.exe shows it.
DWORD ReadNamedValue(HKEY key, const RegRequest& request, bool showUnset, RegValue* value) {
    std::vector<RegValue> values;
    DWORD error = ReadRegValues(key, &values);
    if (error) return error;
    for (RegValue& each : values) {
        if (wincompat::SameRegistryName(each.name, request.valueName)) {
            *value = std::move(each);
            return ERROR_SUCCESS;
        }
    }
    if (!request.valueName.empty() || !showUnset) return ERROR_FILE_NOT_FOUND;
    *value = RegValue{"", REG_SZ, "(value not set)"};
    return ERROR_SUCCESS;
}

// The key's name and values, then a blank line.
DWORD AppendKeyBlock(HKEY key, const std::string& name, std::string* out) {
    std::vector<RegValue> values;
    DWORD error = ReadRegValues(key, &values);
    if (error) return error;
    *out += name + "\n";
    for (const RegValue& value : values) *out += FormatRegValueLine(value) + "\n";
    *out += "\n";
    return ERROR_SUCCESS;
}

// Calls `visit` for the key and every key below it, subkeys in name order.
template <class Visit>
DWORD WalkTree(HKEY key, const std::string& name, Visit& visit) {
    DWORD error = visit(key, name);
    std::vector<std::string> children;
    if (!error) error = ReadRegSubkeys(key, &children);
    for (const std::string& child : children) {
        if (error) break;
        HKEY opened = nullptr;
        error = static_cast<DWORD>(RegOpenKeyExA(key, child.c_str(), 0, KEY_READ, &opened));
        if (error == ERROR_FILE_NOT_FOUND) {  // deleted meanwhile
            error = ERROR_SUCCESS;
            continue;
        }
        if (!error) error = WalkTree(opened, name + "\\" + child, visit);
        if (opened) RegCloseKey(opened);
    }
    return error;
}

DWORD QueryOneValue(HKEY key, const RegRequest& request, std::string* out) {
    RegValue value;
    DWORD error = ReadNamedValue(key, request, true, &value);
    if (error) return error;
    *out += "\n" + request.keyName + "\n" + FormatRegValueLine(value) + "\n\n";
    return ERROR_SUCCESS;
}

DWORD QueryKey(HKEY key, const RegRequest& request, std::string* out) {
    *out += "\n";
    DWORD error = AppendKeyBlock(key, request.keyName, out);
    std::vector<std::string> children;
    if (!error) error = ReadRegSubkeys(key, &children);
    for (const std::string& child : children) *out += request.keyName + "\\" + child + "\n";
    return error;
}

DWORD QueryTree(HKEY key, const RegRequest& request, std::string* out) {
    *out += "\n";
    auto visit = [&](HKEY each, const std::string& name) {
        return AppendKeyBlock(each, name, out);
    };
    return WalkTree(key, request.keyName, visit);
}

// /v or /ve with /s: every key of the tree that holds the value.
DWORD SearchTree(HKEY key, const RegRequest& request, std::string* out, int* matches) {
    *out += "\n";
    auto visit = [&](HKEY each, const std::string& name) {
        RegValue value;
        DWORD error = ReadNamedValue(each, request, false, &value);
        if (error == ERROR_FILE_NOT_FOUND) return static_cast<DWORD>(ERROR_SUCCESS);
        if (error) return error;
        *out += name + "\n" + FormatRegValueLine(value) + "\n\n";
        ++*matches;
        return static_cast<DWORD>(ERROR_SUCCESS);
    };
    DWORD error = WalkTree(key, request.keyName, visit);
    *out += "End of search: " + std::to_string(*matches) + " match(es) found.\n";
    return error;
}

}  // namespace

int RunRegQuery(const RegRequest& request) {
    HKEY key = nullptr;
    DWORD error =
        static_cast<DWORD>(RegOpenKeyExA(request.root, request.path.c_str(), 0, KEY_READ, &key));
    if (error) return PrintRegError(error);
    std::string out;
    int matches = 0;
    if (request.valueNamed && request.recursive) {
        error = SearchTree(key, request, &out, &matches);
    } else if (request.valueNamed) {
        error = QueryOneValue(key, request, &out);
    } else if (request.recursive) {
        error = QueryTree(key, request, &out);
    } else {
        error = QueryKey(key, request, &out);
    }
    RegCloseKey(key);
    if (error) return PrintRegError(error);
    fputs(out.c_str(), stdout);
    if (request.valueNamed && request.recursive && matches == 0) return kRegFailed;
    return kRegSucceeded;
}

}  // namespace wincompat_tool
