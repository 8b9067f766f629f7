// Files inside a directory that another user may own: openat and its kin on
// the descriptor of an open directory, never following a link, never waiting
// on a FIFO or device.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "acl_check.h"
#include "file_modes.h"
#include "file_object.h"
#include "last_error.h"
#include "path_safety.h"
#include "unique_fd.h"
#include "wincompat/temporary_names.h"
#include "wincompat/windows.h"

using namespace wincompat;

namespace {

int DirectoryFd(HANDLE directory) {
    std::shared_ptr<FileObject> object = FileOf(directory);
    return object && !object->isLink ? object->fd : -1;
}

HANDLE InsertFile(UniqueFd fd, bool readable, bool writable) {
    auto file = std::make_shared<FileObject>();
    file->fd = fd.release();
    file->readable = readable;
    file->writable = writable;
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(std::move(file));
}

HANDLE Fail(DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

// A link or anything else that is not what was asked for is one error,
// whichever way the kernel words it.
DWORD WrongKindError(int error) {
    return error == ELOOP || error == ENOTDIR || error == ENXIO ? ERROR_CANT_ACCESS_FILE
                                                                : Win32FromErrno(error);
}

HANDLE OpenDirectoryAt(int parent, const char* name) {
    UniqueFd fd(openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return Fail(WrongKindError(errno));
    return InsertFile(std::move(fd), false, false);
}

}  // namespace

HANDLE OpenDirectoryNoFollowA(LPCSTR path) {
    if (!path || !*path) return Fail(ERROR_INVALID_PARAMETER);
    int error = 0;
    UniqueFd fd = OpenPathPartByPart(path, &error);
    if (!fd) return Fail(WrongKindError(error));
    return InsertFile(std::move(fd), false, false);
}

HANDLE OpenSubdirectoryA(HANDLE directory, LPCSTR name, BOOL create) {
    const int parent = DirectoryFd(directory);
    if (parent < 0) return Fail(ERROR_INVALID_HANDLE);
    if (!name || !*name || std::strchr(name, '/')) return Fail(ERROR_INVALID_PARAMETER);
    // mkdirat never follows a link at the name: an existing one is EEXIST,
    // and the open below refuses it.
    const int made = create ? MakeDirectoryAt(parent, name, kDirectoryMode) : 0;
    if (made != 0 && made != EEXIST) return Fail(Win32FromErrno(made));
    return OpenDirectoryAt(parent, name);
}

HANDLE CreateTemporaryFileInA(HANDLE directory, LPSTR name, DWORD nameSize) {
    const int parent = DirectoryFd(directory);
    if (parent < 0) return Fail(ERROR_INVALID_HANDLE);
    if (!name) return Fail(ERROR_INVALID_PARAMETER);
    for (unsigned attempt = 0; attempt < temporary_names::kAttempts; ++attempt) {
        char candidate[64];
        temporary_names::Format(static_cast<unsigned long>(getpid()), attempt, candidate,
                                sizeof candidate);
        if (std::strlen(candidate) + 1 > nameSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
        // Exclusive and not following: whatever holds the name (a file, a
        // link, a FIFO) makes this fail, so nothing else is ever written.
        UniqueFd fd(
            openat(parent, candidate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd) {
            std::strcpy(name, candidate);
            return InsertFile(std::move(fd), false, true);
        }
        if (errno != EEXIST) return Fail(Win32FromErrno(errno));
    }
    return Fail(ERROR_FILE_EXISTS);
}

HANDLE OpenFileInA(HANDLE directory, LPCSTR name) {
    const int parent = DirectoryFd(directory);
    if (parent < 0) return Fail(ERROR_INVALID_HANDLE);
    if (!name || !*name) return Fail(ERROR_INVALID_PARAMETER);
    // Non-blocking, so that a FIFO without a writer cannot hold the open.
    UniqueFd fd(openat(parent, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd) {
        if (errno == ENOENT) return Fail(ERROR_FILE_NOT_FOUND);
        return Fail(WrongKindError(errno));
    }
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return Fail(Win32FromErrno(errno));
    if (!S_ISREG(st.st_mode)) return Fail(ERROR_CANT_ACCESS_FILE);
    fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return InsertFile(std::move(fd), true, false);
}

DWORD GetFileAttributesInA(HANDLE directory, LPCSTR name) {
    const int parent = DirectoryFd(directory);
    if (parent < 0 || !name || !*name) {
        SetLastError(parent < 0 ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    if (fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32FromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISLNK(st.st_mode)) attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
    if (S_ISDIR(st.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode) ||
        S_ISBLK(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DEVICE;
    }
    if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    SetLastError(ERROR_SUCCESS);
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileRunnable(HANDLE file, BOOL runnable) {
    std::shared_ptr<FileObject> object = FileOf(file);
    if (!object || object->isLink) return FailWith(ERROR_INVALID_HANDLE);
    if (fchmod(object->fd, runnable ? kProgramMode : kFileMode) != 0) return FailWithErrno(errno);
    return TRUE;
}

BOOL MoveFileInA(HANDLE directory, LPCSTR from, LPCSTR to) {
    const int parent = DirectoryFd(directory);
    if (parent < 0) return FailWith(ERROR_INVALID_HANDLE);
    if (!from || !to || !*from || !*to) return FailWith(ERROR_INVALID_PARAMETER);
    struct stat st;
    if (fstatat(parent, to, &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        return FailWith(ERROR_CANT_ACCESS_FILE);
    }
    // Should a link take the name after that look, the rename replaces the
    // link itself: it never writes through it.
    if (renameat(parent, from, parent, to) != 0) return FailWithErrno(errno);
    return TRUE;
}

BOOL DeleteFileInA(HANDLE directory, LPCSTR name) {
    const int parent = DirectoryFd(directory);
    if (parent < 0) return FailWith(ERROR_INVALID_HANDLE);
    if (!name || !*name) return FailWith(ERROR_INVALID_PARAMETER);
    if (unlinkat(parent, name, 0) != 0) {
        return FailWith(errno == ENOENT ? ERROR_FILE_NOT_FOUND : Win32FromErrno(errno));
    }
    return TRUE;
}

DWORD RemoveLeftoverTemporaryFilesIn(HANDLE directory) {
    const int parent = DirectoryFd(directory);
    if (parent < 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // A listing of its own: the handle's descriptor keeps its position.
    UniqueFd listing(openat(parent, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* entries = listing ? fdopendir(listing.get()) : nullptr;
    if (!entries) {
        SetLastError(Win32FromErrno(errno));
        return 0;
    }
    listing.release();  // the DIR owns it now
    DWORD removed = 0;
    const unsigned long self = static_cast<unsigned long>(getpid());
    while (const dirent* entry = readdir(entries)) {
        unsigned long owner = 0;
        if (!temporary_names::Parse(entry->d_name, &owner) || owner == self) continue;
        if (unlinkat(dirfd(entries), entry->d_name, 0) == 0) ++removed;
    }
    closedir(entries);
    SetLastError(ERROR_SUCCESS);
    return removed;
}

HANDLE OpenRunningProgramFile() {
    UniqueFd fd(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
    if (!fd) return Fail(Win32FromErrno(errno));
    return InsertFile(std::move(fd), true, false);
}
