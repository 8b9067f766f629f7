// The system directory's write check.
#include "engine/system_directory_check.h"

#include <string>

#include "common/components.h"

DWORD SystemDirectoryWriteError() {
    const std::string directory = components::SystemDirectory();
    if (directory.empty()) return ERROR_FILENAME_EXCED_RANGE;
    // A name of this process's own, so that two runs never share it; one left
    // by a killed run is replaced (a link is deleted, never followed).
    const std::string path =
        directory + PATH_SEP + ".tgsvc-write-check." + std::to_string(GetCurrentProcessId());
    DeleteFileA(path.c_str());
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return GetLastError();
    // A byte, not just a name: a full disk still takes an empty file. The
    // file systems reserve the space when the byte is written, so no flush
    // (which would cost the install time) is needed to meet a full disk.
    const char byte = 0;
    DWORD written = 0;
    DWORD error = ERROR_SUCCESS;
    if (!WriteFile(file, &byte, 1, &written, nullptr)) {
        error = GetLastError();
    } else if (written != 1) {
        error = ERROR_DISK_FULL;
    }
    CloseHandle(file);
    if (!DeleteFileA(path.c_str()) && error == ERROR_SUCCESS) error = GetLastError();
    return error;
}
