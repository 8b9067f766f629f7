// The thread's last error and the system's error texts.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "last_error.h"
#include "wincompat/windows.h"

namespace {

TEST(LastError, IsPerThread) {
    SetLastError(0xdeadbeef);
    DWORD seenByOther = 1;
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(seenByOther, 0u);
    EXPECT_EQ(GetLastError(), 0xdeadbeefu);
}

TEST(LastError, ErrnoTable) {
    struct Case {
        int errnoValue;
        DWORD expected;
    } cases[] = {{ENOENT, ERROR_FILE_NOT_FOUND},   {ENOTDIR, ERROR_PATH_NOT_FOUND},
                 {EACCES, ERROR_ACCESS_DENIED},    {EPERM, ERROR_ACCESS_DENIED},
                 {ENOTEMPTY, ERROR_DIR_NOT_EMPTY}, {ENOSPC, ERROR_DISK_FULL},
                 {ENOEXEC, ERROR_BAD_EXE_FORMAT},  {EHOSTDOWN, 31}};
    for (const Case& c : cases) {
        EXPECT_EQ(wincompat::Win32FromErrno(c.errnoValue), c.expected) << strerror(c.errnoValue);
    }
}

TEST(FormatMessage, AllocatesTheSystemText) {
    LPSTR text = nullptr;
    DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
        nullptr, ERROR_ACCESS_DENIED, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(length, strlen(text));
    EXPECT_STREQ(text, "Access is denied.\n");
    EXPECT_EQ(LocalFree(text), nullptr);
}

TEST(FormatMessage, UnknownCodeHasNoText) {
    LPSTR text = nullptr;
    SetLastError(0xdeadbeef);
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                       0x1234567, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
}

TEST(FormatMessage, CallerBufferTooSmall) {
    char small[4];
    SetLastError(0xdeadbeef);
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small,
                             sizeof small, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
