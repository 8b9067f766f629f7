// What lies under a registry key, for `wincompat reg`: its values in
// creation order, its subkeys in name order, and deleting a whole tree
// (RegDeleteKeyA removes only keys without subkeys).
#include "reg_tool.h"

namespace wincompat_tool {
namespace {

// Closes a key handle when it goes out of scope.
class OpenKey {
  public:
    OpenKey() = default;
    ~OpenKey() {
        if (key_) RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    PHKEY out() { return &key_; }
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

// Reads the value at `index` with buffers of the sizes that the key
// reports; ERROR_MORE_DATA when a value grew meanwhile.
DWORD ReadValueAt(HKEY key, DWORD index, DWORD maxName, DWORD maxData, RegValue* value) {
    std::string name(maxName + 1, '\0');
    std::string data(maxData, '\0');
    DWORD nameLength = maxName + 1;
    DWORD size = maxData;
    DWORD type = REG_NONE;
    LSTATUS status = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type,
                                   reinterpret_cast<BYTE*>(data.data()), &size);
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    value->name.assign(name, 0, nameLength);
    value->type = type;
    value->data.assign(data, 0, size);
    return ERROR_SUCCESS;
}

}  // namespace

DWORD ReadRegValues(HKEY key, std::vector<RegValue>* values) {
    // Another process may change the key between the calls: start again
    // with fresh sizes when a value no longer fits.
    for (int attempt = 0; attempt < 5; ++attempt) {
        DWORD maxName = 0, maxData = 0;
        LSTATUS status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                          nullptr, &maxName, &maxData, nullptr, nullptr);
        if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
        values->clear();
        DWORD error = ERROR_SUCCESS;
        for (DWORD index = 0; error == ERROR_SUCCESS; ++index) {
            RegValue value;
            error = ReadValueAt(key, index, maxName, maxData, &value);
            if (error == ERROR_SUCCESS) values->push_back(std::move(value));
        }
        if (error == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (error != ERROR_MORE_DATA) return error;
    }
    return ERROR_MORE_DATA;
}

DWORD ReadRegSubkeys(HKEY key, std::vector<std::string>* names) {
    names->clear();
    DWORD maxLength = 0;
    LSTATUS status = ERROR_MORE_DATA;
    for (DWORD index = 0;;) {
        if (status == ERROR_MORE_DATA) {  // first, or a longer name came meanwhile
            status = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &maxLength, nullptr,
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
            if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
        }
        std::string name(maxLength + 1, '\0');
        DWORD length = maxLength + 1;
        status =
            RegEnumKeyExA(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
        names->push_back(name.substr(0, length));
        ++index;
    }
}

DWORD DeleteRegTree(HKEY parent, const std::string& name) {
    OpenKey key;
    LSTATUS status = RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | DELETE, key.out());
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    std::vector<std::string> children;
    DWORD error = ReadRegSubkeys(key.get(), &children);
    for (const std::string& child : children) {
        if (error) break;
        error = DeleteRegTree(key.get(), child);
    }
    if (error) return error;
    return static_cast<DWORD>(RegDeleteKeyA(parent, name.c_str()));
}

}  // namespace wincompat_tool
