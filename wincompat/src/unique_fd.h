// Internal: a file descriptor with one owner. It closes the descriptor once,
// when it goes out of scope or is given another; moving hands the duty on,
// so no path (an early return, a failure half-way) forgets a close or makes
// a second one that could hit a number reused meanwhile.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace wincompat {

class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    // Gives the descriptor up without closing it.
    int release() { return std::exchange(fd_, -1); }
    // Closes the one held (if any) and holds `fd` instead.
    void reset(int fd = -1) {
        const int old = std::exchange(fd_, fd);
        if (old >= 0) close(old);
    }

  private:
    int fd_ = -1;
};

// A pipe whose ends are both owned. Returns 0 or an errno value.
struct UniquePipe {
    UniqueFd read;
    UniqueFd write;
};
inline int MakePipe(int flags, UniquePipe* pipe) {
    int fds[2];
    if (pipe2(fds, flags) != 0) return errno;
    pipe->read.reset(fds[0]);
    pipe->write.reset(fds[1]);
    return 0;
}

}  // namespace wincompat
