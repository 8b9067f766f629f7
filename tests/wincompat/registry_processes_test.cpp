// The registry across processes and users: writers at once lose nothing, a
// writer killed mid-way leaves a consistent database, a user who is not the
// administrator reads but cannot change HKEY_LOCAL_MACHINE and has a hive of
// his own, and a machine that cannot be used gives Windows error codes.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "database.h"
#include "registry_checks.h"
#include "scratch_machine.h"
#include "tool_steps.h"
#include "wincompat/machine.h"
#include "wincompat/windows.h"

namespace {

using regtest::CreateKey;
using regtest::Fork;
using regtest::RegStep;
using regtest::SetString;
using regtest::ValueBytes;
using regtest::WaitForked;

constexpr uid_t kNobody = 65534;
const char kDone[] = "The operation completed successfully.\n";
// A call that changed the thread's last error reports this instead.
constexpr LSTATUS kTouchedLastError = 0x7fffffff;

bool BecomeNobody() {
    return setgroups(0, nullptr) == 0 && setresgid(kNobody, kNobody, kNobody) == 0 &&
           setresuid(kNobody, kNobody, kNobody) == 0;
}

// Runs the steps in a child process as the user nobody and checks each
// result (and the untouched last error) in the parent.
void RunStepsAsNobody(const std::vector<RegStep>& steps) {
    int results[2];
    ASSERT_EQ(pipe(results), 0);
    const pid_t child = Fork([&] {
        close(results[0]);
        if (!BecomeNobody()) return 3;
        for (const RegStep& step : steps) {
            SetLastError(regtest::kSentinel);
            LSTATUS status = step.call();
            if (GetLastError() != regtest::kSentinel) status = kTouchedLastError;
            if (write(results[1], &status, sizeof status) != sizeof status) return 4;
        }
        return 0;
    });
    close(results[1]);
    for (const RegStep& step : steps) {
        LSTATUS status = -1;
        ASSERT_EQ(read(results[0], &status, sizeof status), static_cast<ssize_t>(sizeof status))
            << "no result for: " << step.what;
        EXPECT_EQ(status, step.expected) << step.what;
    }
    close(results[0]);
    EXPECT_EQ(WaitForked(child, std::chrono::milliseconds(30000)), 0);
}

LSTATUS QueryDword(HKEY root, const char* path, const char* name, DWORD expected) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key);
    if (status) return status;
    DWORD value = 0;
    DWORD size = sizeof value;
    status = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && value != expected) return ERROR_INVALID_DATA;
    return status;
}

LSTATUS CreateKeyStatus(HKEY root, const char* path, REGSAM desired) {
    HKEY key = nullptr;
    LSTATUS status = RegCreateKeyExA(root, path, 0, nullptr, 0, desired, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) RegCloseKey(key);
    return status;
}

LSTATUS OpenKeyStatus(HKEY root, const char* path, REGSAM desired) {
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(root, path, 0, desired, &key);
    if (status == ERROR_SUCCESS) RegCloseKey(key);
    return status;
}

class RegistryProcesses : public ::testing::Test {
  protected:
    void SetUp() override {
        HKEY key = CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tg\\Leaf");
        RegCloseKey(key);
        key = CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tg");
        const DWORD version = 1028;
        ASSERT_EQ(RegSetValueExA(key, "Version", 0, REG_DWORD,
                                 reinterpret_cast<const BYTE*>(&version), sizeof version),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }

    std::string databasePath() const { return machine.systemDirectory() + "/config/machine.db"; }

    tgtest::ScratchMachine machine;
};

// HKEY_LOCAL_MACHINE: everyone reads, only the administrator writes.
TEST_F(RegistryProcesses, NonAdministratorReadsButCannotWriteMachineKeys) {
    RunStepsAsNobody({
        {"read a value",
         [] { return QueryDword(HKEY_LOCAL_MACHINE, "Software\\Tg", "Version", 1028); },
         ERROR_SUCCESS},
        {"open for all access",
         [] { return OpenKeyStatus(HKEY_LOCAL_MACHINE, "Software\\Tg", KEY_ALL_ACCESS); },
         ERROR_ACCESS_DENIED},
        {"open for setting",
         [] { return OpenKeyStatus(HKEY_LOCAL_MACHINE, "Software\\Tg", KEY_SET_VALUE); },
         ERROR_ACCESS_DENIED},
        {"open missing for all access",
         [] { return OpenKeyStatus(HKEY_LOCAL_MACHINE, "Software\\No", KEY_ALL_ACCESS); },
         ERROR_FILE_NOT_FOUND},
        {"create a key",
         [] { return CreateKeyStatus(HKEY_LOCAL_MACHINE, "Software\\Tg\\New", KEY_READ); },
         ERROR_ACCESS_DENIED},
        {"create opens an existing key for reading",
         [] { return CreateKeyStatus(HKEY_LOCAL_MACHINE, "Software\\Tg", KEY_READ); },
         ERROR_SUCCESS},
        {"create an existing key for writing",
         [] { return CreateKeyStatus(HKEY_LOCAL_MACHINE, "Software\\Tg", KEY_WRITE); },
         ERROR_ACCESS_DENIED},
        {"RegCreateKeyA then set",
         [] {
             HKEY key = nullptr;
             LSTATUS status = RegCreateKeyA(HKEY_LOCAL_MACHINE, "Software\\Tg", &key);
             if (status) return status;
             status = SetString(key, "Intruder", "x");
             RegCloseKey(key);
             return status;
         },
         ERROR_ACCESS_DENIED},
        {"set on the hive", [] { return SetString(HKEY_LOCAL_MACHINE, "Intruder", "x"); },
         ERROR_ACCESS_DENIED},
        {"delete a value",
         [] {
             HKEY key = nullptr;
             LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tg", 0, KEY_READ, &key);
             if (status) return status;
             status = RegDeleteValueA(key, "Version");
             RegCloseKey(key);
             return status;
         },
         ERROR_ACCESS_DENIED},
        {"delete a leaf key",
         [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tg\\Leaf"); },
         ERROR_ACCESS_DENIED},
        {"delete a missing key",
         [] { return RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\Tg\\No"); },
         ERROR_FILE_NOT_FOUND},
        // The database file is the administrator's, so this user's own hive
        // cannot be written either (see the next test for one that can).
        {"write the user's hive",
         [] { return CreateKeyStatus(HKEY_CURRENT_USER, "Software\\Mine", KEY_ALL_ACCESS); },
         ERROR_ACCESS_DENIED},
    });
    HKEY key = nullptr;
    EXPECT_REG(ERROR_FILE_NOT_FOUND,
               RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tg\\New", 0, KEY_READ, &key));
    EXPECT_REG(ERROR_SUCCESS, QueryDword(HKEY_LOCAL_MACHINE, "Software\\Tg", "Version", 1028));
    EXPECT_REG(ERROR_SUCCESS, OpenKeyStatus(HKEY_LOCAL_MACHINE, "Software\\Tg\\Leaf", KEY_READ));
    EXPECT_EQ(ValueBytes(HKEY_LOCAL_MACHINE, "Intruder"), "error 2");
}

// HKEY_CURRENT_USER is one hive per effective user id. The database files
// are opened to everyone here so that the other user can write at all.
TEST_F(RegistryProcesses, EachUserHasHisOwnHive) {
    HKEY mine = CreateKey(HKEY_CURRENT_USER, "Software\\Tg");
    ASSERT_REG(ERROR_SUCCESS, SetString(mine, "Who", "root"));
    RegCloseKey(mine);
    for (const char* suffix : {"", "-wal", "-shm"}) {
        ASSERT_EQ(chmod((databasePath() + suffix).c_str(), 0666), 0) << suffix;
    }
    RunStepsAsNobody({
        {"root's value is not in this hive",
         [] {
             HKEY key = nullptr;
             return RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tg", 0, KEY_READ, &key);
         },
         ERROR_FILE_NOT_FOUND},
        {"write own hive",
         [] {
             HKEY key = nullptr;
             LSTATUS status = RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Tg", 0, nullptr, 0,
                                              KEY_ALL_ACCESS, nullptr, &key, nullptr);
             if (status) return status;
             status = SetString(key, "Who", "nobody");
             if (!status && ValueBytes(key, "Who") != std::string("nobody", 7)) {
                 status = ERROR_INVALID_DATA;
             }
             RegCloseKey(key);
             return status;
         },
         ERROR_SUCCESS},
        {"still no machine writes", [] { return SetString(HKEY_LOCAL_MACHINE, "Intruder", "x"); },
         ERROR_ACCESS_DENIED},
    });
    HKEY key = nullptr;
    ASSERT_REG(ERROR_SUCCESS, RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Tg", 0, KEY_READ, &key));
    EXPECT_EQ(ValueBytes(key, "Who"), std::string("root", 5));
    RegCloseKey(key);
}

// Two processes set distinct values under one key at once while this one
// reads: every value is there at the end, and no call fails.
TEST_F(RegistryProcesses, ConcurrentWritersLoseNothing) {
    constexpr int kValuesEach = 300;
    auto writer = [](int id) {
        return [id] {
            for (int i = 0; i < kValuesEach; ++i) {
                HKEY key = nullptr;
                const std::string name = "w" + std::to_string(id) + "." + std::to_string(i);
                if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tg", 0, KEY_SET_VALUE, &key) ||
                    SetString(key, name.c_str(), name) || RegCloseKey(key)) {
                    return 1;
                }
            }
            return 0;
        };
    };
    const pid_t first = Fork(writer(1));
    const pid_t second = Fork(writer(2));
    int readFailures = 0;
    DWORD seen = 0;
    for (int round = 0; round < 2000 && seen < 2 * kValuesEach + 1; ++round) {
        HKEY key = nullptr;
        DWORD values = 0;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tg", 0, KEY_READ, &key) ||
            RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                             nullptr, nullptr, nullptr, nullptr) ||
            values < seen) {
            ++readFailures;
        }
        seen = values;
        RegCloseKey(key);
    }
    EXPECT_EQ(WaitForked(first, std::chrono::milliseconds(60000)), 0);
    EXPECT_EQ(WaitForked(second, std::chrono::milliseconds(60000)), 0);
    EXPECT_EQ(readFailures, 0);

    HKEY key = nullptr;
    ASSERT_REG(ERROR_SUCCESS, RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tg", 0, KEY_READ, &key));
    int missing = 0;
    for (int id : {1, 2}) {
        for (int i = 0; i < kValuesEach; ++i) {
            const std::string name = "w" + std::to_string(id) + "." + std::to_string(i);
            if (ValueBytes(key, name.c_str()) != name + '\0') ++missing;
        }
    }
    EXPECT_EQ(missing, 0);
    DWORD values = 0;
    EXPECT_REG(ERROR_SUCCESS,
               RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(values, 2u * kValuesEach + 1);  // and Version
    RegCloseKey(key);
}

// A key that this process opened before, and that another program then
// deleted, or deleted and made again (a new row), is opened as it is now.
TEST_F(RegistryProcesses, KeyChangedByAnotherProgramIsOpenedAsItIsNow) {
    const std::string leaf = "HKLM\\Software\\Tg\\Leaf";
    const tgtest::ToolStep deleteLeaf{{"reg", "delete", leaf, "/f"}, "", 0, kDone, ""};
    const tgtest::ToolStep makeLeaf{
        {"reg", "add", leaf, "/v", "Version", "/t", "REG_DWORD", "/d", "2", "/f"},
        "",
        0,
        kDone,
        ""};
    struct Case {
        const char* what;
        std::vector<tgtest::ToolStep> steps;
        LSTATUS opened;  // QueryDword's result: the open's, else the query's
    };
    for (const Case& test :
         {Case{"deleted", {deleteLeaf}, ERROR_FILE_NOT_FOUND},
          Case{"deleted and made again", {deleteLeaf, makeLeaf}, ERROR_SUCCESS}}) {
        SCOPED_TRACE(test.what);
        HKEY key = CreateKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Tg\\Leaf");
        const DWORD before = 1;
        ASSERT_REG(ERROR_SUCCESS, RegSetValueExA(key, "Version", 0, REG_DWORD,
                                                 reinterpret_cast<const BYTE*>(&before), 4));
        RegCloseKey(key);
        ASSERT_REG(ERROR_SUCCESS,
                   QueryDword(HKEY_LOCAL_MACHINE, "Software\\Tg\\Leaf", "Version", 1));
        tgtest::RunToolSteps(machine.root(), test.steps);
        EXPECT_REG(test.opened, QueryDword(HKEY_LOCAL_MACHINE, "Software\\Tg\\Leaf", "Version", 2));
    }
}

// The bytes of value number `index`: long enough to span several pages, and
// different for every value, so that a half-written one shows.
std::string Pattern(int index) {
    std::string bytes(9000 + index % 97, '\0');
    for (size_t j = 0; j < bytes.size(); ++j) {
        bytes[j] = static_cast<char>((index * 131 + j * 7 + j / 256) & 0xff);
    }
    return bytes;
}

std::string IntegrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
        result = sqlite3_step(check) == SQLITE_ROW
                     ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0))
                     : sqlite3_errmsg(db);
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return result;
}

// A writer killed (SIGKILL) at any moment leaves a sound database: every
// value it saw committed is there whole, and no value is there in part.
TEST_F(RegistryProcesses, WriterKilledMidwayLeavesConsistentDatabase) {
    int next = 0;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        int committed[2];
        ASSERT_EQ(pipe(committed), 0);
        const pid_t writer = Fork([&] {
            close(committed[0]);
            HKEY key = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tg", 0, KEY_SET_VALUE, &key)) return 1;
            for (int i = next;; ++i) {
                const std::string name = "v" + std::to_string(i);
                const std::string data = Pattern(i);
                if (RegSetValueExA(key, name.c_str(), 0, REG_BINARY,
                                   reinterpret_cast<const BYTE*>(data.data()),
                                   static_cast<DWORD>(data.size()))) {
                    return 2;
                }
                if (write(committed[1], &i, sizeof i) != sizeof i) return 3;
            }
        });
        close(committed[1]);
        int last = next - 1;
        const int stopAfter = next + 50 + 37 * round;
        while (last < stopAfter && read(committed[0], &last, sizeof last) == sizeof last) {
        }
        kill(writer, SIGKILL);
        EXPECT_EQ(WaitForked(writer, std::chrono::milliseconds(10000)), -1);
        while (read(committed[0], &last, sizeof last) == sizeof last) {
        }
        close(committed[0]);
        ASSERT_GE(last, stopAfter);

        EXPECT_EQ(IntegrityCheck(databasePath()), "ok");
        HKEY key = nullptr;
        ASSERT_REG(ERROR_SUCCESS,
                   RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tg", 0, KEY_READ, &key));
        int present = 0;
        for (int i = 0; i <= last + 1; ++i) {
            const std::string name = "v" + std::to_string(i);
            const std::string bytes = ValueBytes(key, name.c_str());
            if (bytes == "error 2" && i == last + 1) break;  // killed before it committed
            ASSERT_EQ(bytes, Pattern(i)) << name;
            present = i + 1;
        }
        DWORD values = 0;
        EXPECT_REG(ERROR_SUCCESS,
                   RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    &values, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(values, static_cast<DWORD>(present + 1));  // and Version
        RegCloseKey(key);
        next = present;
    }
}

// A machine that cannot be used makes every call fail with a Windows error
// code, never a crash.
TEST_F(RegistryProcesses, UnusableMachineGivesWindowsErrors) {
    const std::string databasePath = this->databasePath();
    const std::string aFile = machine.root() + "/plain-file";
    tgtest::WriteFile(aFile, "not a directory");
    auto removeJournals = [&] {
        for (const char* suffix : {"-wal", "-shm"}) unlink((databasePath + suffix).c_str());
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        LSTATUS expected;
    } cases[] = {
        {"root is a file", [&] { setenv("WINCOMPAT_ROOT", aFile.c_str(), 1); },
         ERROR_PATH_NOT_FOUND},
        {"database pages are garbage",
         [&] {
             removeJournals();
             std::string bytes = tgtest::ReadFile(databasePath);
             for (size_t i = 4096; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
             tgtest::WriteFile(databasePath, bytes);
         },
         ERROR_BADDB},
        {"database is garbage",
         [&] {
             removeJournals();
             tgtest::WriteFile(databasePath, std::string(8192, 'g'));
         },
         ERROR_BADDB},
    };
    const std::string root = machine.root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wincompat::CloseMachineDatabase();  // so that closing writes nothing afterwards
        c.spoil();
        wincompat::ResetMachine();
        HKEY key = nullptr;
        BYTE data[4];
        DWORD size = sizeof data;
        regtest::RunSteps({
            {"open",
             [&] { return RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tg", 0, KEY_READ, &key); },
             c.expected},
            {"create",
             [&] {
                 return CreateKeyStatus(HKEY_LOCAL_MACHINE, "Software\\Tg\\New", KEY_ALL_ACCESS);
             },
             c.expected},
            {"set", [&] { return SetString(HKEY_LOCAL_MACHINE, "x", "y"); }, c.expected},
            {"query",
             [&] {
                 return RegQueryValueExA(HKEY_LOCAL_MACHINE, "x", nullptr, nullptr, data, &size);
             },
             c.expected},
        });
        setenv("WINCOMPAT_ROOT", root.c_str(), 1);
        wincompat::ResetMachine();
    }
}

// A user who may not create the machine's directories gets access denied.
TEST_F(RegistryProcesses, UnwritableRootGivesAccessDenied) {
    const std::string fresh = machine.root() + "/fresh";
    ASSERT_EQ(mkdir(fresh.c_str(), 0755), 0);
    setenv("WINCOMPAT_ROOT", fresh.c_str(), 1);
    wincompat::ResetMachine();
    RunStepsAsNobody({
        {"open", [] { return OpenKeyStatus(HKEY_LOCAL_MACHINE, "Software", KEY_READ); },
         ERROR_ACCESS_DENIED},
        {"create in own hive",
         [] { return CreateKeyStatus(HKEY_CURRENT_USER, "Software", KEY_ALL_ACCESS); },
         ERROR_ACCESS_DENIED},
    });
    setenv("WINCOMPAT_ROOT", machine.root().c_str(), 1);
    wincompat::ResetMachine();
}

}  // namespace
