// The uninstall registration: the copy of the running program and the six
// values of the Uninstall key, for the directories that installers give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "engine/registration.h"
#include "platform/win32.h"
#include "scratch_machine.h"
#include "test_mounts.h"

namespace {

namespace fs = std::filesystem;

// Runs RegisterUninstaller on a scratch machine, then checks the copied program and the values
// under this key. The running program is this test binary, so Self names the file whose bytes each
// copy must equal. Read fetches a value through the registry calls, and UninstallString turns an
// absent one into an empty string, which lets a test compare the state before and after a call.
const char kKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessaguardSvc";

std::string Self() {
    return fs::read_symlink("/proc/self/exe").string();
}
// The copy's one name, whatever the running program (this test) is called.
const char kCopyName[] = "tgsvc";

// The default type 0 is REG_NONE, so a missing value replaced by Value{} fails a comparison with
// REG_EXPAND_SZ instead of passing unnoticed.
struct Value {
    DWORD type = 0;
    std::string data;  // without its terminating zero
};

// Gives nullopt when the key or the value cannot be read, which includes data longer than the
// 8192-byte buffer.
std::optional<Value> Read(const char* name) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_QUERY_VALUE, &key)) return std::nullopt;
    std::string data(8192, '\0');
    // On the call size holds the buffer's capacity; afterwards it holds the bytes stored,
    // terminating zero included.
    DWORD type = 0, size = static_cast<DWORD>(data.size());
    LSTATUS status =
        RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    // Closed before the status is looked at, so a failed query does not leak the handle.
    RegCloseKey(key);
    if (status) return std::nullopt;
    // An ASSERT would not compile here, since it returns without a value. The size test comes
    // first so that data[size - 1] is never reached with size 0.
    EXPECT_TRUE(size > 0 && data[size - 1] == '\0') << name << " is stored with its zero";
    // "0.992" is stored as 6 bytes and cut to 5. Size is unsigned, so 0 minus 1 would wrap to a
    // huge length.
    data.resize(size > 0 ? size - 1 : 0);
    return Value{type, data};
}

class RegistrationTest : public testing::Test {
  protected:
    std::string UninstallString() { return Read("UninstallString").value_or(Value{}).data; }
    tgtest::ScratchMachine machine;
};

TEST_F(RegistrationTest, EmptyDirectoryMeansTheSystemDirectory) {
    RegisterUninstaller("");
    const std::string copy = machine.systemDirectory() + "/" + kCopyName;
    // The quotes keep a path with blanks together as one argument, apart from the -u switch.
    EXPECT_EQ(UninstallString(), "\"" + copy + "\" -u");
    EXPECT_EQ(tgtest::ReadFile(copy), tgtest::ReadFile(Self()));
    EXPECT_EQ(access(copy.c_str(), X_OK), 0) << "the copy runs";
    const std::pair<const char*, const char*> expected[] = {{"DisplayName", "Tessaguard Services"},
                                                            {"DisplayVersion", "0.992"},
                                                            {"Publisher", "Brightfold, Inc."}};
    for (const auto& [name, data] : expected) {
        std::optional<Value> value = Read(name);
        ASSERT_TRUE(value) << name;
        EXPECT_EQ(value->type, static_cast<DWORD>(REG_EXPAND_SZ)) << name;
        EXPECT_EQ(value->data, data) << name;
    }
    // Only the type of these three is checked in this loop; the links' text is left open, except
    // that both must be equal.
    for (const char* name : {"UninstallString", "HelpLink", "URLInfoAbout"}) {
        EXPECT_EQ(Read(name).value_or(Value{}).type, static_cast<DWORD>(REG_EXPAND_SZ)) << name;
    }
    EXPECT_EQ(Read("HelpLink")->data, Read("URLInfoAbout")->data);
}

TEST_F(RegistrationTest, AnExistingKeyKeepsItsOtherValuesAndTwiceIsOnce) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kKey, &key), ERROR_SUCCESS);
    const char other[] = "kept";
    // sizeof counts the terminating zero, so 5 bytes are stored for "kept".
    RegSetValueExA(key, "Comments", 0, REG_SZ, reinterpret_cast<const BYTE*>(other), sizeof other);
    // DisplayName starts with the wrong text and as REG_SZ, to show that registration replaces
    // both the data and the type.
    RegSetValueExA(key, "DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE*>(other),
                   sizeof other);
    RegCloseKey(key);
    RegisterUninstaller("");
    const std::string first = UninstallString();
    RegisterUninstaller("");
    EXPECT_EQ(UninstallString(), first);
    EXPECT_EQ(Read("Comments")->data, "kept");
    EXPECT_EQ(Read("DisplayName")->data, "Tessaguard Services");
    EXPECT_EQ(Read("DisplayName")->type, static_cast<DWORD>(REG_EXPAND_SZ));
}

// Directories that installers give: each gets the registration, a copy
// where one can be made, and never a partial file.
TEST_F(RegistrationTest, DirectoriesAsInstallersGiveThem) {
    const std::string base = machine.root() + "/given";
    fs::create_directories(base);
    tgtest::WriteFile(base + "/a file", "x");
    // copied is the expected result, and it also decides whether the loop creates the directory
    // beforehand.
    struct Case {
        std::string directory;
        bool copied;
    };
    const Case cases[] = {
        {base + "/with blanks in it", true},
        {base + "/ünïcödé 日本", true},
        {base + "/" + std::string(250, 'd') + "/" + std::string(250, 'e') + "/" +
             std::string(250, 'f') + "/" + std::string(250, 'g'),
         true},                      // longer than 1,024 bytes
        {base + "/missing", false},  // not created
        {base + "/a file", false},
    };
    // The cases share one machine, so their order matters: the two failing ones come last and must
    // leave the command of the long path in place.
    for (const Case& c : cases) {
        if (c.copied) fs::create_directories(c.directory);
        const std::string before = UninstallString();
        // Messages show only the first 80 bytes, because one path runs to about a thousand.
        EXPECT_EQ(RegisterUninstaller(c.directory), c.copied) << c.directory.substr(0, 80);
        const std::string copy = c.directory + "/" + kCopyName;
        // Without its copy, the key is not written: the earlier one stays.
        EXPECT_EQ(UninstallString(), c.copied ? "\"" + copy + "\" -u" : before)
            << c.directory.substr(0, 80);
        EXPECT_EQ(fs::exists(copy), c.copied) << c.directory.substr(0, 80);
        if (c.copied) {
            EXPECT_EQ(tgtest::ReadFile(copy), tgtest::ReadFile(Self()));
        }
        EXPECT_FALSE(fs::exists(copy + ".new")) << "a partial copy was left";
    }
    EXPECT_EQ(tgtest::ReadFile(base + "/a file"), "x");
    EXPECT_FALSE(fs::exists(base + "/missing"));
}

// A disk too small for the copy: the copy stops half way and nothing of it
// stays, nor a key that names it.
TEST_F(RegistrationTest, FullDiskLeavesNoPartialCopyAndNoKey) {
    const std::string disk = machine.root() + "/small-disk";
    fs::create_directories(disk);
    std::string why;
    const std::unique_ptr<tgtest::TestMount> mount =
        tgtest::TestMount::SmallDisk(disk, 64 * 1024, &why);
    // Where the small disk cannot be mounted the test is skipped with the reason, not failed.
    if (!mount) GTEST_SKIP() << why;
    // The disk holds 65,536 bytes; a smaller test program would fit and the copy would never run
    // out of room.
    ASSERT_GT(fs::file_size(Self()), 64u * 1024) << "the copy must not fit";
    EXPECT_FALSE(RegisterUninstaller(disk));
    // Checks the whole directory, so a leftover under whatever name is noticed.
    EXPECT_TRUE(fs::is_empty(disk)) << "a partial copy was left";
    // Each test has a fresh fixture and no earlier registration, so the value must be absent
    // altogether, not merely unchanged.
    EXPECT_FALSE(Read("UninstallString")) << UninstallString();
}

}  // namespace
