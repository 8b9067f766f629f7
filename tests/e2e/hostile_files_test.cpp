// The real build/bin/tgsvc against another user ("nobody", through setpriv)
// who looks for what the administrator's runs leave open to her: files and
// folders made under an open umask, folders whose ACLs let her write, the
// administrator's profile taken before it is made, links above a folder
// named on the command line, a report aimed at the machine's own files, and
// private data in the public copy of the machine database.
#include <acl/libacl.h>
#include <gtest/gtest.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/components.h"
#include "hostile_fixture.h"

namespace tgtest {
namespace {

std::string Octal(unsigned mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

struct stat LstatOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
    return st;
}

// ---------------------------------------------------------------------------
// The administrator's umask

// An install with the tests under "umask 000": every file and folder of the
// machine's Windows tree has its fixed mode, none is writable by others, and
// the other user cannot replace the uninstaller copy that a quiet uninstall
// would run as the administrator.
TEST_F(HostileTest, AnOpenUmaskLeavesNothingThatOthersCanChange) {
    ChildOptions open = Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula"});
    open.argv.insert(open.argv.begin(), {"sh", "-c", "umask 000 && exec \"$0\" \"$@\""});
    ChildResult install = RunChild(open, 300s);
    ASSERT_EQ(install.exitCode, 0) << install.err << ProgramLog();

    std::string writable;
    for (const auto& entry : fs::recursive_directory_iterator(machine_.root() + "/Windows")) {
        const struct stat st = LstatOf(entry.path().string());
        if (!S_ISLNK(st.st_mode) && (st.st_mode & 022)) {
            writable += entry.path().string() + " " + Octal(st.st_mode & 07777) + "\n";
        }
    }
    EXPECT_EQ(writable, "") << "others may write these";
    const struct {
        const char* name;
        unsigned mode;
    } fixed[] = {
        {"TessSvcA.exe", 0755},
        {"TessSvcB.exe", 0755},
        {"tgsvc", 0755},
        {"LogFiles", 0755},
        {"LogFiles/Tessaguard", 0755},
        {"LogFiles/Tessaguard/tgsvc.log", 0644},
        {"LogFiles/Tessaguard/TessSvcA.log", 0600},
        {"LogFiles/Tessaguard/TessSvcB.log", 0600},
        {"drivers/TessSvcK.sys", 0644},
        {"config/machine.db-view", 0644},
    };
    for (const auto& file : fixed) {
        EXPECT_EQ(Octal(LstatOf(SystemFile(file.name)).st_mode & 07777), Octal(file.mode))
            << file.name;
    }

    const std::string copy = SystemFile("tgsvc");
    ASSERT_EQ(ExpandString(kUninstallKey, "UninstallString"), "\"" + copy + "\" -u");
    ChildResult replace =
        RunChild(AsNobody("cp /bin/sh '" + copy + "' || printf x >> '" + copy + "'"), 30s);
    EXPECT_NE(replace.exitCode, 0) << "another user replaced the uninstaller copy";
    EXPECT_EQ(ReadFile(copy), ReadFile(BinPath("tgsvc")));
}

// ---------------------------------------------------------------------------
// ACLs

struct AclCase {
    const char* name;
    const char* on;  // "game", or "above" for the directory above it
    acl_type_t type;
    const char* acl;      // in the text form of setfacl
    bool othersCanWrite;  // so the uninstaller copy stays in the system directory
};

void PrintTo(const AclCase& c, std::ostream* out) {
    *out << c.name;
}

class AclTest : public HostileTest, public testing::WithParamInterface<AclCase> {};

// A game directory of the administrator's (mode 0755) whose ACL lets another
// user write counts as one that others can change: the uninstaller copy is
// not put there, where she could replace it.
TEST_P(AclTest, AFolderWhoseAclLetsOthersWriteGetsNoUninstaller) {
    const AclCase& c = GetParam();
    const std::string above = Area("acl");
    const std::string game = above + "/game";
    fs::create_directories(game);
    ASSERT_EQ(chmod(above.c_str(), 0755), 0);
    ASSERT_EQ(chmod(game.c_str(), 0755), 0);
    if (*c.acl) {
        acl_t acl = acl_from_text(c.acl);
        ASSERT_NE(acl, nullptr) << c.acl;
        const std::string target = std::string(c.on) == "game" ? game : above;
        const int set = acl_set_file(target.c_str(), c.type, acl);
        const int error = errno;
        acl_free(acl);
        if (set != 0 && error == ENOTSUP) GTEST_SKIP() << "no ACLs on this file system";
        ASSERT_EQ(set, 0) << std::strerror(error);
    }
    ChildResult install = Install({"--install-dlls=" + game});
    ASSERT_EQ(install.exitCode, 0) << install.err << ProgramLog();
    const std::string copy = c.othersCanWrite ? SystemFile("tgsvc") : game + "/tgsvc";
    EXPECT_EQ(ExpandString(kUninstallKey, "UninstallString"), "\"" + copy + "\" -u");
    EXPECT_EQ(fs::exists(game + "/tgsvc"), !c.othersCanWrite);
    const std::string note = "NOTE:  Other users can change " + game;
    EXPECT_EQ(ProgressText().find(note) != std::string::npos, c.othersCanWrite) << ProgressText();
}

INSTANTIATE_TEST_SUITE_P(
    Acls, AclTest,
    testing::Values(AclCase{"NoAcl", "game", ACL_TYPE_ACCESS, "", false},
                    AclCase{"ReadingUserOnTheGame", "game", ACL_TYPE_ACCESS,
                            "u::rwx,u:nobody:r-x,g::r-x,m::r-x,o::r-x", false},
                    AclCase{"WritingUserOnTheGame", "game", ACL_TYPE_ACCESS,
                            "u::rwx,u:nobody:rwx,g::r-x,m::rwx,o::r-x", true},
                    AclCase{"WritingGroupOnTheGame", "game", ACL_TYPE_ACCESS,
                            "u::rwx,g::r-x,g:nogroup:rwx,m::rwx,o::r-x", true},
                    AclCase{"WritingUserMaskedOff", "game", ACL_TYPE_ACCESS,
                            "u::rwx,u:nobody:rwx,g::r-x,m::r-x,o::r-x", false},
                    AclCase{"InheritedWritingUserOnTheGame", "game", ACL_TYPE_DEFAULT,
                            "u::rwx,u:nobody:rwx,g::r-x,m::rwx,o::r-x", true},
                    AclCase{"WritingUserOnTheDirectoryAbove", "above", ACL_TYPE_ACCESS,
                            "u::rwx,u:nobody:rwx,g::r-x,m::rwx,o::r-x", true}),
    [](const testing::TestParamInfo<AclCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// The administrator's profile

// Another user made the administrator's profile folder (and the folders in
// it) before the administrator's first test run: the run takes it back,
// moves hers aside untouched, says so, and its tests pass; so does the next.
TEST_F(HostileTest, AProfileThatAnotherUserTookIsTakenBack) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const std::string users = machine_.root() + "/Users";
    ASSERT_EQ(chmod(users.c_str(), 01777), 0);
    const std::string profile = users + "/root";
    RunAsNobody("mkdir -p " + profile + "/AppData/Roaming && touch " + profile + "/hers");

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        ChildResult tests = RunTgsvc({"-i", "--no-display", "--i-accept-the-tg-eula"});
        EXPECT_EQ(tests.exitCode, 0) << tests.err << ProgramLog();
        EXPECT_NE(ProgressText().find("  Load SUCCESSFUL.\n"), std::string::npos) << ProgressText();
        EXPECT_EQ(CountOf(tests.err, "moved aside"), run == 0 ? 1u : 0u) << tests.err;
    }
    EXPECT_EQ(LstatOf(profile).st_uid, 0u);
    EXPECT_EQ(LstatOf(profile + "/AppData/Roaming").st_uid, 0u);
    EXPECT_EQ(LstatOf(profile + ".moved-1").st_uid, kNobody);
    EXPECT_TRUE(fs::exists(profile + ".moved-1/hers"));
}

// ---------------------------------------------------------------------------
// Links above the named folder

// The other user's link inside her own folder leads to a folder of the
// administrator's: neither the game's client files nor a report go there
// through it. A link of the administrator's own, in a folder that only the
// administrator can change, is followed as before.
TEST_F(HostileTest, AnotherUsersLinkAboveTheNamedFolderIsNotFollowed) {
    fs::create_directory(Area("system/game"));
    RunAsNobody("ln -s " + Area("system") + " " + Game() + "/link");
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const auto before = Outside();

    ChildResult install = Install({"--install-dlls=" + Game() + "/link/game"});
    EXPECT_EQ(install.exitCode, 9) << install.err << ProgramLog();
    EXPECT_NE(ProgressText().find("ERROR - Failed to extract tgsv.dll\n"), std::string::npos)
        << ProgressText();
    ChildResult verify = RunTgsvc({"--verify", "--report=" + Game() + "/link/verify.json"});
    EXPECT_NE(verify.err.find("tgsvc: the report could not be written to " + Game() +
                              "/link/verify.json"),
              std::string::npos)
        << verify.err;
    EXPECT_EQ(Outside(), before) << "a file outside the game directory was written";

    ASSERT_EQ(symlink(Area("system").c_str(), Area("own").c_str()), 0);
    ChildResult own = RunTgsvc({"--verify", "--report=" + Area("own/game/verify.json")});
    EXPECT_EQ(own.err.find("could not be written"), std::string::npos) << own.err;
    EXPECT_TRUE(fs::exists(Area("system/game/verify.json")));
}

// ---------------------------------------------------------------------------
// Reports aimed at the machine's own files

// A report that would replace the machine database, a log or any file of
// the system directory's folders is a command-line error: the run ends with
// 2 before it does anything, and the database stays a database.
TEST_F(HostileTest, AReportInTheMachinesOwnFoldersIsACommandLineError) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const std::string system = machine_.systemDirectory();
    // A link of the administrator's own is followed: where it leads counts.
    ASSERT_EQ(symlink(system.c_str(), Area("system32").c_str()), 0);
    const std::vector<std::vector<std::string>> runs = {
        {"--verify", "--report=" + system + "/config/machine.db"},
        {"--repair", "--report=" + system + "/config/../config/machine.db"},
        {"--verify", "--report=" + system + "//LogFiles/Tessaguard/tgsvc.log"},
        {"--verify", "--report=" + system + "/TessSvcA.exe"},
        {"--verify", "--report=" + Area("system32/config/machine.db")},
        {"-u", "--no-display", "--report=" + system + "/drivers/report.json"},
    };
    const std::string logBefore = ProgramLog();
    for (const std::vector<std::string>& args : runs) {
        ChildResult run = RunTgsvc(args);
        EXPECT_EQ(run.exitCode, 2) << args[0] << " " << args.back() << "\n" << run.err;
        EXPECT_NE(run.err.find("in the system directory's folders"), std::string::npos) << run.err;
    }
    EXPECT_TRUE(ReadFile(system + "/config/machine.db").starts_with("SQLite format 3"));
    EXPECT_EQ(ProgramLog(), logBefore);
    EXPECT_EQ(ReadFile(SystemFile("TessSvcA.exe")), ReadFile(BinPath("TessSvcA.exe")));
    EXPECT_FALSE(fs::exists(system + "/drivers/report.json"));
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
}

// ---------------------------------------------------------------------------
// The public view of the machine database

// What other users read of the machine holds no byte of HKLM\SECURITY,
// HKLM\SAM or the administrator's HKEY_CURRENT_USER, in the file or through
// the registry calls; the rest of HKLM stays readable.
TEST_F(HostileTest, ThePublicViewHoldsNothingPrivate) {
    const std::vector<std::pair<std::string, std::string>> values = {
        {"HKLM\\SECURITY\\Policy\\Secrets", "hidden-security"},
        {"HKLM\\SAM\\SAM\\Domains", "hidden-sam"},
        {"HKCU\\Software\\Tg", "hidden-user"},
        {"HKLM\\Software\\Tg", "public-value"},
    };
    for (const auto& [key, data] : values) {
        ChildResult add = RunTool({"reg", "add", key, "/v", "V", "/d", data, "/f"});
        ASSERT_EQ(add.exitCode, 0) << key << add.out << add.err;
    }
    ASSERT_EQ(chmod(machine_.root().c_str(), 0755), 0);
    const std::string view = SystemFile("config/machine.db-view");
    ChildResult copy = RunChild(AsNobody("od -An -c '" + view + "' | tr -d ' \\n'"), 30s);
    ASSERT_EQ(copy.exitCode, 0) << copy.err;
    EXPECT_EQ(copy.out.find("hidden"), std::string::npos) << "a private value is in the view";
    EXPECT_EQ(copy.out.find("h\\0i\\0d\\0d\\0e\\0n"), std::string::npos)
        << "a private value is in the view";
    EXPECT_NE(copy.out.find("public-value"), std::string::npos) << "the view is not the machine's";

    const std::string tool = "WINCOMPAT_ROOT=" + machine_.root() + " " + BinPath("wincompat");
    for (const auto& [key, data] : values) {
        ChildResult query = RunChild(AsNobody(tool + " reg query '" + key + "' /v V"), 30s);
        const bool shown = query.out.find(data) != std::string::npos;
        EXPECT_EQ(shown, data == "public-value") << key << "\n" << query.out << query.err;
    }
}

}  // namespace
}  // namespace tgtest
