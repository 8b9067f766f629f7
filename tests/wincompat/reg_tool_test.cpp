// `wincompat reg` as a user runs it: the real build/bin/wincompat in a
// fresh machine, each command with its expected exit code and output.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_process.h"
#include "registry_checks.h"
#include "scratch_machine.h"
#include "tool_steps.h"
#include "wincompat/windows.h"

namespace {

const char kDone[] = "The operation completed successfully.\n";
const char kNotFound[] =
    "ERROR: The system was unable to find the specified registry key or value.\n";
const char kDenied[] = "ERROR: Access is denied.\n";

class RegTool : public ::testing::Test {
  protected:
    // root is read at each call, so a test can point later steps at another place by assigning it.
    // Without asUser the steps run as the test's own user, who is the administrator in these
    // tests.
    void run(const std::vector<tgtest::ToolStep>& steps, const char* asUser = nullptr) {
        tgtest::RunToolSteps(root, steps, asUser);
    }

    tgtest::ScratchMachine machine;
    std::string root = machine.root();
};

// The steps share one machine and run in order, so they depend on what earlier ones left: the
// queries read values added above them, and the last one shows Software holding just Microsoft
// once Tg is deleted. A step gives the arguments, stdin, exit code, stdout and stderr.
TEST_F(RegTool, AddQueryDelete) {
    // Written with the short root name, while the expected output has HKEY_LOCAL_MACHINE in full.
    // The steps also try the long name, a lower-case hkcu and a trailing backslash, which are
    // accepted alike.
    const std::string key = "HKLM\\Software\\Tg";
    // Data may come back in another form: decimal 1028 is shown as 0x404 (4 * 256 + 4), and x,y,z
    // split at commas by /s returns as x\0y\0z. Without /t a value is REG_SZ. Values are listed in
    // the order they were added. A plain query names direct subkeys without their values; /s goes
    // down into them, and with /v prints just the keys that hold the value. A prompt met by end of
    // input counts as no, and /va empties the key but leaves its subkeys.
    run({
        {{"reg", "add", key, "/v", "Version", "/t", "REG_DWORD", "/d", "1028", "/f"},
         "",
         0,
         kDone,
         ""},
        {{"reg", "add", key, "/v", "Name", "/d", "Tessa guard"}, "", 0, kDone, ""},
        {{"reg", "add", key, "/v", "Multi", "/t", "REG_MULTI_SZ", "/d", "a\\0b"}, "", 0, kDone, ""},
        {{"reg", "add", key, "/v", "Listed", "/t", "reg_multi_sz", "/s", ",", "/d", "x,y,z"},
         "",
         0,
         kDone,
         ""},
        {{"reg", "add", key, "/v", "Bin", "/t", "REG_BINARY", "/d", "00ff10"}, "", 0, kDone, ""},
        {{"reg", "add", key, "/v", "Big", "/t", "REG_QWORD", "/d", "0x123456789"},
         "",
         0,
         kDone,
         ""},
        {{"reg", "add", key, "/ve", "/d", "default"}, "", 0, kDone, ""},
        {{"reg", "add", "HKEY_LOCAL_MACHINE\\Software\\Tg\\Sub\\Deeper\\", "/v", "X", "/t",
          "REG_EXPAND_SZ", "/d", "%Root%\\x"},
         "",
         0,
         kDone,
         ""},
        {{"reg", "add", "hkcu\\Software\\Tg", "/v", "Where", "/d", "user"}, "", 0, kDone, ""},
        {{"reg", "query", key},
         "",
         0,
         "\n"
         "HKEY_LOCAL_MACHINE\\Software\\Tg\n"
         "    Version    REG_DWORD    0x404\n"
         "    Name    REG_SZ    Tessa guard\n"
         "    Multi    REG_MULTI_SZ    a\\0b\n"
         "    Listed    REG_MULTI_SZ    x\\0y\\0z\n"
         "    Bin    REG_BINARY    00FF10\n"
         "    Big    REG_QWORD    0x123456789\n"
         "    (Default)    REG_SZ    default\n"
         "\n"
         "HKEY_LOCAL_MACHINE\\Software\\Tg\\Sub\n",
         ""},
        {{"reg", "query", key, "/v", "VERSION"},
         "",
         0,
         "\nHKEY_LOCAL_MACHINE\\Software\\Tg\n    Version    REG_DWORD    0x404\n\n",
         ""},
        {{"reg", "query", "HKLM\\Software\\Tg\\Sub", "/ve"},
         "",
         0,
         "\nHKEY_LOCAL_MACHINE\\Software\\Tg\\Sub\n    (Default)    REG_SZ    (value not set)\n\n",
         ""},
        {{"reg", "query", "HKLM\\Software\\Tg\\Sub", "/s"},
         "",
         0,
         "\n"
         "HKEY_LOCAL_MACHINE\\Software\\Tg\\Sub\n"
         "\n"
         "HKEY_LOCAL_MACHINE\\Software\\Tg\\Sub\\Deeper\n"
         "    X    REG_EXPAND_SZ    %Root%\\x\n"
         "\n",
         ""},
        {{"reg", "query", "HKLM\\Software", "/v", "x", "/s"},
         "",
         0,
         "\n"
         "HKEY_LOCAL_MACHINE\\Software\\Tg\\Sub\\Deeper\n"
         "    X    REG_EXPAND_SZ    %Root%\\x\n"
         "\n"
         "End of search: 1 match(es) found.\n",
         ""},
        {{"reg", "query", "HKCU\\Software\\Tg"},
         "",
         0,
         "\nHKEY_CURRENT_USER\\Software\\Tg\n    Where    REG_SZ    user\n\n",
         ""},
        {{"reg", "query", key, "/v", "Where"}, "", 1, "", kNotFound},
        {{"reg", "query", "HKLM\\Software\\Missing"}, "", 1, "", kNotFound},
        // Overwriting and deleting ask first; anything but yes keeps the data.
        {{"reg", "add", key, "/v", "version", "/t", "REG_DWORD", "/d", "7"},
         "no\n",
         1,
         "Value version exists, overwrite(Yes/No)? The operation was cancelled by the user.\n",
         ""},
        {{"reg", "query", key, "/v", "Version"},
         "",
         0,
         "\nHKEY_LOCAL_MACHINE\\Software\\Tg\n    Version    REG_DWORD    0x404\n\n",
         ""},
        {{"reg", "add", key, "/v", "Version", "/t", "REG_DWORD", "/d", "7"},
         "Yes\n",
         0,
         std::string("Value Version exists, overwrite(Yes/No)? ") + kDone,
         ""},
        {{"reg", "delete", key, "/v", "Name"},
         "y\n",
         0,
         std::string("Delete the registry value Name (Yes/No)? ") + kDone,
         ""},
        {{"reg", "delete", key, "/v", "Name", "/f"}, "", 1, "", kNotFound},
        {{"reg", "delete", key, "/ve", "/f"}, "", 0, kDone, ""},
        {{"reg", "delete", key, "/va", "/f"}, "", 0, kDone, ""},
        {{"reg", "query", key},
         "",
         0,
         "\nHKEY_LOCAL_MACHINE\\Software\\Tg\n\nHKEY_LOCAL_MACHINE\\Software\\Tg\\Sub\n",
         ""},
        {{"reg", "delete", key},
         "",
         1,
         "Permanently delete the registry key HKEY_LOCAL_MACHINE\\Software\\Tg (Yes/No)? \n"
         "The operation was cancelled by the user.\n",
         ""},
        {{"reg", "delete", key, "/f"}, "", 0, kDone, ""},
        {{"reg", "query", key}, "", 1, "", kNotFound},
        {{"reg", "query", "HKLM\\Software"},
         "",
         0,
         "\nHKEY_LOCAL_MACHINE\\Software\n\nHKEY_LOCAL_MACHINE\\Software\\Microsoft\n",
         ""},
    });
}

// Bad input: a clear message and exit code 1, as reg.exe gives, and nothing written.
TEST_F(RegTool, BadInput) {
    const std::string key = "HKLM\\Software\\Tg";
    // The numbers lie outside their ranges: 4294967296 is 2^32, one more than a DWORD holds, and
    // the QWORD needs more than 64 bits. abc has an odd number of hex digits, so half a byte is
    // left over. a\0\0b is refused because an empty string would end a REG_MULTI_SZ list early.
    // The query for the key has to stay behind the adds, as its kNotFound shows that none of them
    // created it.
    run({
        {{"reg"}, "", 1, "", "Usage: wincompat reg"},
        {{"reg", "bogus", key}, "", 1, "", "ERROR: Invalid syntax. Unknown operation \"bogus\"."},
        {{"reg", "query"}, "", 1, "", "ERROR: Invalid syntax. Name a key."},
        {{"reg", "query", "HKCR\\Software"},
         "",
         1,
         "",
         "ERROR: Invalid key name \"HKCR\\Software\""},
        {{"reg", "query", "Software\\Tg"}, "", 1, "", "ERROR: Invalid key name"},
        {{"reg", "query", key, "/v"}, "", 1, "", "/v needs an argument."},
        {{"reg", "query", key, "/v", "a", "/ve"}, "", 1, "", "/ve repeats or conflicts"},
        {{"reg", "query", key, "/t", "REG_SZ"}, "", 1, "", "Unexpected \"/t\"."},
        {{"reg", "query", key, "extra"}, "", 1, "", "Unexpected \"extra\"."},
        {{"reg", "delete", key, "/va", "/v", "x"}, "", 1, "", "/v repeats or conflicts"},
        {{"reg", "add", key, "/t", "REG_WHATEVER"}, "", 1, "", "Unknown type \"REG_WHATEVER\"."},
        {{"reg", "add", key, "/v", "D", "/t", "REG_DWORD", "/d", "4294967296"},
         "",
         1,
         "",
         "ERROR: Invalid DWORD value \"4294967296\""},
        {{"reg", "add", key, "/v", "D", "/t", "REG_DWORD", "/d", "-1"},
         "",
         1,
         "",
         "Invalid DWORD value"},
        {{"reg", "add", key, "/v", "D", "/t", "REG_DWORD", "/d", "12abc"},
         "",
         1,
         "",
         "Invalid DWORD value"},
        {{"reg", "add", key, "/v", "Q", "/t", "REG_QWORD", "/d", "0x1ffffffffffffffff"},
         "",
         1,
         "",
         "Invalid QWORD value"},
        {{"reg", "add", key, "/v", "B", "/t", "REG_BINARY", "/d", "abc"},
         "",
         1,
         "",
         "Invalid binary data"},
        {{"reg", "add", key, "/v", "B", "/t", "REG_BINARY", "/d", "zz"},
         "",
         1,
         "",
         "Invalid binary data"},
        {{"reg", "add", key, "/v", "M", "/t", "REG_MULTI_SZ", "/d", "a\\0\\0b"},
         "",
         1,
         "",
         "holds an empty string"},
        {{"reg", "add", key, "/v", "S", "/s", ",", "/d", "a,b"},
         "",
         1,
         "",
         "only with REG_MULTI_SZ"},
        {{"reg", "add", key, "/v", "M", "/t", "REG_MULTI_SZ", "/s", ",,", "/d", "a"},
         "",
         1,
         "",
         "/s takes one character"},
        {{"reg", "query", key}, "", 1, "", kNotFound},  // none of the above made the key
        {{"reg", "delete", "HKLM", "/f"}, "", 1, "", "a root key cannot be deleted"},
        {{"reg", "query", "HKLM\\\\Software"}, "", 1, "", "ERROR: Invalid key name."},
    });
    // Run directly instead of through run(), because the help text is checked by its beginning
    // alone; root is not handed over.
    tgtest::ChildResult help =
        tgtest::RunChild({{tgtest::BinPath("wincompat"), "reg", "query", "/?"}, {}, {}, ""});
    EXPECT_EQ(help.exitCode, 0);
    // rfind with start 0 can match at the very beginning alone, so this is a "starts with" check;
    // a text found further on gives npos.
    EXPECT_EQ(help.out.rfind("Usage: wincompat reg query KEY", 0), 0u) << help.out;
}

// Another user reads the machine's keys but cannot change them.
TEST_F(RegTool, NonAdministrator) {
    const std::string key = "HKLM\\Software\\Tg";
    run({{{"reg", "add", key, "/v", "Version", "/t", "REG_DWORD", "/d", "1028", "/f"},
          "",
          0,
          kDone,
          ""}});
    // These run as user 65534. /f skips the question, not the permission check, so the changes are
    // still refused. Deleting a missing key reports not found instead, so the lookup comes before
    // the refusal.
    run(
        {
            {{"reg", "query", key},
             "",
             0,
             "\nHKEY_LOCAL_MACHINE\\Software\\Tg\n    Version    REG_DWORD    0x404\n\n",
             ""},
            {{"reg", "add", key, "/v", "Version", "/t", "REG_DWORD", "/d", "1", "/f"},
             "",
             1,
             "",
             kDenied},
            {{"reg", "add", key + "\\New", "/f"}, "", 1, "", kDenied},
            {{"reg", "delete", key, "/v", "Version", "/f"}, "", 1, "", kDenied},
            {{"reg", "delete", key, "/f"}, "", 1, "", kDenied},
            {{"reg", "delete", key + "\\Missing", "/f"}, "", 1, "", kNotFound},
        },
        "65534");
    // Back as the administrator: the old 0x404 and, thanks to /s, the absence of a New subkey show
    // that the refused commands changed nothing.
    run({{{"reg", "query", key, "/s"},
          "",
          0,
          "\nHKEY_LOCAL_MACHINE\\Software\\Tg\n    Version    REG_DWORD    0x404\n\n",
          ""}});
}

// The 4 bytes are n, e, w and the closing NUL. The key must be open with KEY_SET_VALUE.
LSTATUS SetNew(HKEY key, const char* name) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>("new"), 4);
}

// What a query prints when the key holds A and B, added in that order. A mix of one old and one
// new value matches neither of the two states the tests expect.
std::string Listing(const char* a, const char* b) {
    return std::string("\nHKEY_LOCAL_MACHINE\\Software\\Tg\n    A    REG_SZ    ") + a +
           "\n    B    REG_SZ    " + b + "\n\n";
}

// Another user reads the writes made through an open key together, once it
// is closed: never one of them without the other.
TEST_F(RegTool, AnotherUserReadsAKeysWritesTogetherOnceItIsClosed) {
    const std::string key = "HKLM\\Software\\Tg";
    run({{{"reg", "add", key, "/v", "A", "/d", "old", "/f"}, "", 0, kDone, ""},
         {{"reg", "add", key, "/v", "B", "/d", "old", "/f"}, "", 0, kDone, ""}});
    HKEY opened = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tg", 0, KEY_SET_VALUE, &opened),
              ERROR_SUCCESS);
    ASSERT_EQ(SetNew(opened, "A"), ERROR_SUCCESS);
    ASSERT_EQ(SetNew(opened, "B"), ERROR_SUCCESS);
    // Read by a separate process as another user while the handle is still open: both writes have
    // succeeded, yet neither may be seen.
    run({{{"reg", "query", key}, "", 0, Listing("old", "old"), ""}}, "65534");
    ASSERT_EQ(RegCloseKey(opened), ERROR_SUCCESS);
    run({{{"reg", "query", key}, "", 0, Listing("new", "new"), ""}}, "65534");
}

// A writer that ends before its change set is published leaves the public
// view behind; the administrator's next use of the machine brings it up.
TEST_F(RegTool, AWriterThatEndedUnpublishedIsCaughtUp) {
    const std::string key = "HKLM\\Software\\Tg";
    run({{{"reg", "add", key, "/v", "A", "/d", "old", "/f"}, "", 0, kDone, ""},
         {{"reg", "add", key, "/v", "B", "/d", "old", "/f"}, "", 0, kDone, ""}});
    // The writing happens in a forked process that returns with the key still open, so the close
    // that would publish the writes is never called. The returned number tells failures apart: 1
    // if the key cannot be opened, 2 if a write fails.
    const pid_t writer = regtest::Fork([] {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Tg", 0, KEY_SET_VALUE, &opened)) return 1;
        return SetNew(opened, "A") == ERROR_SUCCESS && SetNew(opened, "B") == ERROR_SUCCESS ? 0 : 2;
    });
    // The writer must have ended before the next query. 0 says both writes succeeded, so old data
    // seen afterwards means unpublished, not unwritten.
    ASSERT_EQ(regtest::WaitForked(writer, std::chrono::milliseconds(30000)), 0);
    run({{{"reg", "query", key}, "", 0, Listing("old", "old"), ""}}, "65534");
    // A query, not a write, and for A alone, yet enough to publish the whole set: the
    // administrator already reads "new" here, and the last step shows B caught up as well for the
    // other user.
    run({{{"reg", "query", key, "/v", "A"},
          "",
          0,
          "\nHKEY_LOCAL_MACHINE\\Software\\Tg\n    A    REG_SZ    new\n\n",
          ""}});
    run({{{"reg", "query", key}, "", 0, Listing("new", "new"), ""}}, "65534");
}

// A machine that cannot be used: a clear message naming it, exit code 1.
TEST_F(RegTool, UnusableMachine) {
    const std::string database = machine.systemDirectory() + "/config/machine.db";
    run({{{"reg", "add", "HKLM\\Software\\Tg", "/f"}, "", 0, kDone, ""}});

    // A regular file stands where the machine's directory should be, so no path below it can be
    // resolved.
    root = machine.root() + "/plain-file";
    tgtest::WriteFile(root, "not a directory");
    run({{{"reg", "query", "HKLM\\Software"},
          "",
          1,
          "",
          "ERROR: The path could not be found. (error 3; machine database " + root}});

    root = machine.root();
    // SQLite keeps recent writes in the -wal file beside the database. It goes first, because a
    // log left there could still supply good pages in place of the bad ones. A file that does not
    // exist is no error here.
    for (const char* suffix : {"-wal", "-shm"}) unlink((database + suffix).c_str());
    // 4096 bytes of x hold no valid database header, so the file is there but must be reported as
    // damaged.
    tgtest::WriteFile(database, std::string(4096, 'x'));
    run({{{"reg", "query", "HKLM\\Software"},
          "",
          1,
          "",
          "ERROR: The configuration registry database is damaged. (error 1009; machine database " +
              database + ")"},
         {{"reg", "add", "HKLM\\Software\\Tg", "/v", "V", "/d", "x", "/f"},
          "",
          1,
          "",
          "is damaged"}});

    // A user who cannot make the machine's directories.
    root = machine.root() + "/fresh";
    // 0755 lets other users enter the directory but not create anything in it, so even the query
    // below, which would have to set up the machine first, is denied.
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    run({{{"reg", "query", "HKLM\\Software"}, "", 1, "", kDenied}}, "65534");
}

}  // namespace
