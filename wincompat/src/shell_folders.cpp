// The user's special folders (shell32): the application-data folder in the
// machine's Users directory, created on request with the user's ownership;
// the administrator's profile made before the Users directory opens to
// others, and taken back from a user who got its name first.
#include "wincompat/shell_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "file_modes.h"
#include "last_error.h"
#include "wincompat/machine.h"

using namespace wincompat;

namespace {

constexpr int kMoveAsideNames = 100;
constexpr int kMakeAttempts = 3;

// The effective user's login name, or its number when the user database
// has no name for it.
std::string EffectiveUserName() {
    const uid_t uid = geteuid();
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name) {
        return found->pw_name;
    }
    return std::to_string(uid);
}

// The profile's directories below the users' directory, outermost first.
std::vector<std::string> ProfileDirectories() {
    const std::string profile = UsersDirectory() + "/" + EffectiveUserName();
    return {profile, profile + "/AppData", profile + "/AppData/Roaming"};
}

// A profile directory is usable when it is a directory of the user's own,
// reached without a link. Returns a Windows error code.
DWORD CheckOwnDirectory(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return Win32FromErrno(errno);
    if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return ERROR_ACCESS_DENIED;
    return ERROR_SUCCESS;
}

// Moves what holds a profile directory's name aside, within its directory,
// to the first free "<name>.moved-<n>", and says so on standard error (the
// administrator's run shows it; nothing of it is deleted).
DWORD MoveAside(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return Win32FromErrno(errno);
    for (int n = 1; n <= kMoveAsideNames; ++n) {
        const std::string aside = path + ".moved-" + std::to_string(n);
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
            std::fprintf(stderr,
                         "wincompat: %s belonged to user %lu, not to the administrator: moved "
                         "aside to %s, and a new one made\n",
                         path.c_str(), static_cast<unsigned long>(st.st_uid), aside.c_str());
            return ERROR_SUCCESS;
        }
        if (errno != EEXIST) return Win32FromErrno(errno);
    }
    return ERROR_ACCESS_DENIED;
}

// Whether another user owns what holds the name (not following a link).
bool IsAnotherUsers(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && st.st_uid != geteuid();
}

// Makes `path` a directory of the user's own (0700). For the administrator,
// what another user put at the name (a directory of theirs, a link, a file)
// is moved aside and the directory made anew, so that no user can take the
// administrator's profile for good; anyone else is refused such a name, and
// so is the administrator's own file or link there.
DWORD MakeOwnDirectory(const std::string& path) {
    for (int attempt = 0; attempt < kMakeAttempts; ++attempt) {
        const int made = MakeDirectoryAt(AT_FDCWD, path.c_str(), 0700);
        if (made != EEXIST) return made ? Win32FromErrno(made) : ERROR_SUCCESS;
        DWORD error = CheckOwnDirectory(path);
        if (error != ERROR_ACCESS_DENIED || geteuid() != 0 || !IsAnotherUsers(path)) return error;
        error = MoveAside(path);
        if (error != ERROR_SUCCESS) return error;
    }
    return ERROR_ACCESS_DENIED;
}

// The users' directory opens to others only once the user's own profile is
// in it.
DWORD CreateProfileDirectories(const std::vector<std::string>& directories) {
    DWORD error = static_cast<DWORD>(EnsureMachineTree());
    if (error == ERROR_SUCCESS) error = static_cast<DWORD>(EnsureUsersDirectory());
    for (const std::string& directory : directories) {
        if (error != ERROR_SUCCESS) return error;
        error = MakeOwnDirectory(directory);
    }
    return error == ERROR_SUCCESS ? static_cast<DWORD>(OpenUsersDirectory()) : error;
}

// S_OK when every directory is there and the user's own, S_FALSE when one
// is missing.
HRESULT CheckProfileDirectories(const std::vector<std::string>& directories) {
    for (const std::string& directory : directories) {
        const DWORD error = CheckOwnDirectory(directory);
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return S_FALSE;
        if (error != ERROR_SUCCESS) return HRESULT_FROM_WIN32(error);
    }
    return S_OK;
}

}  // namespace

HRESULT SHGetFolderPathA(HWND, int folder, HANDLE token, DWORD flags, LPSTR path) {
    if (!path) return E_INVALIDARG;
    path[0] = '\0';
    if ((folder & ~CSIDL_FLAG_CREATE) != CSIDL_APPDATA || token) return E_INVALIDARG;
    if (flags != SHGFP_TYPE_CURRENT && flags != SHGFP_TYPE_DEFAULT) return E_INVALIDARG;
    const std::vector<std::string> directories = ProfileDirectories();
    const std::string& appData = directories.back();
    // Never a shorter path, and nothing created for one that cannot be used.
    if (appData.size() >= MAX_PATH) return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    HRESULT result = S_OK;
    if (folder & CSIDL_FLAG_CREATE) {
        result = HRESULT_FROM_WIN32(CreateProfileDirectories(directories));
    } else {
        result = CheckProfileDirectories(directories);
    }
    if (SUCCEEDED(result)) memcpy(path, appData.c_str(), appData.size() + 1);
    return result;
}
