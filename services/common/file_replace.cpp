// Replacing a file in one step (see file_replace.h).
#include "services/common/file_replace.h"

namespace services {
namespace {

DWORD WriteNewFile(const std::string& path, const std::vector<BYTE>& bytes) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    DWORD error = ERROR_SUCCESS;
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr)) {
        error = GetLastError();
    } else if (written != bytes.size()) {
        error = ERROR_DISK_FULL;
    } else if (!FlushFileBuffers(file)) {
        error = GetLastError();
    }
    CloseHandle(file);
    return error;
}

}  // namespace

DWORD ReplaceFileContents(const std::string& target, const std::vector<BYTE>& bytes) {
    // One writer per target (each service writes its own dependant's
    // image), so a fixed name beside it will do; a leftover of an
    // interrupted copy is removed first.
    const std::string incoming = target + ".new";
    DeleteFileA(incoming.c_str());
    DWORD error = WriteNewFile(incoming, bytes);
    if (error == ERROR_SUCCESS &&
        !MoveFileExA(incoming.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = GetLastError();
    }
    if (error != ERROR_SUCCESS) DeleteFileA(incoming.c_str());
    return error;
}

}  // namespace services
