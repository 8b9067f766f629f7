// Files and system information (kernel32) under the machine root.
#pragma once

#include "wincompat/registry.h"  // FILETIME, LPSECURITY_ATTRIBUTES, GENERIC_*
#include "wincompat/types.h"

#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_ERR_INVALID_CHARS 0x00000080

// "<root>/Windows/System32". Returns the length without the terminator, or,
// when `size` is too small, the size needed including it.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
BOOL DeleteFileA(LPCSTR fileName);
int _unlink(const char* fileName);
BOOL RemoveDirectoryA(LPCSTR pathName);
// With MOVEFILE_DELAY_UNTIL_REBOOT (administrator only) nothing moves now:
// the pair is appended to the REG_MULTI_SZ value PendingFileRenameOperations
// under HKLM\SYSTEM\CurrentControlSet\Control\Session Manager, as Windows
// keeps it: "\??\" and the source's full path, then "\??\" and the
// destination's full path ("!" first with MOVEFILE_REPLACE_EXISTING), or an
// empty string when the source is to be deleted.
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
DWORD GetTickCount();
// The system code page is UTF-8 (CP_ACP, CP_OEMCP and CP_THREAD_ACP all
// mean CP_UTF8); wide strings are UTF-16.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                        LPWSTR wideChar, int wideCharLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int wideCharLength,
                        LPSTR multiByte, int multiByteLength, LPCSTR defaultChar,
                        PBOOL usedDefaultChar);
void Sleep(DWORD milliseconds);

// File handles: CreateFileA, ReadFile, WriteFile and their kin, on file
// descriptors. Access rights (GENERIC_READ, GENERIC_WRITE, FILE_APPEND_DATA
// alone for appending) are checked as Windows checks them; sharing modes are
// taken but not enforced. Windows runs programs by name: a new "*.exe" file
// is 0755, so the service manager runs it; a new "*.log" is its creator's
// alone (0600); any other is 0644, never runnable; a new directory is 0755.
// These modes hold whatever the umask.
#define FILE_READ_DATA 0x0001
#define FILE_WRITE_DATA 0x0002
#define FILE_APPEND_DATA 0x0004

#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_DEVICE 0x00000040
#define FILE_ATTRIBUTE_NORMAL 0x00000080
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000
#define FILE_FLAG_OPEN_REPARSE_POINT 0x00200000

#define FILE_TYPE_UNKNOWN 0x0000
#define FILE_TYPE_DISK 0x0001
#define FILE_TYPE_CHAR 0x0002
#define FILE_TYPE_PIPE 0x0003

// Overlapped I/O is not provided: pass null.
struct OVERLAPPED;
typedef OVERLAPPED* LPOVERLAPPED;

struct BY_HANDLE_FILE_INFORMATION {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD dwVolumeSerialNumber;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD nNumberOfLinks;
    DWORD nFileIndexHigh;
    DWORD nFileIndexLow;
};
typedef BY_HANDLE_FILE_INFORMATION* LPBY_HANDLE_FILE_INFORMATION;

// With FILE_FLAG_OPEN_REPARSE_POINT a symbolic link at the end of the path
// is not followed: the handle is the link's own (FILE_ATTRIBUTE_REPARSE_POINT
// in its information), reads from it give no bytes and writes to it fail.
// Opening never waits (a FIFO opens at once); a directory opens only with
// FILE_FLAG_BACKUP_SEMANTICS. On success the last error is 0, or
// ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS found the file.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD shareMode,
                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
// Fills the buffer unless the end of the file comes first; *bytesRead is 0
// at the end.
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
              LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
               LPOVERLAPPED overlapped);
BOOL FlushFileBuffers(HANDLE file);
// FILE_TYPE_DISK for files, directories and links, FILE_TYPE_CHAR for devices
// and made-up files (procfs, sysfs, FUSE...), FILE_TYPE_PIPE for FIFOs, sockets.
DWORD GetFileType(HANDLE file);
BOOL GetFileInformationByHandle(HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
BOOL CreateDirectoryA(LPCSTR pathName, LPSECURITY_ATTRIBUTES securityAttributes);

struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};
typedef SYSTEMTIME* LPSYSTEMTIME;

void GetLocalTime(LPSYSTEMTIME systemTime);
