// Files inside a directory that another user may own or write (a game's
// folder, a folder an installer names): the project's own calls, declared
// once for both builds. This machine layer makes them with openat and its
// kin; the Windows build with NtCreateFile relative to a directory handle
// (platform/windows/directory_files.cpp). Every name is taken relative to an
// open directory handle and no link is ever followed, so a link, a swapped
// name or a FIFO that such a user puts there never sends a write elsewhere
// nor holds the program. On Windows every handle is opened with
// FILE_FLAG_OPEN_REPARSE_POINT (a reparse point, a symbolic link or a
// junction, is never followed).
//
// A new file is made under a temporary name of its own
// (wincompat/temporary_names.h), created exclusively, readable and writable
// by its creator only and never runnable, then given its final permissions
// on the open handle and renamed over its target inside the same directory.
// A link, a directory, a FIFO or a device where a file should be fails with
// ERROR_CANT_ACCESS_FILE; so does a link where a directory should be.
//
// Two Windows differences: a new temporary file is protected while it is
// written by being open with no sharing (nobody else can open it until it is
// closed), not by its DACL; and SetFileRunnable makes nothing runnable, since
// Windows runs a program by its name (".exe"): it gives a program a DACL of
// its own, never only what the folder hands down (SYSTEM and Administrators
// may do everything, Users read and run it), and leaves any other file with
// the DACL that its directory hands down.
//
// The Windows types come first, from the header that includes this one: the
// Windows interfaces' own (platform/win32.h; wincompat/windows.h here).
#pragma once

// Opens the directory `path` one part at a time: a link at its end is not
// followed, nor one on the way that anyone but the administrator could have
// made or changed (it, or the directory it is in, is another user's or open
// to their writes); such a link fails with ERROR_CANT_ACCESS_FILE. The
// handle is closed with CloseHandle.
HANDLE OpenDirectoryNoFollowA(LPCSTR path);
// Opens the directory `name` inside `directory`, first creating it (mode
// 0755, whatever the umask) when it is missing and `create` is set.
HANDLE OpenSubdirectoryA(HANDLE directory, LPCSTR name, BOOL create);
// Creates a new empty file with a free temporary name inside `directory`,
// open for writing; the name (up to `nameSize` bytes with its terminator)
// goes to `name`. A name held by anything else is passed over.
HANDLE CreateTemporaryFileInA(HANDLE directory, LPSTR name, DWORD nameSize);
// Opens the existing regular file `name` inside `directory` for reading,
// without waiting (a FIFO or device is refused, never opened for good).
HANDLE OpenFileInA(HANDLE directory, LPCSTR name);
// The attributes of `name` inside `directory` as it is, a link included
// (FILE_ATTRIBUTE_REPARSE_POINT); INVALID_FILE_ATTRIBUTES when missing. A
// FIFO, socket or device reads as FILE_ATTRIBUTE_DEVICE.
DWORD GetFileAttributesInA(HANDLE directory, LPCSTR name);
// Gives the open file its final permissions, whatever the umask: a program
// 0755 (it may run), any other file 0644 (readable by all, runnable by none).
BOOL SetFileRunnable(HANDLE file, BOOL runnable);
// Renames `from` to `to` inside `directory` in one step. An existing `to`
// is replaced only when it is a regular file (else ERROR_CANT_ACCESS_FILE).
BOOL MoveFileInA(HANDLE directory, LPCSTR from, LPCSTR to);
// Removes the file or link `name` inside `directory` (a link itself, never
// what it names).
BOOL DeleteFileInA(HANDLE directory, LPCSTR name);
// Removes, inside `directory`, the temporary files that earlier runs left
// there (their temporary names, any process but this one). Returns how many.
DWORD RemoveLeftoverTemporaryFilesIn(HANDLE directory);
// The running program's own file open for reading: the file that runs, even
// when its name has been given to another file since (Windows keeps a
// running program's file from being replaced).
HANDLE OpenRunningProgramFile();
// Whether anyone but the administrator can change what `path` names: the
// directory (or a link there) or any directory above it belongs to another
// user or can be written by others, by its mode or an ACL (a sticky
// directory of the administrator's, such as /tmp, protects the names in it
// that are not others'; the default ACL of the named directory, which what
// is made in it takes, counts). An ACL or a part that cannot be read counts
// as changeable. The path as given and the path it resolves to are both
// looked at; parts that do not exist are passed over. On Windows: the DACLs.
BOOL IsPathChangeableByOthersA(LPCSTR path);
