// Files and system information (kernel32) under the machine root.
#pragma once

#include "wincompat/types.h"

#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004
#define MOVEFILE_WRITE_THROUGH 0x00000008

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_UTF8 65001
#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008

// "<root>/Windows/System32". Returns the length without the terminator, or,
// when `size` is too small, the size needed including it.
UINT GetSystemDirectoryA(LPSTR buffer, UINT size);
BOOL DeleteFileA(LPCSTR fileName);
int _unlink(const char* fileName);
BOOL RemoveDirectoryA(LPCSTR pathName);
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags);
DWORD GetTickCount();
// The system code page is UTF-8; wide strings are UTF-16.
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength,
                        LPWSTR wideChar, int wideCharLength);
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wideChar, int wideCharLength,
                        LPSTR multiByte, int multiByteLength, LPCSTR defaultChar,
                        PBOOL usedDefaultChar);
void Sleep(DWORD milliseconds);
