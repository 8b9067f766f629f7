// The file operations that wait for the next restart, in the registry value
// where Windows keeps them.
#include "pending_file_operations.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include "wincompat/errors.h"
#include "wincompat/machine.h"
#include "wincompat/registry.h"

namespace wincompat {
namespace {

const char kSessionManagerKey[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kValueName[] = "PendingFileRenameOperations";
const char kNtPrefix[] = "\\??\\";

// The full path, as Windows stores it: made absolute from the working
// directory, "." and ".." resolved by name, links left alone.
std::string FullPath(const char* path) {
    std::error_code ignored;
    return std::filesystem::absolute(path, ignored).lexically_normal().string();
}

// The pairs of a REG_MULTI_SZ value: source, destination, source, ... An
// empty source ends the list; an empty destination is a delete.
std::vector<PendingFileOperation> ParsePairs(const std::string& data) {
    std::vector<PendingFileOperation> operations;
    size_t at = 0;
    auto next = [&](std::string* text) {
        if (at >= data.size()) return false;
        size_t end = data.find('\0', at);
        if (end == std::string::npos) end = data.size();
        *text = data.substr(at, end - at);
        at = end + 1;
        return true;
    };
    PendingFileOperation operation;
    while (next(&operation.source) && !operation.source.empty()) {
        if (!next(&operation.destination)) operation.destination.clear();
        operations.push_back(operation);
    }
    return operations;
}

std::string SerializePairs(const std::vector<PendingFileOperation>& operations) {
    std::string data;
    for (const PendingFileOperation& operation : operations) {
        data += operation.source + '\0' + operation.destination + '\0';
    }
    return data + '\0';
}

DWORD ReadValue(HKEY key, std::string* data) {
    DWORD type = 0, size = 0;
    LSTATUS status = RegQueryValueExA(key, kValueName, nullptr, &type, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND) {
        data->clear();
        return ERROR_SUCCESS;
    }
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    data->assign(size, '\0');
    status = RegQueryValueExA(key, kValueName, nullptr, &type,
                              reinterpret_cast<BYTE*>(data->data()), &size);
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    data->resize(size);
    // A value of another type holds no operations; Windows would ignore it too.
    if (type != REG_MULTI_SZ) data->clear();
    return ERROR_SUCCESS;
}

// Serialises appends between processes: the value is read, extended and
// written in separate registry calls.
class AppendLock {
  public:
    AppendLock() {
        const std::string path = SystemDirectory() + "/config/" + kValueName + ".lock";
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~AppendLock() {
        if (fd_ >= 0) close(fd_);  // releases the lock
    }
    AppendLock(const AppendLock&) = delete;
    AppendLock& operator=(const AppendLock&) = delete;

  private:
    int fd_ = -1;
};

}  // namespace

DWORD AppendPendingFileOperation(const char* source, const char* destination, bool replace) {
    if (geteuid() != 0) return ERROR_ACCESS_DENIED;
    PendingFileOperation operation;
    operation.source = kNtPrefix + FullPath(source);
    if (destination && *destination) {
        operation.destination = (replace ? "!" : "") + (kNtPrefix + FullPath(destination));
    }
    DWORD error = static_cast<DWORD>(EnsureMachineTree());
    if (error != ERROR_SUCCESS) return error;
    AppendLock lock;
    HKEY key = nullptr;
    error = static_cast<DWORD>(
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr));
    if (error != ERROR_SUCCESS) return error;
    std::string data;
    error = ReadValue(key, &data);
    if (error == ERROR_SUCCESS) {
        std::vector<PendingFileOperation> operations = ParsePairs(data);
        operations.push_back(operation);
        data = SerializePairs(operations);
        error = static_cast<DWORD>(RegSetValueExA(key, kValueName, 0, REG_MULTI_SZ,
                                                  reinterpret_cast<const BYTE*>(data.data()),
                                                  static_cast<DWORD>(data.size())));
    }
    RegCloseKey(key);
    return error;
}

DWORD ReadPendingFileOperations(std::vector<PendingFileOperation>* operations) {
    operations->clear();
    HKEY key = nullptr;
    LSTATUS status =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManagerKey, 0, KEY_QUERY_VALUE, &key);
    if (status == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    std::string data;
    DWORD error = ReadValue(key, &data);
    RegCloseKey(key);
    if (error == ERROR_SUCCESS) *operations = ParsePairs(data);
    return error;
}

}  // namespace wincompat
