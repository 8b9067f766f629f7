// Paths that other users may reach (see path_safety.h), and
// IsPathChangeableByOthersA.
#include "path_safety.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "acl_check.h"
#include "wincompat/windows.h"

namespace wincompat {
namespace {

constexpr int kMostLinks = 40;  // as many as the kernel follows in one path

// One part of a path: can another user change it, or what is inside it?
// `named` is the part that was named itself (its own contents matter even
// in a sticky directory: others may add names there, and what is made in it
// takes its default ACL). Write granted by the mode or an ACL counts alike.
bool ChangeableByOthers(const char* path, const struct stat& st, bool named) {
    if (st.st_uid != 0) return true;
    if (S_ISLNK(st.st_mode)) return false;  // its directory decides
    const bool othersWrite = (st.st_mode & S_IWOTH) || ((st.st_mode & S_IWGRP) && st.st_gid != 0) ||
                             AclLetsOthersWrite(path, st, named);
    if (!othersWrite) return false;
    return named || !(st.st_mode & S_ISVTX);
}

bool ChainChangeableByOthers(std::string path) {
    bool named = true;
    while (!path.empty()) {
        struct stat st;
        if (lstat(path.c_str(), &st) == 0) {
            if (ChangeableByOthers(path.c_str(), st, named)) return true;
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return true;  // a part that cannot be looked at is not known to be safe
        }
        named = false;
        if (path == "/") break;
        const size_t slash = path.find_last_of('/');
        path = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        if (path == ".") break;
    }
    return false;
}

// Pushes the parts of `path` onto `pending` so that its first part comes
// off first ("a//b/./c": c, b, a); empty and "." parts go.
void PushParts(const std::string& path, std::vector<std::string>* pending) {
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t begin = slash == std::string::npos ? 0 : slash + 1;
        const std::string part = path.substr(begin, end - begin);
        if (!part.empty() && part != ".") pending->push_back(part);
        if (slash == std::string::npos) break;
        end = slash;
    }
}

// Where the link `name` inside the open directory `directory` leads, when
// only the administrator can have made it lead there.
bool ReadTrustedLink(int directory, const std::string& name, std::string* target, int* error) {
    struct stat link, parent;
    if (fstatat(directory, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
        fstat(directory, &parent) != 0) {
        *error = errno;
        return false;
    }
    if (!S_ISLNK(link.st_mode)) {
        *error = ENOTDIR;
        return false;
    }
    const std::string directoryPath = "/proc/self/fd/" + std::to_string(directory);
    *error = ELOOP;
    if (link.st_uid != 0 || ChangeableByOthers(directoryPath.c_str(), parent, false)) return false;
    char buffer[PATH_MAX];
    const ssize_t length = readlinkat(directory, name.c_str(), buffer, sizeof buffer);
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return false;
    target->assign(buffer, static_cast<size_t>(length));
    return true;
}

UniqueFd OpenDirectory(const char* path) {
    return UniqueFd(open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

UniqueFd OpenPathPartByPart(const char* path, int* error) {
    std::vector<std::string> pending;  // the parts still to open, the next one last
    PushParts(path, &pending);
    UniqueFd at = OpenDirectory(path[0] == '/' ? "/" : ".");
    int links = 0;
    while (at && !pending.empty()) {
        const std::string part = std::move(pending.back());
        pending.pop_back();
        UniqueFd next(
            openat(at.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next) {
            at = std::move(next);
            continue;
        }
        if (errno != ELOOP && errno != ENOTDIR) {
            *error = errno;
            return UniqueFd();
        }
        std::string target;
        if (pending.empty() || ++links > kMostLinks) {
            *error = errno == ENOTDIR ? ENOTDIR : ELOOP;
            return UniqueFd();
        }
        if (!ReadTrustedLink(at.get(), part, &target, error)) return UniqueFd();
        if (target[0] == '/') at = OpenDirectory("/");
        PushParts(target, &pending);
    }
    if (!at) *error = errno;
    return at;
}

}  // namespace wincompat

BOOL IsPathChangeableByOthersA(LPCSTR path) {
    if (!path || !*path) return FALSE;
    std::string given = path;
    while (given.size() > 1 && given.back() == '/') given.pop_back();
    if (wincompat::ChainChangeableByOthers(given)) return TRUE;
    char resolved[PATH_MAX];
    return realpath(given.c_str(), resolved) && wincompat::ChainChangeableByOthers(resolved);
}
