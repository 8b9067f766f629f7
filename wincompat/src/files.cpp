// Files (kernel32 and the C runtime): the system directory, deleting files
// and directories, and moving files now or at the next restart.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "last_error.h"
#include "pending_file_operations.h"
#include "wincompat/files.h"
#include "wincompat/machine.h"

using namespace wincompat;

namespace {

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string ParentDirectory(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Windows tells a missing file (2) from a missing directory on the way to it
// (3); Linux says ENOENT for both.
DWORD Win32FromPathErrno(const char* path, int error) {
    if (error == ENOENT && !IsDirectory(ParentDirectory(path))) return ERROR_PATH_NOT_FOUND;
    return Win32FromErrno(error);
}

// The C runtime's errno for a Windows error, as its own mapping gives it.
int ErrnoFromWin32(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_SHARING_VIOLATION:
            return EACCES;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_NOT_ENOUGH_MEMORY:
            return ENOMEM;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        default:
            return EINVAL;
    }
}

// rename(2) without replacing an existing destination.
int RenameNoReplace(const char* from, const char* to) {
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL) return errno;
    // A file system without RENAME_NOREPLACE: check, then rename.
    if (Exists(to)) return EEXIST;
    return rename(from, to) == 0 ? 0 : errno;
}

// The cross-device move that MOVEFILE_COPY_ALLOWED allows: copy, then delete.
// Windows moves only files this way, not directories.
int CopyThenDelete(const char* from, const char* to, bool replace) {
    if (IsDirectory(from)) return EXDEV;
    std::error_code error;
    const auto options = replace ? std::filesystem::copy_options::overwrite_existing
                                 : std::filesystem::copy_options::none;
    if (!std::filesystem::copy_file(from, to, options, error))
        return error ? error.value() : EEXIST;
    if (unlink(from) != 0) return errno;
    return 0;
}

BOOL MoveNow(const char* from, const char* to, DWORD flags) {
    const bool replace = flags & MOVEFILE_REPLACE_EXISTING;
    int error = replace ? (rename(from, to) == 0 ? 0 : errno) : RenameNoReplace(from, to);
    if (error == EXDEV && (flags & MOVEFILE_COPY_ALLOWED))
        error = CopyThenDelete(from, to, replace);
    if (!error) return TRUE;
    struct stat st;
    if (lstat(from, &st) != 0) return FailWith(Win32FromPathErrno(from, errno));
    // The source is there, so a missing part belongs to the destination's path.
    if (error == ENOENT) return FailWith(ERROR_PATH_NOT_FOUND);
    return FailWithErrno(error);
}

}  // namespace

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    // The first use creates the machine. Should that fail, the caller meets
    // the error on its first file operation there, as it would on Windows
    // with a damaged system directory.
    EnsureMachineTree();
    const std::string directory = SystemDirectory();
    if (!buffer || size <= directory.size()) return static_cast<UINT>(directory.size() + 1);
    memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<UINT>(directory.size());
}

BOOL DeleteFileA(LPCSTR fileName) {
    if (!fileName) return FailWith(ERROR_INVALID_PARAMETER);
    // unlink refuses a directory with EISDIR, which Windows reports as 5.
    if (unlink(fileName) != 0) return FailWith(Win32FromPathErrno(fileName, errno));
    return TRUE;
}

int _unlink(const char* fileName) {
    if (DeleteFileA(fileName)) return 0;
    errno = ErrnoFromWin32(GetLastError());
    return -1;
}

BOOL RemoveDirectoryA(LPCSTR pathName) {
    if (!pathName) return FailWith(ERROR_INVALID_PARAMETER);
    if (rmdir(pathName) == 0) return TRUE;
    const int error = errno;
    // POSIX allows EEXIST for a directory that is not empty.
    if (error == EEXIST || error == ENOTEMPTY) return FailWith(ERROR_DIR_NOT_EMPTY);
    // A file where a directory was named is "directory name not valid".
    if (error == ENOTDIR && Exists(pathName) && !IsDirectory(pathName)) {
        return FailWith(ERROR_DIRECTORY);
    }
    return FailWith(Win32FromPathErrno(pathName, error));
}

BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags) {
    if (!existingFileName) return FailWith(ERROR_INVALID_PARAMETER);
    if (flags & MOVEFILE_DELAY_UNTIL_REBOOT) {
        if (flags & MOVEFILE_COPY_ALLOWED) return FailWith(ERROR_INVALID_PARAMETER);
        DWORD error = AppendPendingFileOperation(existingFileName, newFileName,
                                                 flags & MOVEFILE_REPLACE_EXISTING);
        if (error != ERROR_SUCCESS) return FailWith(error);
        return TRUE;
    }
    // Only a move at the next restart can delete its source.
    if (!newFileName) return FailWith(ERROR_INVALID_PARAMETER);
    return MoveNow(existingFileName, newFileName, flags);
}
