// Files and system information (kernel32) under the machine root.
#pragma once

#include "wincompat/types.h"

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
