// Named mutexes over lock files in the machine's configuration directory:
// an exclusive flock on the mutex's own file (the administrator's alone,
// 0600) is its ownership, which the system releases when the owner closes
// the handle or ends.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "database.h"
#include "handles.h"
#include "last_error.h"
#include "process_handle.h"
#include "wincompat/machine.h"
#include "wincompat/synchronization.h"

using namespace wincompat;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(20);

struct MutexObject : KernelObject {
    int fd = -1;
    bool owned = false;
    ~MutexObject() override {
        if (fd >= 0) close(fd);
    }
};

// "Global\Name" and "Local\Name" are one namespace here; the file name
// keeps letters, digits, '.', '-' and '_' and spells any other byte in hex.
std::string MutexFileName(const std::string& name) {
    std::string bare = name;
    for (const char* prefix : {"Global\\", "Local\\"}) {
        if (bare.rfind(prefix, 0) == 0) bare = bare.substr(std::char_traits<char>::length(prefix));
    }
    std::string file = "mutex.";
    for (unsigned char c : bare) {
        if (isalnum(c) || c == '.' || c == '-' || c == '_') {
            file.push_back(static_cast<char>(c));
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            file += hex;
        }
    }
    return file;
}

bool TryOwn(MutexObject& mutex) {
    if (mutex.owned) return true;
    mutex.owned = flock(mutex.fd, LOCK_EX | LOCK_NB) == 0;
    return mutex.owned;
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES /*attributes*/, BOOL initialOwner, LPCSTR name) {
    // Unnamed mutexes are not provided: the setup program names its own.
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (geteuid() != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (DWORD error = EnsureMachineTree()) {
        SetLastError(error);
        return nullptr;
    }
    const std::string path = SystemDirectory() + "/config/" + MutexFileName(name);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetLastError(Win32FromErrno(errno));
        return nullptr;
    }
    fchmod(fd, 0600);
    auto mutex = std::make_shared<MutexObject>();
    mutex->fd = fd;
    // Another holder makes it "exist" as Windows would say: its owner has
    // it open.
    const bool free = flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free && !initialOwner) flock(fd, LOCK_UN);
    mutex->owned = free && initialOwner;
    HANDLE handle = InsertHandle(std::move(mutex));
    SetLastError(free ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return handle;
}

// A process object is signalled once its process has ended; the identity
// (pid and start time) keeps a reused pid from passing for it.
DWORD WaitForProcess(const ProcessIdentity& identity, DWORD milliseconds) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (ProcessIsAlive(identity)) {
        if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) {
            return WAIT_TIMEOUT;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    return WAIT_OBJECT_0;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    std::shared_ptr<MutexObject> mutex = LookupHandle<MutexObject>(handle);
    if (!mutex) {
        ProcessIdentity identity;
        DWORD access = 0;
        if (ResolveProcessHandle(handle, &identity, &access) != ERROR_SUCCESS) {
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
        if (!(access & SYNCHRONIZE)) {
            SetLastError(ERROR_ACCESS_DENIED);
            return WAIT_FAILED;
        }
        return WaitForProcess(identity, milliseconds);
    }
    if (milliseconds == INFINITE) {
        while (flock(mutex->fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                SetLastError(Win32FromErrno(errno));
                return WAIT_FAILED;
            }
        }
        mutex->owned = true;
        return WAIT_OBJECT_0;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!TryOwn(*mutex)) {
        if (std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
        std::this_thread::sleep_for(kPollInterval);
    }
    return WAIT_OBJECT_0;
}

BOOL ReleaseMutex(HANDLE handle) {
    std::shared_ptr<MutexObject> mutex = LookupHandle<MutexObject>(handle);
    if (!mutex) return FailWith(ERROR_INVALID_HANDLE);
    if (!mutex->owned) return FailWith(ERROR_NOT_OWNER);
    flock(mutex->fd, LOCK_UN);
    mutex->owned = false;
    return TRUE;
}
