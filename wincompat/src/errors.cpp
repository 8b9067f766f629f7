// The thread's last error, the one errno-to-Windows table, and the system's
// error texts that FormatMessageA hands out.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "last_error.h"

namespace {

// Keeps one last-error value per thread, turns errno values into Windows codes and turns codes
// into text. Win32FromErrno only returns its result; storing it with SetLastError is a separate
// step for the caller. FormatMessageA finds a fixed text by its code and copies it into the
// caller's buffer or into a block from LocalAlloc, which the caller gives back through LocalFree.
// The value starts as ERROR_SUCCESS in each new thread, and one thread's failure does not disturb
// what another reads.
thread_local DWORD lastError = ERROR_SUCCESS;

struct ErrnoRow {
    int errnoValue;
    DWORD win32;
};

// These names are local to this file, but their values leave it through Win32FromErrno, so each of
// the three also has a row in messageTable.
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_IO_DEVICE = 1117;
constexpr DWORD ERROR_CANT_RESOLVE_FILENAME = 1921;

// Searched from the top, so a second row for the same errno would never be reached. Several errno
// values may share one code: EPERM, EACCES and EISDIR all give ERROR_ACCESS_DENIED, and
// DeleteFileA relies on the EISDIR row when it is given a directory. The table sees only the
// number, not the path, so a caller that must tell a missing file from a missing directory, or
// wants ERROR_FILE_EXISTS for EEXIST, decides that before it comes here. Every code in the right
// column has a text in messageTable; a new row should keep that true.
const ErrnoRow errnoTable[] = {
    {0, ERROR_SUCCESS},
    {EPERM, ERROR_ACCESS_DENIED},
    {EACCES, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    {ENOENT, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {EEXIST, ERROR_ALREADY_EXISTS},
    {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
    {EBADF, ERROR_INVALID_HANDLE},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {ESRCH, ERROR_INVALID_PARAMETER},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOSPC, ERROR_DISK_FULL},
    {EDQUOT, ERROR_DISK_FULL},
    {EROFS, ERROR_WRITE_PROTECT},
    {EXDEV, ERROR_NOT_SAME_DEVICE},
    {EBUSY, ERROR_BUSY},
    {ETXTBSY, ERROR_SHARING_VIOLATION},
    {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
    {ENOEXEC, ERROR_BAD_EXE_FORMAT},
    {EPIPE, ERROR_BROKEN_PIPE},
    {ETIMEDOUT, ERROR_TIMEOUT},
    {ELOOP, ERROR_CANT_RESOLVE_FILENAME},
    {EFAULT, ERROR_NOACCESS},
    {EIO, ERROR_IO_DEVICE},
    {ENOTSUP, ERROR_NOT_SUPPORTED},
};

// The text is a string literal that lives as long as the program, so rows own nothing and are
// never freed.
struct MessageRow {
    DWORD code;
    const char* text;
};

// Our own wording of the Windows error texts for the codes that the setup
// program and its services can meet. Each text ends with a line break, as the
// system's texts do.
const MessageRow messageTable[] = {
    {ERROR_SUCCESS, "The operation finished successfully.\n"},
    {ERROR_INVALID_FUNCTION, "The function is not valid.\n"},
    {ERROR_FILE_NOT_FOUND, "The file could not be found.\n"},
    {ERROR_PATH_NOT_FOUND, "The path could not be found.\n"},
    {ERROR_TOO_MANY_OPEN_FILES, "Too many files are open.\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\n"},
    {ERROR_INVALID_HANDLE, "The handle is not valid.\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "There is not enough memory to finish this command.\n"},
    {ERROR_BAD_FORMAT, "The program has a format that cannot be loaded.\n"},
    {ERROR_INVALID_DATA, "The data is not valid.\n"},
    {ERROR_OUTOFMEMORY, "There is not enough memory to finish this operation.\n"},
    {ERROR_NOT_SAME_DEVICE, "The file cannot be moved to a different disk drive.\n"},
    {ERROR_WRITE_PROTECT, "The media is write protected.\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not working.\n"},
    {ERROR_SHARING_VIOLATION, "The file is in use by another process.\n"},
    {ERROR_NOT_SUPPORTED, "The request is not supported.\n"},
    {ERROR_FILE_EXISTS, "The file already exists.\n"},
    {ERROR_INVALID_PARAMETER, "A parameter is not valid.\n"},
    {ERROR_BROKEN_PIPE, "The pipe has been ended.\n"},
    {ERROR_DISK_FULL, "There is not enough space on the disk.\n"},
    {ERROR_CALL_NOT_IMPLEMENTED, "This function is not supported on this system.\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\n"},
    {ERROR_INVALID_NAME, "The file name, directory name or volume label syntax is not valid.\n"},
    {ERROR_INVALID_LEVEL, "The system call level is not correct.\n"},
    {ERROR_MOD_NOT_FOUND, "The module named could not be found.\n"},
    {ERROR_PROC_NOT_FOUND, "The procedure named could not be found.\n"},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty.\n"},
    {ERROR_BAD_PATHNAME, "The path named is not valid.\n"},
    {ERROR_BUSY, "The requested resource is in use.\n"},
    {ERROR_ALREADY_EXISTS, "A file cannot be created when it already exists.\n"},
    {ERROR_BAD_EXE_FORMAT, "The file is not a valid program for this system.\n"},
    {ERROR_FILENAME_EXCED_RANGE, "The file name or extension is too long.\n"},
    {ERROR_MORE_DATA, "More data is available.\n"},
    {ERROR_NO_MORE_ITEMS, "No more data is available.\n"},
    {ERROR_DIRECTORY, "The directory name is not valid.\n"},
    {ERROR_PARTIAL_COPY, "Only part of a memory read or write request was completed.\n"},
    {ERROR_MR_MID_NOT_FOUND, "The system has no message text for this error code.\n"},
    {ERROR_NOACCESS, "The memory location could not be accessed.\n"},
    {ERROR_INVALID_FLAGS, "The flags are not valid.\n"},
    {ERROR_BADDB, "The configuration registry database is damaged.\n"},
    {ERROR_BADKEY, "The configuration registry key is not valid.\n"},
    {ERROR_CANTOPEN, "The configuration registry key could not be opened.\n"},
    {ERROR_CANTREAD, "The configuration registry key could not be read.\n"},
    {ERROR_CANTWRITE, "The configuration registry key could not be written.\n"},
    {ERROR_REGISTRY_CORRUPT, "The structure of a registry database file is damaged.\n"},
    {ERROR_REGISTRY_IO_FAILED, "A registry read or write could not be completed.\n"},
    {ERROR_KEY_DELETED,
     "The registry key has been marked for deletion; the operation is not "
     "allowed on it.\n"},
    {ERROR_DEPENDENT_SERVICES_RUNNING,
     "Other running services depend on this service; it "
     "cannot be stopped.\n"},
    {ERROR_INVALID_SERVICE_CONTROL, "The control is not valid for this service.\n"},
    {ERROR_SERVICE_REQUEST_TIMEOUT,
     "The service did not answer the start or control request "
     "in time.\n"},
    {ERROR_SERVICE_NO_THREAD, "No thread could be created for the service.\n"},
    {ERROR_SERVICE_DATABASE_LOCKED, "The service database is locked.\n"},
    {ERROR_SERVICE_ALREADY_RUNNING, "The service is already running.\n"},
    {ERROR_INVALID_SERVICE_ACCOUNT, "The account name is not valid or does not exist.\n"},
    {ERROR_SERVICE_DISABLED,
     "The service is disabled, or has no enabled device, and cannot "
     "be started.\n"},
    {ERROR_SERVICE_DOES_NOT_EXIST, "The service is not installed.\n"},
    {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "The service cannot take control messages now.\n"},
    {ERROR_SERVICE_NOT_ACTIVE, "The service has not been started.\n"},
    {ERROR_FAILED_SERVICE_CONTROLLER_CONNECT,
     "The service process could not connect to the "
     "service controller.\n"},
    {ERROR_EXCEPTION_IN_SERVICE, "The service failed while handling a control request.\n"},
    {ERROR_DATABASE_DOES_NOT_EXIST, "The database named does not exist.\n"},
    {ERROR_PROCESS_ABORTED, "The process ended unexpectedly.\n"},
    {ERROR_SERVICE_MARKED_FOR_DELETE, "The service has been marked for deletion.\n"},
    {ERROR_SERVICE_EXISTS, "The service is already installed.\n"},
    {ERROR_SERVICE_NEVER_STARTED,
     "The service has not been started since the system "
     "started.\n"},
    {ERROR_DUPLICATE_SERVICE_NAME,
     "The name is already in use as a service name or a "
     "service display name.\n"},
    {ERROR_SERVICE_NOT_IN_EXE, "The service being run is not part of this program.\n"},
    {ERROR_NO_UNICODE_TRANSLATION,
     "A character of the target code page has no Unicode "
     "counterpart.\n"},
    {ERROR_NOT_ALL_ASSIGNED,
     "Not all privileges or groups named were assigned to the "
     "caller.\n"},
    {ERROR_NO_IMPERSONATION_TOKEN,
     "A thread that is not impersonating a client tried to "
     "use an impersonation token.\n"},
    {ERROR_NO_SUCH_PRIVILEGE, "The privilege named is not known to the system.\n"},
    {ERROR_PRIVILEGE_NOT_HELD, "The client does not hold a privilege that is required.\n"},
    {ERROR_INVALID_SID, "The security identifier has an invalid structure.\n"},
    {ERROR_TIMEOUT, "The operation returned because the time-out period expired.\n"},
    {RPC_S_SERVER_UNAVAILABLE, "The remote procedure call server is not available.\n"},
    {ERROR_IO_DEVICE, "The request could not be carried out because of a device error.\n"},
    {ERROR_NOT_OWNER, "Attempt to release mutex not owned by caller.\n"},
    {ERROR_CANT_ACCESS_FILE, "The file cannot be accessed by the system.\n"},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system.\n"},
};

// Returns the table's own string, which callers must copy and not free. Null means that the code
// has no row; the last error is left for FormatMessageA to set.
const char* MessageText(DWORD code) {
    for (const MessageRow& row : messageTable) {
        if (row.code == code) return row.text;
    }
    return nullptr;
}

}  // namespace

// Reading does not clear the value. It stays until the same thread sets another, so it should be
// read right after the call that failed, as _unlink does after DeleteFileA.
DWORD GetLastError() {
    return lastError;
}

void SetLastError(DWORD errorCode) {
    lastError = errorCode;
}

namespace wincompat {

DWORD Win32FromErrno(int errnoValue) {
    for (const ErrnoRow& row : errnoTable) {
        if (row.errnoValue == errnoValue) return row.win32;
    }
    // An errno without a row still becomes a failure, never ERROR_SUCCESS: EAGAIN, for example,
    // ends here as 31.
    return ERROR_GEN_FAILURE;
}

}  // namespace wincompat

// The flags are ignored because the block comes from calloc and is zeroed in any case. It must go
// back through LocalFree, which uses the matching free.
HLOCAL LocalAlloc(UINT /*flags*/, SIZE_T bytes) {
    // calloc may return null for a size of zero, which would look like a lack of memory, so an
    // empty request gets one byte.
    HLOCAL mem = calloc(1, bytes ? bytes : 1);
    if (!mem) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return mem;
}

// A null argument is harmless, since free ignores it. The null result is how the Windows call
// reports success; there is no failure path here.
HLOCAL LocalFree(HLOCAL mem) {
    free(mem);
    return nullptr;
}

// Returns the length of the text without its terminator, or 0 with the last error set. The text is
// copied as it stands: the source, language and arguments play no part, and no inserts are
// expanded. For ERROR_ACCESS_DENIED the result is 18: 17 visible characters and spaces, and the
// line break.
DWORD FormatMessageA(DWORD flags, LPCVOID /*source*/, DWORD messageId, DWORD /*languageId*/,
                     LPSTR buffer, DWORD size, void* /*arguments*/) {
    // Only system texts are offered, so a call without that flag is refused even if it names
    // another source. The null test serves both modes, because the allocating mode also writes
    // through buffer.
    if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* text = MessageText(messageId);
    if (!text) {
        SetLastError(ERROR_MR_MID_NOT_FOUND);
        return 0;
    }
    const DWORD length = static_cast<DWORD>(strlen(text));
    // In this mode buffer is really the address of the caller's pointer, cast to LPSTR. The size
    // argument is not looked at, and the caller owns the new block and releases it with LocalFree.
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        char* copy = static_cast<char*>(LocalAlloc(0, length + 1));
        // LocalAlloc has already set the last error, and the caller's pointer is left as it was.
        if (!copy) return 0;
        memcpy(copy, text, length + 1);
        *reinterpret_cast<LPSTR*>(buffer) = copy;
        return length;
    }
    // The size must have room for the terminator too: a text of 18 characters fails with a size of
    // 18 and fits with 19. Nothing is written when it does not fit, so the caller never gets a
    // shortened text.
    if (size < length + 1) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // Copies the terminator as well, though the returned length leaves it out.
    memcpy(buffer, text, length + 1);
    return length;
}
