// Files inside an open directory on Windows: every name is opened with
// NtCreateFile relative to the directory's handle (its RootDirectory), with
// FILE_OPEN_REPARSE_POINT, so neither a link at the name nor a name that
// another user swaps in sends a write elsewhere. Renames (NtSetInformationFile)
// and deletions (SetFileInformationByHandle) go through a handle opened the
// same way.
#include "platform/win32.h"

#include "platform/windows/dacl_rights.h"
#include "wincompat/include/wincompat/temporary_names.h"

#include <aclapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

HANDLE Fail(DWORD code) {
    SetLastError(code);
    return INVALID_HANDLE_VALUE;
}

BOOL FailWith(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// One name inside a directory: no separators, no "." or "..".
bool IsOneName(LPCSTR name) {
    return name && *name && !std::strpbrk(name, "\\/:") && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

std::wstring Wide(LPCSTR text) {
    const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.resize(static_cast<size_t>(length) - 1);
    return wide;
}

// NtCreateFile on `name` relative to `directory`; on failure the last error
// is the status's Windows error and the result INVALID_HANDLE_VALUE.
HANDLE OpenRelative(HANDLE directory, LPCSTR name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options) {
    std::wstring wide = Wide(name);
    if (wide.empty()) return Fail(ERROR_INVALID_NAME);
    UNICODE_STRING unicodeName;
    unicodeName.Buffer = wide.data();
    unicodeName.Length = static_cast<USHORT>(wide.size() * sizeof(WCHAR));
    unicodeName.MaximumLength = unicodeName.Length;
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &unicodeName, OBJ_CASE_INSENSITIVE, directory, nullptr);
    IO_STATUS_BLOCK status;
    HANDLE handle = nullptr;
    const NTSTATUS result = NtCreateFile(
        &handle, access | SYNCHRONIZE, &attributes, &status, nullptr, FILE_ATTRIBUTE_NORMAL, share,
        disposition, options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (result < 0) return Fail(RtlNtStatusToDosError(result));
    return handle;
}

DWORD AttributesOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return INVALID_FILE_ATTRIBUTES;
    return information.dwFileAttributes;
}

bool IsDirectoryNotLink(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool IsPlainFile(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

// Keeps `handle` only when `kindOk` holds for what it opened; a link or
// anything else that is not what was asked for is ERROR_CANT_ACCESS_FILE.
HANDLE KeepIf(HANDLE handle, bool (*kindOk)(DWORD)) {
    if (handle == INVALID_HANDLE_VALUE) return handle;
    if (kindOk(AttributesOf(handle))) {
        SetLastError(ERROR_SUCCESS);
        return handle;
    }
    CloseHandle(handle);
    return Fail(ERROR_CANT_ACCESS_FILE);
}

// A status that says the name is the wrong kind of object.
DWORD WrongKindError(DWORD error) {
    return error == ERROR_DIRECTORY || error == ERROR_ACCESS_DENIED ? ERROR_CANT_ACCESS_FILE
                                                                    : error;
}

// The rights a directory handle of ours carries: listing, and adding the
// files and directories that the sequences write there.
constexpr ACCESS_MASK kDirectoryAccess = FILE_LIST_DIRECTORY | FILE_TRAVERSE |
                                         FILE_READ_ATTRIBUTES | FILE_ADD_FILE |
                                         FILE_ADD_SUBDIRECTORY;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A program's DACL of its own, whatever its folder hands down (a folder that
// lets users write would let them replace what the administrator runs);
// nothing is inherited.
DWORD ProtectProgram(HANDLE file) {
    BYTE buffer[kProgramDaclSize];
    ACL* acl = reinterpret_cast<ACL*>(buffer);
    if (!BuildProgramDacl(acl, sizeof buffer)) return GetLastError();
    return SetSecurityInfo(file, SE_FILE_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                           nullptr, acl, nullptr);
}

// "C:\\a\\.\\b\\..\\c" -> "C:\\" and "a", "c"; "\\\\server\\share\\a" ->
// "\\\\server\\share\\" and "a"; a relative path starts at "." (or "C:.").
// The "." and ".." parts are worked out here, as Windows works them out in a
// path.
void SplitPath(const std::string& path, std::string* root, std::vector<std::string>* parts) {
    size_t at = 0;
    if (path.size() >= 2 && path[1] == ':') {
        at = 2;
    } else if (path.compare(0, 2, "\\\\") == 0) {
        const size_t server = path.find_first_of("\\/", 2);
        at = server == std::string::npos ? path.size() : path.find_first_of("\\/", server + 1);
        if (at == std::string::npos) at = path.size();
    }
    const bool absolute = at < path.size() && (path[at] == '\\' || path[at] == '/');
    // "C:" alone, like no root at all, is a current directory.
    *root = path.substr(0, at) + (absolute ? "\\" : ".");
    while (at < path.size()) {
        const size_t end = std::min(path.find_first_of("\\/", at), path.size());
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts->empty()) parts->pop_back();
        } else if (!part.empty() && part != ".") {
            parts->push_back(part);
        }
        at = end + 1;
    }
}

}  // namespace

HANDLE OpenDirectoryNoFollowA(LPCSTR path) {
    if (!path || !*path) return Fail(ERROR_INVALID_PARAMETER);
    std::string root;
    std::vector<std::string> parts;
    SplitPath(path, &root, &parts);
    HANDLE at =
        CreateFileA(root.c_str(), kDirectoryAccess | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    at = KeepIf(at, IsDirectoryNotLink);
    // One part at a time, each relative to the one before: a reparse point
    // (a junction, a symbolic link) anywhere on the way is not followed.
    for (const std::string& part : parts) {
        if (at == INVALID_HANDLE_VALUE) break;
        HANDLE next = OpenRelative(at, part.c_str(), kDirectoryAccess, kShareAll, FILE_OPEN,
                                   FILE_DIRECTORY_FILE);
        const DWORD error = GetLastError();
        CloseHandle(at);
        at = next == INVALID_HANDLE_VALUE ? Fail(WrongKindError(error))
                                          : KeepIf(next, IsDirectoryNotLink);
    }
    return at;
}

HANDLE OpenSubdirectoryA(HANDLE directory, LPCSTR name, BOOL create) {
    if (!directory || directory == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    if (!IsOneName(name)) return Fail(ERROR_INVALID_PARAMETER);
    HANDLE handle = OpenRelative(directory, name, kDirectoryAccess, kShareAll,
                                 create ? FILE_OPEN_IF : FILE_OPEN, FILE_DIRECTORY_FILE);
    if (handle == INVALID_HANDLE_VALUE) return Fail(WrongKindError(GetLastError()));
    return KeepIf(handle, IsDirectoryNotLink);
}

HANDLE CreateTemporaryFileInA(HANDLE directory, LPSTR name, DWORD nameSize) {
    if (!directory || directory == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    if (!name) return Fail(ERROR_INVALID_PARAMETER);
    for (unsigned attempt = 0; attempt < temporary_names::kAttempts; ++attempt) {
        char candidate[64];
        temporary_names::Format(static_cast<unsigned long>(GetCurrentProcessId()), attempt,
                                candidate, sizeof candidate);
        if (std::strlen(candidate) + 1 > nameSize) return Fail(ERROR_INSUFFICIENT_BUFFER);
        // Created, never opened: whatever holds the name makes this fail.
        // No sharing: nobody else opens it while it is written.
        HANDLE file =
            OpenRelative(directory, candidate,
                         GENERIC_WRITE | FILE_READ_ATTRIBUTES | DELETE | READ_CONTROL | WRITE_DAC,
                         0, FILE_CREATE, FILE_NON_DIRECTORY_FILE);
        if (file != INVALID_HANDLE_VALUE) {
            std::strcpy(name, candidate);
            SetLastError(ERROR_SUCCESS);
            return file;
        }
        if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) {
            return INVALID_HANDLE_VALUE;
        }
    }
    return Fail(ERROR_FILE_EXISTS);
}

HANDLE OpenFileInA(HANDLE directory, LPCSTR name) {
    if (!directory || directory == INVALID_HANDLE_VALUE) return Fail(ERROR_INVALID_HANDLE);
    if (!IsOneName(name)) return Fail(ERROR_INVALID_PARAMETER);
    HANDLE file = OpenRelative(directory, name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                               FILE_OPEN, FILE_NON_DIRECTORY_FILE);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return Fail(error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : WrongKindError(error));
    }
    return KeepIf(file, IsPlainFile);
}

DWORD GetFileAttributesInA(HANDLE directory, LPCSTR name) {
    if (!directory || directory == INVALID_HANDLE_VALUE || !IsOneName(name)) {
        SetLastError(IsOneName(name) ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    HANDLE handle = OpenRelative(directory, name, FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_PATH_NOT_FOUND) SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    const DWORD attributes = AttributesOf(handle);
    const DWORD error = GetLastError();
    CloseHandle(handle);
    SetLastError(attributes == INVALID_FILE_ATTRIBUTES ? error : ERROR_SUCCESS);
    return attributes;
}

BOOL SetFileRunnable(HANDLE file, BOOL runnable) {
    if (!file || file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) {
        return FailWith(ERROR_INVALID_HANDLE);
    }
    // Windows runs a program by its name; any other file keeps the DACL that
    // its directory handed down.
    if (!runnable) return TRUE;
    const DWORD error = ProtectProgram(file);
    return error == ERROR_SUCCESS ? TRUE : FailWith(error);
}

BOOL MoveFileInA(HANDLE directory, LPCSTR from, LPCSTR to) {
    if (!directory || directory == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    if (!IsOneName(from) || !IsOneName(to)) return FailWith(ERROR_INVALID_PARAMETER);
    const DWORD existing = GetFileAttributesInA(directory, to);
    if (existing != INVALID_FILE_ATTRIBUTES && !IsPlainFile(existing)) {
        return FailWith(ERROR_CANT_ACCESS_FILE);
    }
    HANDLE file =
        OpenRelative(directory, from, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    const std::wstring target = Wide(to);
    const size_t size = sizeof(FILE_RENAME_INFORMATION) + target.size() * sizeof(WCHAR);
    std::string buffer(size, '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFORMATION*>(buffer.data());
    rename->ReplaceIfExists = TRUE;
    // A name relative to the directory's handle: the rename stays inside it
    // whatever its path now names. The native call, since Wine's
    // SetFileInformationByHandle turns the name into a full path first.
    rename->RootDirectory = directory;
    rename->FileNameLength = static_cast<ULONG>(target.size() * sizeof(WCHAR));
    std::memcpy(rename->FileName, target.data(), rename->FileNameLength);
    IO_STATUS_BLOCK status;
    const NTSTATUS result = NtSetInformationFile(file, &status, rename, static_cast<ULONG>(size),
                                                 FileRenameInformation);
    const BOOL moved = result >= 0;
    if (!moved) SetLastError(RtlNtStatusToDosError(result));
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(moved ? ERROR_SUCCESS : error);
    return moved;
}

BOOL DeleteFileInA(HANDLE directory, LPCSTR name) {
    if (!directory || directory == INVALID_HANDLE_VALUE) return FailWith(ERROR_INVALID_HANDLE);
    if (!IsOneName(name)) return FailWith(ERROR_INVALID_PARAMETER);
    HANDLE file =
        OpenRelative(directory, name, DELETE | FILE_READ_ATTRIBUTES, kShareAll, FILE_OPEN, 0);
    if (file == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_PATH_NOT_FOUND) SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    // A link is removed itself (it was opened, not followed); a directory
    // that is no link is not a file.
    if (IsDirectoryNotLink(AttributesOf(file))) {
        CloseHandle(file);
        return FailWith(ERROR_ACCESS_DENIED);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    const BOOL deleted =
        SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(deleted ? ERROR_SUCCESS : error);
    return deleted;
}

DWORD RemoveLeftoverTemporaryFilesIn(HANDLE directory) {
    if (!directory || directory == INVALID_HANDLE_VALUE) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    alignas(8) char buffer[64 * 1024];
    DWORD removed = 0;
    // The listing starts over whatever an earlier one left in the handle.
    FILE_INFO_BY_HANDLE_CLASS listing = FileIdBothDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(directory, listing, buffer, sizeof buffer)) {
        listing = FileIdBothDirectoryInfo;
        for (auto* entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(buffer);;
             entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(reinterpret_cast<char*>(entry) +
                                                              entry->NextEntryOffset)) {
            char name[MAX_PATH];
            const int length = WideCharToMultiByte(
                CP_ACP, 0, entry->FileName, static_cast<int>(entry->FileNameLength / sizeof(WCHAR)),
                name, sizeof name - 1, nullptr, nullptr);
            name[length > 0 ? length : 0] = '\0';
            unsigned long owner = 0;
            if (temporary_names::Parse(name, &owner) && owner != GetCurrentProcessId() &&
                DeleteFileInA(directory, name)) {
                ++removed;
            }
            if (entry->NextEntryOffset == 0) break;
        }
    }
    SetLastError(ERROR_SUCCESS);
    return removed;
}

HANDLE OpenRunningProgramFile() {
    WCHAR path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    if (length == 0 || length >= sizeof path / sizeof path[0]) return Fail(ERROR_BAD_PATHNAME);
    // Windows keeps a running program's file from being replaced, so the
    // name still names the file that runs.
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}
