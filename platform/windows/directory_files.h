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
// closed), not by its DACL; and SetFileRunnable makes nothing runnable, since
// Windows runs a program by its name (".exe"): it gives a program a DACL of
// its own, never only what the folder hands down (SYSTEM and Administrators
// may do everything, Users read and run it), and leaves any other file with
// the DACL that its directory hands down. OpenDirectoryNoFollowA opens its
// path one part at a time and follows no reparse point on the way.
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
// Administrators, SYSTEM or TrustedInstaller, or an ACE of any allowing kind
// that applies to it (or, for the named directory, that what is made in it
// takes) grants anyone else a right that changes what the path names; an ACE
// kind the check does not know counts as such a grant.
BOOL IsPathChangeableByOthersA(LPCSTR path);
