/*
 * Makes real mounts and records each successful one in mounted_, which the destructor unwinds.
 * Both factories return an owner only when all their mounts succeeded; otherwise they fill *why
 * from errno and return null.
 */
#include "test_mounts.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace tgtest {

namespace {

bool Bind(const std::string& directory, unsigned long flags, std::string* why) {
    if (mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND | flags, nullptr) == 0) {
        return true;
    }
    *why = "cannot bind-mount " + directory + ": " + strerror(errno);
    return false;
}

}  // namespace

TestMount::~TestMount() {
    // Reverse order takes the directory's own mount off before those beneath it; MNT_DETACH lets
    // the unmount proceed even while files there are open.
    for (auto it = mounted_.rbegin(); it != mounted_.rend(); ++it) umount2(it->c_str(), MNT_DETACH);
}

std::unique_ptr<TestMount> TestMount::ReadOnly(const std::string& directory, std::string* why,
                                               const std::vector<std::string>& writable) {
    // Created before the first mount, so that an early return destroys it and undoes whatever was
    // already mounted.
    std::unique_ptr<TestMount> result(new TestMount);
    // The writable places first, each its own mount, so that a recursive
    // bind of the directory carries them and the read-only remount of its
    // top leaves them alone.
    for (const std::string& place : writable) {
        if (!Bind(place, 0, why)) return nullptr;
        result->mounted_.push_back(place);
    }
    if (!Bind(directory, MS_REC, why)) return nullptr;
    result->mounted_.push_back(directory);
    // Linux ignores MS_RDONLY when a bind mount is first made, so a second call has to set it.
    if (mount(nullptr, directory.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
        0) {
        *why = "cannot make " + directory + " read-only: " + strerror(errno);
        return nullptr;
    }
    return result;
}

std::unique_ptr<TestMount> TestMount::SmallDisk(const std::string& directory, size_t bytes,
                                                std::string* why) {
    // For 1048576 bytes this gives "size=1048576,mode=0755".
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (mount("tgtest", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        *why = "cannot mount a tmpfs at " + directory + ": " + strerror(errno);
        return nullptr;
    }
    std::unique_ptr<TestMount> result(new TestMount);
    result->mounted_.push_back(directory);
    return result;
}

}  // namespace tgtest
