// Files and system information (kernel32, C runtime) against a scratch
// machine: the system directory, deleting files and directories, moving
// files now or at the next restart, the tick count.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pending_file_operations.h"
#include "scratch_machine.h"
#include "wincompat/windows.h"

namespace {

using namespace tgtest;

// Planted as the last error before a call, so that a success can be shown to leave the last error
// alone and a failure to replace it.
constexpr DWORD kSentinel = 0xdeadbeef;

// Each test starts with a fresh work directory holding two files, an empty directory and one with
// a file in it. The tables below depend on these names and contents.
class FilesTest : public ::testing::Test {
  protected:
    FilesTest() : dir_(machine_.root() + "/work") {
        mkdir(dir_.c_str(), 0755);
        WriteFile(path("file"), "file bytes");
        WriteFile(path("other"), "other bytes");
        mkdir(path("empty").c_str(), 0755);
        mkdir(path("full").c_str(), 0755);
        WriteFile(path("full/inside"), "x");
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    // Must stay ahead of dir_: members are initialised in declaration order, and the constructor
    // builds dir_ from machine_.root().
    ScratchMachine machine_;
    std::string dir_;
};

TEST_F(FilesTest, GetSystemDirectoryCreatesTheMachineTree) {
    const std::string expected = machine_.systemDirectory();
    // The tree must be missing at first, or the checks at the end would not prove that the call
    // made it.
    ASSERT_FALSE(FileExists(expected));
    char small[8];
    memset(small, 'x', sizeof small);
    SetLastError(kSentinel);
    // Too small: the size needed, terminator included, and the buffer untouched.
    EXPECT_EQ(GetSystemDirectoryA(small, sizeof small), expected.size() + 1);
    EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, 'x'));
    EXPECT_EQ(GetSystemDirectoryA(nullptr, 0), expected.size() + 1);
    EXPECT_EQ(GetLastError(), kSentinel);

    char buffer[1024];
    // The smallest size that works. Success returns the length without the terminator, a short
    // buffer the size with it: for a 20-character directory, 20 here and 21 above.
    EXPECT_EQ(GetSystemDirectoryA(buffer, static_cast<UINT>(expected.size() + 1)), expected.size());
    EXPECT_EQ(buffer, expected);
    for (const char* sub : {"", "/drivers", "/config"}) {
        struct stat st;
        EXPECT_TRUE(stat((expected + sub).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) << sub;
    }
}

TEST_F(FilesTest, DeleteFile) {
    struct Case {
        const char* name;
        BOOL result;
        DWORD error;
    } cases[] = {
        {"file", TRUE, kSentinel},
        {"file", FALSE, ERROR_FILE_NOT_FOUND},  // already gone
        {"nosuch/file", FALSE, ERROR_PATH_NOT_FOUND},
        {"other/file", FALSE, ERROR_PATH_NOT_FOUND},  // through a file
        {"empty", FALSE, ERROR_ACCESS_DENIED},        // a directory
    };
    // The rows run in order on one directory: the first deletes the file that the second then
    // misses.
    for (const Case& c : cases) {
        // Set anew for each row, or the code left by one failure could pass for the next one's.
        SetLastError(kSentinel);
        EXPECT_EQ(DeleteFileA(path(c.name).c_str()), c.result) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
    EXPECT_FALSE(FileExists(path("file")));
    EXPECT_TRUE(FileExists(path("empty")));
}

TEST_F(FilesTest, UnlinkReportsThroughErrnoAndLastError) {
    struct Case {
        const char* name;
        int result;
        int errnoValue;  // 0: errno untouched
        DWORD error;
    } cases[] = {
        {"file", 0, 0, kSentinel},
        {"file", -1, ENOENT, ERROR_FILE_NOT_FOUND},
        {"nosuch/file", -1, ENOENT, ERROR_PATH_NOT_FOUND},
        {"empty", -1, EACCES, ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        // Success is expected not to touch errno, so it is cleared first. A missing file and a
        // missing directory both give ENOENT and differ only in the last error.
        errno = 0;
        SetLastError(kSentinel);
        EXPECT_EQ(_unlink(path(c.name).c_str()), c.result) << c.name;
        EXPECT_EQ(errno, c.errnoValue) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
    }
}

TEST_F(FilesTest, RemoveDirectory) {
    struct Case {
        std::string path;
        BOOL result;
        DWORD error;
    } cases[] = {
        {path("empty") + "/", TRUE, kSentinel},  // a trailing separator is fine
        {path("empty"), FALSE, ERROR_FILE_NOT_FOUND},
        {path("full"), FALSE, ERROR_DIR_NOT_EMPTY},
        {path("nosuch/dir"), FALSE, ERROR_PATH_NOT_FOUND},
        {path("file"), FALSE, ERROR_DIRECTORY},
    };
    for (const Case& c : cases) {
        SetLastError(kSentinel);
        EXPECT_EQ(RemoveDirectoryA(c.path.c_str()), c.result) << c.path;
        EXPECT_EQ(GetLastError(), c.error) << c.path;
    }
    // The refused removal must not have emptied the directory on the way.
    EXPECT_TRUE(FileExists(path("full/inside")));
}

TEST_F(FilesTest, MoveFileNow) {
    struct Case {
        const char* what;
        const char* from;
        const char* to;  // null: none
        DWORD flags;
        BOOL result;
        DWORD error;
        const char* fileAfter;  // "to" holds this afterwards (null: not checked)
    } cases[] = {
        {"to a new name", "file", "moved", 0, TRUE, kSentinel, "file bytes"},
        {"onto an existing file", "moved", "other", 0, FALSE, ERROR_ALREADY_EXISTS, "other bytes"},
        {"replacing it", "moved", "other", MOVEFILE_REPLACE_EXISTING, TRUE, kSentinel,
         "file bytes"},
        {"a missing file", "moved", "again", 0, FALSE, ERROR_FILE_NOT_FOUND, nullptr},
        {"from a missing directory", "nosuch/x", "again", 0, FALSE, ERROR_PATH_NOT_FOUND, nullptr},
        {"into a missing directory", "other", "nosuch/x", 0, FALSE, ERROR_PATH_NOT_FOUND, nullptr},
        {"over a directory", "other", "empty", MOVEFILE_REPLACE_EXISTING, FALSE,
         ERROR_ACCESS_DENIED, nullptr},
        {"without a target", "other", nullptr, 0, FALSE, ERROR_INVALID_PARAMETER, nullptr},
        {"at restart, copying", "other", "x", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED,
         FALSE, ERROR_INVALID_PARAMETER, nullptr},
    };
    // Each row works on what the earlier ones left. The file becomes "moved", is refused the name
    // "other", then takes it over; so "moved" is missing for the fourth row, and "other" holds the
    // first file's bytes from then on.
    for (const Case& c : cases) {
        // A null target has to reach the call as null and not as an empty string, so in that row
        // this string goes unused.
        const std::string to = c.to ? path(c.to) : "";
        SetLastError(kSentinel);
        EXPECT_EQ(MoveFileExA(path(c.from).c_str(), c.to ? to.c_str() : nullptr, c.flags), c.result)
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        if (c.fileAfter) {
            EXPECT_EQ(ReadFile(to), c.fileAfter) << c.what;
        }
    }
    EXPECT_TRUE(FileExists(path("other")));
}

TEST_F(FilesTest, MoveFileAcrossFileSystems) {
    struct stat here, shm;
    // Within one file system a plain rename would do, so the test means something only when the
    // device numbers differ.
    if (stat(dir_.c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev) {
        GTEST_SKIP() << "needs /dev/shm on another file system";
    }
    // mkdtemp overwrites the six X characters in place, hence a writable string and not a literal.
    std::string elsewhere = "/dev/shm/tgmove.XXXXXX";
    ASSERT_NE(mkdtemp(elsewhere.data()), nullptr);
    const std::string to = elsewhere + "/moved";
    SetLastError(kSentinel);
    // Without leave to copy, the move is refused, and the source has to survive for the second
    // try.
    EXPECT_FALSE(MoveFileExA(path("file").c_str(), to.c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
    EXPECT_TRUE(MoveFileExA(path("file").c_str(), to.c_str(), MOVEFILE_COPY_ALLOWED));
    EXPECT_EQ(ReadFile(to), "file bytes");
    EXPECT_FALSE(FileExists(path("file")));
    RemoveTree(elsewhere);
}

// Returns the value's raw bytes, with its embedded and closing zeros, because the length comes
// from the query and not from a terminator. The two bracketed texts tell a key that cannot be
// opened from a failed query; in the first case the type is not written.
std::string PendingOperationsValue(DWORD* type) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return "<no key>";
    }
    char data[4096];
    DWORD size = sizeof data;
    LSTATUS status = RegQueryValueExA(key, "PendingFileRenameOperations", nullptr, type,
                                      reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? std::string(data, size) : "<no value>";
}

TEST_F(FilesTest, MoveFileAtRestartIsRecordedAsWindowsDoes) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the administrator";
    struct Case {
        const char* from;
        const char* to;  // null: delete at restart
        DWORD flags;
    } cases[] = {
        {"file", nullptr, MOVEFILE_DELAY_UNTIL_REBOOT},
        {"other", "renamed", MOVEFILE_DELAY_UNTIL_REBOOT},
        {"full/../other", "file", MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_REPLACE_EXISTING},
        {"empty", "", MOVEFILE_DELAY_UNTIL_REBOOT},  // an empty target deletes too
    };
    for (const Case& c : cases) {
        // Null, empty and named targets are kept apart: path("") would name the work directory
        // itself.
        const std::string to = c.to ? (*c.to ? path(c.to) : "") : "";
        SetLastError(kSentinel);
        EXPECT_TRUE(MoveFileExA(path(c.from).c_str(), c.to ? to.c_str() : nullptr, c.flags))
            << c.from;
        EXPECT_EQ(GetLastError(), kSentinel) << c.from;
    }
    DWORD type = 0;
    // The value is a run of zero-terminated pairs, source then destination, in call order and with
    // repeated sources kept. An empty destination, just a zero, means deletion; a leading ! goes
    // with leave to replace; full/../other is recorded in its resolved form. The last of the three
    // zeros at the end closes the list.
    const std::string expected = "\\??\\" + path("file") + '\0' + '\0' +  //
                                 "\\??\\" + path("other") + '\0' +        //
                                 "\\??\\" + path("renamed") + '\0' +      //
                                 "\\??\\" + path("other") + '\0' +        //
                                 "!\\??\\" + path("file") + '\0' +        //
                                 "\\??\\" + path("empty") + '\0' + '\0' + '\0';
    EXPECT_EQ(PendingOperationsValue(&type), expected);
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    // Nothing moves before the restart.
    EXPECT_EQ(ReadFile(path("file")), "file bytes");
    EXPECT_EQ(ReadFile(path("other")), "other bytes");
    EXPECT_FALSE(FileExists(path("renamed")));

    std::vector<wincompat::PendingFileOperation> operations;
    ASSERT_EQ(wincompat::ReadPendingFileOperations(&operations), static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_EQ(operations.size(), 4u);
    EXPECT_EQ(operations[0].source, "\\??\\" + path("file"));
    EXPECT_EQ(operations[0].destination, "");
    EXPECT_EQ(operations[2].destination, "!\\??\\" + path("file"));
}

TEST_F(FilesTest, MoveFileAtRestartNeedsTheAdministrator) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become user 65534";
    // Recorded as root, so that the value exists and there is something to compare with
    // afterwards.
    ASSERT_TRUE(MoveFileExA(path("file").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT));
    DWORD type = 0;
    const std::string before = PendingOperationsValue(&type);
    // Only the effective user changes; the real and saved ids stay, which allows the return to
    // root below.
    ASSERT_EQ(seteuid(65534), 0);
    SetLastError(kSentinel);
    // Result and error are kept aside and checked only once the process is root again.
    BOOL result = MoveFileExA(path("other").c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    DWORD error = GetLastError();
    ASSERT_EQ(seteuid(0), 0);
    EXPECT_FALSE(result);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(PendingOperationsValue(&type), before);
}

TEST(TickCount, FollowsTheMonotonicClockInMilliseconds) {
    auto monotonicMs = [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // Cut to 32 bits as the tick count is: 4294967301 milliseconds become 5.
        return static_cast<DWORD>(now.tv_sec * 1000ULL + now.tv_nsec / 1000000);
    };
    const DWORD before = monotonicMs();
    // Taken between two clock readings. A tick of 99 after a reading of 100 would give the
    // difference 4294967295 and fail.
    const DWORD tick = GetTickCount();
    const DWORD after = monotonicMs();
    // Unsigned differences, so that a wrap of the 32-bit count is no fault.
    EXPECT_LE(tick - before, after - before);
    const DWORD start = GetTickCount();
    Sleep(30);
    EXPECT_GE(GetTickCount() - start, 30u) << "Sleep sleeps at least as long as asked";
}

}  // namespace
