// File handles (kernel32): CreateFileA and the calls on the handle it gives,
// over file descriptors kept in the handle table, and CreateDirectoryA.
#include <fcntl.h>
#include <linux/magic.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "file_modes.h"
#include "file_object.h"
#include "last_error.h"
#include "wincompat/files.h"

using namespace wincompat;

namespace {

// Seconds from 1601-01-01 (FILETIME's epoch) to 1970-01-01.
constexpr unsigned long long kEpochDifference = 11644473600ULL;

struct OpenPlan {
    int flags = 0;
    bool readable = false;
    bool writable = false;
};

bool IsDirectoryPath(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ParentOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A missing file is 2, a missing directory on the way to it is 3.
DWORD MissingPathError(const char* path) {
    return IsDirectoryPath(ParentOf(path)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

DWORD OpenError(const char* path, int error) {
    if (error == ENOENT) return MissingPathError(path);
    if (error == EEXIST) return ERROR_FILE_EXISTS;
    return Win32FromErrno(error);
}

// Rights to open flags. FILE_APPEND_DATA without FILE_WRITE_DATA appends.
void PlanAccess(DWORD access, OpenPlan* plan) {
    const bool all = access & GENERIC_ALL;
    plan->readable = all || (access & (GENERIC_READ | FILE_READ_DATA));
    const bool writeData = all || (access & (GENERIC_WRITE | FILE_WRITE_DATA));
    const bool appendData = access & FILE_APPEND_DATA;
    plan->writable = writeData || appendData;
    if (plan->readable && plan->writable) {
        plan->flags = O_RDWR;
    } else if (plan->writable) {
        plan->flags = O_WRONLY;
    } else {
        plan->flags = O_RDONLY;
    }
    if (appendData && !writeData) plan->flags |= O_APPEND;
}

// A descriptor for the symbolic link itself, for FILE_FLAG_OPEN_REPARSE_POINT.
int OpenLinkItself(const char* path) {
    return open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

FILETIME FileTimeOf(const timespec& time) {
    const unsigned long long ticks =
        (static_cast<unsigned long long>(time.tv_sec) + kEpochDifference) * 10000000ULL +
        static_cast<unsigned long long>(time.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD AttributesOf(const struct stat& st) {
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISLNK(st.st_mode)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

bool EndsWithNoCase(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           strcasecmp(text.c_str() + text.size() - end.size(), end.c_str()) == 0;
}

// Windows runs a program by its name, not by a permission: a new file may
// run when its name ends in ".exe". A log names what users asked of a
// service and is its writer's alone (the administrator's, for a service);
// any other new file is readable by all, as Windows' folder rights make it,
// and never runnable. Only the administrator writes any of them.
mode_t NewFileMode(const char* path) {
    if (EndsWithNoCase(path, ".exe")) return kProgramMode;
    if (EndsWithNoCase(path, ".log")) return kPrivateFileMode;
    return kFileMode;
}

// A file system whose files the kernel or a user's server makes up as they
// are read: a read may never end or never return.
bool IsPseudoFileSystem(int fd) {
    struct statfs fs;
    if (fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case 0x62656570UL:  // configfs
        case 0x65735546UL:  // fuse
            return true;
        default:
            return false;
    }
}

// Opens with the disposition's flags; `existed` tells whether the file was
// there before (for CREATE_ALWAYS and OPEN_ALWAYS).
int OpenWithDisposition(const char* path, int flags, DWORD disposition, bool* existed) {
    const mode_t mode = NewFileMode(path);
    *existed = true;
    switch (disposition) {
        case CREATE_NEW:
            *existed = false;
            return open(path, flags | O_CREAT | O_EXCL, mode);
        case OPEN_EXISTING:
            return open(path, flags);
        case TRUNCATE_EXISTING:
            return open(path, flags | O_TRUNC);
        case CREATE_ALWAYS:
        case OPEN_ALWAYS: {
            const int truncate = disposition == CREATE_ALWAYS ? O_TRUNC : 0;
            for (;;) {
                int fd = open(path, flags | O_CREAT | O_EXCL, mode);
                if (fd >= 0 || errno != EEXIST) {
                    *existed = false;
                    return fd;
                }
                fd = open(path, flags | truncate);
                // Removed between the two opens: create it again.
                if (fd >= 0 || errno != ENOENT) return fd;
            }
        }
        default:
            errno = EINVAL;
            return -1;
    }
}

}  // namespace

HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD /*shareMode*/,
                   LPSECURITY_ATTRIBUTES /*securityAttributes*/, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE /*templateFile*/) {
    if (!fileName || creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    OpenPlan plan;
    PlanAccess(desiredAccess, &plan);
    if (creationDisposition == TRUNCATE_EXISTING && !plan.writable) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const bool noFollow = flagsAndAttributes & FILE_FLAG_OPEN_REPARSE_POINT;
    // O_NONBLOCK so that a FIFO cannot hold the open; cleared right after.
    int flags = plan.flags | O_CLOEXEC | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0);
    bool existed = false;
    int fd = OpenWithDisposition(fileName, flags, creationDisposition, &existed);
    auto file = std::make_shared<FileObject>();
    if (fd < 0 && errno == ELOOP && noFollow) {
        fd = OpenLinkItself(fileName);
        file->isLink = fd >= 0;
        existed = true;
    }
    if (fd < 0) {
        SetLastError(OpenError(fileName, errno));
        return INVALID_HANDLE_VALUE;
    }
    file->fd = fd;
    // A file made here has its own mode, whatever the umask narrowed.
    if (!existed && fchmod(fd, NewFileMode(fileName)) != 0) {
        SetLastError(Win32FromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    file->readable = plan.readable && !file->isLink;
    file->writable = plan.writable && !file->isLink;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        SetLastError(Win32FromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    if (S_ISDIR(st.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (!file->isLink) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool reportsExisting =
        creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS;
    SetLastError(reportsExisting && existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return InsertHandle(std::move(file));
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped) {
    if (overlapped || !bytesRead) return FailWith(ERROR_INVALID_PARAMETER);
    *bytesRead = 0;
    std::shared_ptr<FileObject> file = FileOf(handle);
    if (!file) return FailWith(ERROR_INVALID_HANDLE);
    if (!file->readable && !file->isLink) return FailWith(ERROR_ACCESS_DENIED);
    // A link's own handle reads the link file's data, which is none.
    if (file->isLink) return TRUE;
    if (!buffer && bytesToRead > 0) return FailWith(ERROR_NOACCESS);
    struct stat st;
    const bool regular = fstat(file->fd, &st) == 0 && S_ISREG(st.st_mode);
    char* into = static_cast<char*>(buffer);
    while (*bytesRead < bytesToRead) {
        ssize_t n = read(file->fd, into + *bytesRead, bytesToRead - *bytesRead);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailWithErrno(errno);
        if (n == 0) break;
        *bytesRead += static_cast<DWORD>(n);
        // A pipe or a device gives what it has; only a file is read to the end.
        if (!regular) break;
    }
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped) {
    if (overlapped || !bytesWritten) return FailWith(ERROR_INVALID_PARAMETER);
    *bytesWritten = 0;
    std::shared_ptr<FileObject> file = FileOf(handle);
    if (!file) return FailWith(ERROR_INVALID_HANDLE);
    if (!file->writable) return FailWith(ERROR_ACCESS_DENIED);
    if (!buffer && bytesToWrite > 0) return FailWith(ERROR_NOACCESS);
    const char* from = static_cast<const char*>(buffer);
    while (*bytesWritten < bytesToWrite) {
        ssize_t n = write(file->fd, from + *bytesWritten, bytesToWrite - *bytesWritten);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return FailWithErrno(errno);
        *bytesWritten += static_cast<DWORD>(n);
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    std::shared_ptr<FileObject> file = FileOf(handle);
    if (!file) return FailWith(ERROR_INVALID_HANDLE);
    if (!file->writable) return FailWith(ERROR_ACCESS_DENIED);
    if (fsync(file->fd) != 0) return FailWithErrno(errno);
    return TRUE;
}

DWORD GetFileType(HANDLE handle) {
    std::shared_ptr<FileObject> file = FileOf(handle);
    struct stat st;
    if (!file || fstat(file->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FILE_TYPE_UNKNOWN;
    }
    SetLastError(ERROR_SUCCESS);
    // What procfs, sysfs and their kin hold is no disk file, whatever its
    // mode says: it is read like a device.
    if (S_ISREG(st.st_mode) && IsPseudoFileSystem(file->fd)) return FILE_TYPE_CHAR;
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)) return FILE_TYPE_DISK;
    if (S_ISCHR(st.st_mode)) return FILE_TYPE_CHAR;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) return FILE_TYPE_PIPE;
    return FILE_TYPE_UNKNOWN;
}

BOOL GetFileInformationByHandle(HANDLE handle, LPBY_HANDLE_FILE_INFORMATION information) {
    std::shared_ptr<FileObject> file = FileOf(handle);
    if (!file) return FailWith(ERROR_INVALID_HANDLE);
    if (!information) return FailWith(ERROR_NOACCESS);
    struct stat st;
    if (fstat(file->fd, &st) != 0) return FailWithErrno(errno);
    const unsigned long long size = static_cast<unsigned long long>(st.st_size);
    const unsigned long long index = static_cast<unsigned long long>(st.st_ino);
    information->dwFileAttributes = AttributesOf(st);
    information->ftCreationTime = FileTimeOf(st.st_ctim);
    information->ftLastAccessTime = FileTimeOf(st.st_atim);
    information->ftLastWriteTime = FileTimeOf(st.st_mtim);
    information->dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev);
    information->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    information->nFileSizeLow = static_cast<DWORD>(size);
    information->nNumberOfLinks = static_cast<DWORD>(st.st_nlink);
    information->nFileIndexHigh = static_cast<DWORD>(index >> 32);
    information->nFileIndexLow = static_cast<DWORD>(index);
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES /*securityAttributes*/) {
    if (!pathName) return FailWith(ERROR_INVALID_PARAMETER);
    const int error = MakeDirectoryAt(AT_FDCWD, pathName, kDirectoryMode);
    if (error == 0) return TRUE;
    if (error == EEXIST) return FailWith(ERROR_ALREADY_EXISTS);
    // A missing part of the way is always a path error here: the last part
    // is what is being made.
    if (error == ENOENT) return FailWith(ERROR_PATH_NOT_FOUND);
    return FailWithErrno(error);
}
