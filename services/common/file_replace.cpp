// Replacing a file in one step (see file_replace.h).
#include "services/common/file_replace.h"

namespace services {
namespace {

DWORD WriteAndFlush(HANDLE file, const BYTE* bytes, size_t size) {
    DWORD written = 0;
    if (!WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr)) {
        return GetLastError();
    }
    if (written != size) return ERROR_DISK_FULL;
    if (!FlushFileBuffers(file)) return GetLastError();
    return ERROR_SUCCESS;
}

}  // namespace

std::string SiblingPath(const std::string& target, const char* mark) {
    const size_t dot = target.find_last_of("./");
    const size_t stemEnd = dot != std::string::npos && target[dot] == '.' ? dot : target.size();
    return target.substr(0, stemEnd) + "." + mark + target.substr(stemEnd);
}

std::string IncomingPath(const std::string& target) {
    return SiblingPath(target, "new");
}

DWORD WriteNewFile(const std::string& path, const BYTE* bytes, size_t size) {
    DeleteFileA(path.c_str());
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    const DWORD error = WriteAndFlush(file, bytes, size);
    CloseHandle(file);
    if (error != ERROR_SUCCESS) DeleteFileA(path.c_str());
    return error;
}

DWORD ReplaceFileContents(const std::string& target, const BYTE* bytes, size_t size) {
    const std::string incoming = IncomingPath(target);
    DWORD error = WriteNewFile(incoming, bytes, size);
    if (error != ERROR_SUCCESS) return error;
    if (!MoveFileExA(incoming.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        error = GetLastError();
        DeleteFileA(incoming.c_str());
    }
    return error;
}

}  // namespace services
