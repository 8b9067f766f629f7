// File-system faults made with real mounts, for tests that run as root: a
// directory bound onto itself read-only, and a small tmpfs that can be
// filled. Each mount is undone when its object goes, whatever the test did.
// Where mounting is not allowed (no root, a container without the
// capability) the factory says why and the test skips.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tgtest {

class TestMount {
  public:
    ~TestMount();
    TestMount(const TestMount&) = delete;
    TestMount& operator=(const TestMount&) = delete;

    // `directory` read-only, except `writable` directories below it, which
    // stay as they were (e.g. the machine database's beside its system
    // directory). Null, with `*why`, when it cannot be mounted.
    static std::unique_ptr<TestMount> ReadOnly(const std::string& directory, std::string* why,
                                               const std::vector<std::string>& writable = {});

    // A tmpfs of `bytes` at `directory` (which must exist): a disk that a
    // test can fill. Null, with `*why`, when it cannot be mounted.
    static std::unique_ptr<TestMount> SmallDisk(const std::string& directory, size_t bytes,
                                                std::string* why);

  private:
    TestMount() = default;
    std::vector<std::string> mounted_;  // innermost last: undone in reverse
};

}  // namespace tgtest
