// Files inside a directory that another user may own or write, on Windows:
// the calls that the Linux build's machine layer declares in
// wincompat/directory_files.h, with the same names, results and last errors
// (see that header for each call's contract). Every name is one name inside
// an open directory handle, and every handle is opened with
// FILE_FLAG_OPEN_REPARSE_POINT, so a reparse point (a symbolic link, a
// junction) that such a user puts there is never followed.
//
// Two Windows differences: a new temporary file is protected while it is
// written by being open with no sharing (nobody else can open it until it is
// closed), not by its DACL, and it takes the DACL that its directory hands
// down; and SetFileRunnable changes nothing, since Windows runs a program by
// its name (".exe"), not by a permission of its own.
#pragma once

#include <windows.h>

HANDLE OpenDirectoryNoFollowA(LPCSTR path);
HANDLE OpenSubdirectoryA(HANDLE directory, LPCSTR name, BOOL create);
HANDLE CreateTemporaryFileInA(HANDLE directory, LPSTR name, DWORD nameSize);
HANDLE OpenFileInA(HANDLE directory, LPCSTR name);
DWORD GetFileAttributesInA(HANDLE directory, LPCSTR name);
BOOL SetFileRunnable(HANDLE file, BOOL runnable);
BOOL MoveFileInA(HANDLE directory, LPCSTR from, LPCSTR to);
BOOL DeleteFileInA(HANDLE directory, LPCSTR name);
DWORD RemoveLeftoverTemporaryFilesIn(HANDLE directory);
HANDLE OpenRunningProgramFile();
// Through the DACLs: the owner of the path or of a directory above it is not
// Administrators, SYSTEM or TrustedInstaller, or an ACE that applies to it
// grants anyone else a right that changes what the path names.
BOOL IsPathChangeableByOthersA(LPCSTR path);
