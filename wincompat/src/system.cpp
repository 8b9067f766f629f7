// System information and time (kernel32): the tick count and Sleep.
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "wincompat/files.h"

namespace {

constexpr DWORD kInfinite = 0xFFFFFFFF;

}  // namespace

DWORD GetTickCount() {
    // Milliseconds on a clock that never jumps, wrapping after 49.7 days
    // as Windows' count does.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long ms =
        static_cast<unsigned long long>(now.tv_sec) * 1000ULL + now.tv_nsec / 1000000;
    return static_cast<DWORD>(ms);
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == kInfinite) {
        for (;;) pause();
    }
    timespec remaining{static_cast<time_t>(milliseconds / 1000),
                       static_cast<long>(milliseconds % 1000) * 1000000L};
    // A signal handler does not cut the sleep short.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}
