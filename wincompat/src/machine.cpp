// The machine root and its standard directories.
#include "wincompat/machine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "database.h"
#include "last_error.h"

namespace wincompat {
namespace {

const char kDefaultRoot[] = "/var/lib/wincompat";

std::mutex rootMutex;
std::string cachedRoot;  // empty until first asked; guarded by rootMutex

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// mkdir that accepts an existing directory.
int MakeDirectory(const std::string& path, mode_t mode) {
    if (mkdir(path.c_str(), mode) == 0) return 0;
    if (errno == EEXIST) {
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
        return ENOTDIR;
    }
    return errno;
}

int MakeDirectories(const std::string& path, mode_t mode) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        int error = MakeDirectory(path.substr(0, slash), mode);
        if (error) return error;
    }
    return MakeDirectory(path, mode);
}

}  // namespace

std::string MachineRoot() {
    std::lock_guard<std::mutex> lock(rootMutex);
    if (cachedRoot.empty()) {
        const char* named = getenv("WINCOMPAT_ROOT");
        cachedRoot = StripTrailingSlashes(named && *named ? named : kDefaultRoot);
    }
    return cachedRoot;
}

std::string CanonicalMachineRoot() {
    std::string root = MachineRoot();
    char resolved[PATH_MAX];
    if (realpath(root.c_str(), resolved)) return resolved;
    return root;
}

std::string SystemDirectory() {
    return MachineRoot() + "/Windows/System32";
}

unsigned long EnsureMachineTree() {
    // Directories are readable by everyone, as a Windows tree is; only the
    // administrator writes into them.
    const std::string system = SystemDirectory();
    for (const std::string& dir : {system, system + "/drivers", system + "/config"}) {
        int error = MakeDirectories(dir, 0755);
        if (error) return Win32FromErrno(error);
    }
    return ERROR_SUCCESS;
}

std::string UsersDirectory() {
    return MachineRoot() + "/Users";
}

unsigned long EnsureUsersDirectory() {
    const std::string users = UsersDirectory();
    if (mkdir(users.c_str(), 0700) == 0) {
        // Set after creation, so that the umask does not take the bits away.
        if (chmod(users.c_str(), 01777) != 0) return Win32FromErrno(errno);
        return ERROR_SUCCESS;
    }
    if (errno != EEXIST) return Win32FromErrno(errno);
    struct stat st;
    if (stat(users.c_str(), &st) != 0) return Win32FromErrno(errno);
    return S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
}

void ResetMachine() {
    CloseMachineDatabase();
    std::lock_guard<std::mutex> lock(rootMutex);
    cachedRoot.clear();
}

}  // namespace wincompat
