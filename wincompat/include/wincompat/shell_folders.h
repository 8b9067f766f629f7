// The user's special folders (shell32): SHGetFolderPathA for the
// application-data folder, which lives inside the machine as it does on a
// Windows drive: "<root>/Users/<user>/AppData/Roaming", where <user> is the
// effective user's login name (its number when it has none).
//
// Where this differs from Windows, on purpose:
// - Only CSIDL_APPDATA is known; any other folder gives E_INVALIDARG.
// - The folder is always the calling process's own user's: a token other
//   than null gives E_INVALIDARG.
// - The profile's directories are created private to their user (0700), and
//   an existing one that is a link or belongs to someone else is refused with
//   E_ACCESSDENIED, so that no one prepares another user's folder. The
//   administrator's is taken back from another user: what that user put at
//   its name is moved aside ("<name>.moved-<n>", said on standard error) and
//   the folder made anew, so that no user can keep the administrator from it.
#pragma once

#include "wincompat/hresult.h"
#include "wincompat/types.h"

struct HWND__;
typedef HWND__* HWND;

#define CSIDL_APPDATA 0x001a
#define CSIDL_FLAG_CREATE 0x8000

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// Writes the folder's path (MAX_PATH bytes at most, terminator included) to
// `path` and returns S_OK. With CSIDL_FLAG_CREATE in `folder` the folder is
// created when missing; without it a missing folder gives S_FALSE, its path
// written all the same, as the ANSI call does on Windows. A path that does
// not fit gives HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), an empty
// `path` and nothing created; a directory that cannot be created gives the
// Windows error as a result. `owner` is not used.
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);
