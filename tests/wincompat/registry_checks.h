// Helpers of the registry conformance tests: each call is made with a
// sentinel in the thread's last error, and checked for its result and for
// leaving the sentinel alone, since Reg* report through their result only.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "wincompat/windows.h"

namespace regtest {

constexpr DWORD kSentinel = 0xdeadbeef;

#define EXPECT_REG(expected, call)                                                \
    do {                                                                          \
        SetLastError(regtest::kSentinel);                                         \
        const LSTATUS status_ = (call);                                           \
        EXPECT_EQ(status_, static_cast<LSTATUS>(expected)) << #call;              \
        EXPECT_EQ(GetLastError(), regtest::kSentinel) << "last error: " << #call; \
    } while (0)

#define ASSERT_REG(expected, call)                                                \
    do {                                                                          \
        SetLastError(regtest::kSentinel);                                         \
        const LSTATUS status_ = (call);                                           \
        ASSERT_EQ(status_, static_cast<LSTATUS>(expected)) << #call;              \
        ASSERT_EQ(GetLastError(), regtest::kSentinel) << "last error: " << #call; \
    } while (0)

// One call of a conformance table: what it does and what it must return.
struct RegStep {
    const char* what;
    std::function<LSTATUS()> call;
    LSTATUS expected;
};

inline void RunSteps(const std::vector<RegStep>& steps) {
    for (const RegStep& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_REG(step.expected, step.call());
    }
}

// Opens a key or fails the test; the handle is closed by the caller.
HKEY CreateKey(HKEY root, const char* path);

// Sets a REG_SZ value with its terminator.
LSTATUS SetString(HKEY key, const char* name, const std::string& text);

// The value's bytes, or the error code as text when it cannot be read.
std::string ValueBytes(HKEY key, const char* name, DWORD* type = nullptr);

// Runs `body` in a forked process that exits with its result; the parent
// gets the pid. Stop it with WaitForked, which kills it after `limit`
// (scaled by TG_TEST_TIME_SCALE). This process's database connection is
// closed first and opens again on the next call.
pid_t Fork(const std::function<int()>& body);
// The exit code, or -1 when it was killed or ran out of time.
int WaitForked(pid_t pid, std::chrono::milliseconds limit);

}  // namespace regtest
