// The machine root and its standard directories.
#include "wincompat/machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>

#include "database.h"
#include "file_modes.h"
#include "last_error.h"
#include "machine_tree.h"
#include "unique_fd.h"

namespace wincompat {
namespace {

const char kDefaultRoot[] = "/var/lib/wincompat";
// The users' directory once open: everyone may add their profile, sticky as
// /tmp is (no one removes or renames another's).
constexpr mode_t kUsersMode = 01777;

std::mutex rootMutex;
std::string cachedRoot;  // empty until first asked; guarded by rootMutex
// The root whose tree this process has made or found whole: the folders are
// looked at once per process, not on every call. Guarded by rootMutex.
std::string treeEnsuredFor;

std::string StripTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// mkdir with a fixed mode that accepts an existing directory.
int MakeDirectory(const std::string& path, mode_t mode) {
    const int error = MakeDirectoryAt(AT_FDCWD, path.c_str(), mode);
    if (error != EEXIST) return error;
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return 0;
    return ENOTDIR;
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes the missing folders of `path`, from the deepest one that exists
// down, so that nothing already there is asked for again.
int MakeDirectories(const std::string& path, mode_t mode) {
    size_t existing = path.size();
    while (existing > 0 && !IsDirectory(path.substr(0, existing))) {
        existing = path.rfind('/', existing - 1);
        if (existing == std::string::npos) existing = 0;
    }
    for (size_t slash = path.find('/', existing + 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        int error = MakeDirectory(path.substr(0, slash), mode);
        if (error) return error;
    }
    return existing == path.size() ? 0 : MakeDirectory(path, mode);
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
    const std::string root = MachineRoot();
    {
        std::lock_guard<std::mutex> lock(rootMutex);
        if (treeEnsuredFor == root) return ERROR_SUCCESS;
    }
    // Directories are readable by everyone, as a Windows tree is; only the
    // administrator writes into them.
    const std::string system = SystemDirectory();
    for (const std::string& dir : {system + "/drivers", system + "/config"}) {
        int error = MakeDirectories(dir, kDirectoryMode);
        if (error) return Win32FromErrno(error);
    }
    std::lock_guard<std::mutex> lock(rootMutex);
    treeEnsuredFor = root;
    return ERROR_SUCCESS;
}

std::string UsersDirectory() {
    return MachineRoot() + "/Users";
}

unsigned long EnsureUsersDirectory() {
    const int error = MakeDirectory(UsersDirectory(), 0700);
    if (error == ENOTDIR) return ERROR_PATH_NOT_FOUND;
    return error ? Win32FromErrno(error) : ERROR_SUCCESS;
}

unsigned long OpenUsersDirectory() {
    UniqueFd users(open(UsersDirectory().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!users || fstat(users.get(), &st) != 0) return Win32FromErrno(errno);
    if (st.st_uid != geteuid() || (st.st_mode & 07777) == kUsersMode) return ERROR_SUCCESS;
    return fchmod(users.get(), kUsersMode) == 0 ? ERROR_SUCCESS : Win32FromErrno(errno);
}

void ForgetMachineTree() {
    std::lock_guard<std::mutex> lock(rootMutex);
    treeEnsuredFor.clear();
}

void ResetMachine() {
    CloseMachineDatabase();
    std::lock_guard<std::mutex> lock(rootMutex);
    cachedRoot.clear();
}

}  // namespace wincompat
