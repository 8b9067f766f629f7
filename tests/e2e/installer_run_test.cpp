// The real build/bin/tgsvc as game installers run it, mostly on a machine
// without a display (DISPLAY and WAYLAND_DISPLAY unset): non-ASCII machine
// roots, game directories and uninstaller paths in the C locale and a UTF-8
// one, a machine root too long for any path, the README's own example, and
// the fatal ends that must say why. Each run has its own HOME and TMPDIR in
// the test's directory, outside the machine root; afterwards nothing new is
// at the top of the file system and both are empty.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>

#include "child_process.h"
#include "scratch_machine.h"
#include "test_mounts.h"

namespace tgtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char kUninstallKey[] =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessaguardSvc";

std::set<std::string> Entries(const std::string& directory) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

std::string LogOf(const std::string& root) {
    return ReadFile(root + "/Windows/System32/LogFiles/Tessaguard/tgsvc.log");
}

class InstallerRunTest : public testing::Test {
  protected:
    void SetUp() override {
        directory_ = MakeTempDirectory("tgheadless.");
        // Others may enter, as the unprivileged user of one test must.
        fs::permissions(directory_,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        fs::create_directories(Home());
        fs::create_directories(Temp());
        topBefore_ = Entries("/");
    }

    void TearDown() override {
        for (const std::string& root : roots_) Tool(root, {"shutdown"});
        EXPECT_EQ(Entries("/"), topBefore_) << "a run wrote at the top of the file system";
        EXPECT_TRUE(fs::is_empty(Home())) << "a run wrote into HOME";
        EXPECT_TRUE(fs::is_empty(Temp())) << "a run left files in TMPDIR";
        RemoveTree(directory_);
    }

    std::string Path(const std::string& name) const { return directory_ + "/" + name; }
    std::string Home() const { return Path("home"); }
    std::string Temp() const { return Path("tmp"); }

    // Without a display, unless `windowed` (the test's own X display).
    ChildOptions Tgsvc(const std::string& root, const std::vector<std::string>& args,
                       const std::string& locale = "C.UTF-8", bool windowed = false) {
        roots_.insert(root);
        ChildOptions options;
        options.argv = {BinPath("tgsvc")};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.setEnv = {{"WINCOMPAT_ROOT", root},
                          {"HOME", Home()},
                          {"TMPDIR", Temp()},
                          {"LC_ALL", locale},
                          {"ASAN_OPTIONS", "detect_leaks=0"}};
        if (!windowed) options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        return options;
    }
    ChildResult Run(const std::string& root, const std::vector<std::string>& args,
                    const std::string& locale = "C.UTF-8", bool windowed = false) {
        return RunChild(Tgsvc(root, args, locale, windowed), 180s);
    }

    ChildResult Tool(const std::string& root, const std::vector<std::string>& args) {
        ChildOptions options;
        options.argv = {BinPath("wincompat")};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.setEnv = {{"WINCOMPAT_ROOT", root}};
        return RunChild(options, 60s);
    }

  private:
    std::string directory_;
    std::set<std::string> topBefore_;
    std::set<std::string> roots_;
};

TEST_F(InstallerRunTest, NonAsciiPathsWorkInEveryLocale) {
    struct Case {
        std::string locale;
        std::string name;  // of the machine root
        bool windowed;     // the wizard (pressing its own buttons) instead of no window
    };
    const Case cases[] = {
        {"C", "m-ü", false},          {"C", "m-日本", false}, {"C.UTF-8", "m-ü", false},
        {"C.UTF-8", "m-日本", false}, {"C", "w-日本", true},
    };
    for (const Case& c : cases) {
        const std::string id = c.name + "-" + c.locale;
        SCOPED_TRACE(id + (c.windowed ? " windowed" : ""));
        const std::string root = Path(id);
        const std::string game = Path("game-日本-ü-" + id);
        const std::string uninstaller = Path("uninstaller-ü-" + id);
        fs::create_directories(game);
        fs::create_directories(uninstaller);
        const std::string mode = c.windowed ? "--no-prompts" : "--no-display";
        ChildResult install = Run(root,
                                  {"-i", mode, "--i-accept-the-tg-eula", "--skip-tests",
                                   "--install-dlls=" + game, "--uninstaller-path=" + uninstaller},
                                  c.locale, c.windowed);
        EXPECT_EQ(install.exitCode, 0) << install.err << LogOf(root);
        EXPECT_NE(LogOf(root).find("Installation Finished."), std::string::npos) << LogOf(root);
        EXPECT_TRUE(FileExists(game + "/tg/tgclgame.cfg")) << "no game client files";
        EXPECT_TRUE(FileExists(uninstaller + "/tgsvc")) << "no uninstaller copy";
        const ChildResult key = Tool(root, {"reg", "query", kUninstallKey});
        EXPECT_NE(key.out.find("\"" + uninstaller + "/tgsvc\" -u"), std::string::npos) << key.out;

        ChildResult uninstall = Run(root, {"-u", mode}, c.locale, c.windowed);
        EXPECT_EQ(uninstall.exitCode, 0) << uninstall.err << LogOf(root);
        EXPECT_TRUE(LogOf(root).ends_with("Finished!  ")) << LogOf(root);
    }
}

TEST_F(InstallerRunTest, MachineRootTooLongForAPathWritesNowhere) {
    // About 3,800 characters: no path below the root fits the system
    // directory's buffer.
    std::string root = Path("long");
    while (root.size() < 3800) root += "/" + std::string(240, 'd');
    ChildResult run = Run(root, {"-u", "--no-display"});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("tgsvc: Cannot open a handle to the service control manager: the "
                           "machine's system directory cannot be used (its path is too long)"),
              std::string::npos)
        << run.err;
}

TEST_F(InstallerRunTest, TheReadmeExampleInstallsAndTests) {
    const std::string root = Path("m");
    ChildResult run = Run(root, {"-i", "--no-display", "--i-accept-the-tg-eula"});
    EXPECT_EQ(run.exitCode, 0) << run.err << LogOf(root);
    EXPECT_EQ(run.err, "");
    // The verdict that no box shows is the log's last line.
    EXPECT_TRUE(
        LogOf(root).ends_with("  Tests finished.\n"
                              "  Tests completed successfully without error.\n"))
        << LogOf(root);
    // The test copies went through the machine's application-data folder,
    // not HOME (which the teardown finds empty): the driver copy stays.
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string appData = root + "/Users/" + user->pw_name + "/AppData/Roaming";
    ASSERT_TRUE(fs::is_directory(appData)) << appData;
    EXPECT_EQ(Entries(appData), std::set<std::string>{"TessSvcK.sys"});
}

// A directory option without a directory would name the top of the file
// system: it is a command-line error, and nothing is written (the teardown
// checks the top of the file system).
TEST_F(InstallerRunTest, EmptyDirectoryOptionsAreCommandLineErrors) {
    for (const char* option : {"install-dlls", "uninstaller-path"}) {
        SCOPED_TRACE(option);
        const std::string root = Path(std::string("empty-") + option);
        ChildResult run = Run(root, {"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests",
                                     std::string("--") + option + "="});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, std::string("  **ERROR:  The ") + option +
                               " command-line option needs a directory; it was given none.\n");
        EXPECT_FALSE(fs::exists(root)) << "the machine was touched";
    }
}

// Silent runs whose tests fail end with 10 and one line that says so; their
// log keeps what the suppressed boxes and the verdict said.
TEST_F(InstallerRunTest, FailedTestsEndWithTenAndTheLogKeepsWhatNoBoxShowed) {
    struct Case {
        const char* what;
        // Returns the mount that makes the fault, when one does.
        std::function<std::unique_ptr<TestMount>(const std::string& root, std::string* why)>
            prepare;
        std::string reason;
        std::string logged;  // a line that the log holds
    };
    const passwd* user = getpwuid(geteuid());
    ASSERT_NE(user, nullptr);
    const std::string name = user->pw_name;
    const Case cases[] = {
        {"application-data folder that is a file",
         [&](const std::string& root, std::string*) {
             fs::create_directories(root + "/Users/" + name + "/AppData");
             WriteFile(root + "/Users/" + name + "/AppData/Roaming", "x");
             return nullptr;
         },
         "The service tests ended early; the test report in the log says where.",
         "\n  **ERROR: Unpacking services failed.  Please contact "},
        {"read-only drivers directory",
         [&](const std::string& root, std::string* why) {
             // TessSvcB cannot put the driver there: it is never loaded.
             Tool(root, {"sc", "list"});  // the machine, made
             return TestMount::ReadOnly(root + "/Windows/System32/drivers", why);
         },
         "One or more service tests failed; the test report in the log says which.",
         "  Tests finished.\n  WARNING:  One or more tests failed.  Please copy the output from "
         "the test and open a trouble ticket at:\n  \""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = Path(std::string("tests-") + (c.what[0] == 'a' ? "a" : "d"));
        std::string why;
        const std::unique_ptr<TestMount> mount = c.prepare(root, &why);
        if (!why.empty()) GTEST_SKIP() << "cannot make the fault: " << why;
        ChildResult run = Run(root, {"-i", "--no-display", "--i-accept-the-tg-eula"});
        Tool(root, {"shutdown"});  // before the mount goes
        const std::string log = LogOf(root);
        EXPECT_EQ(run.exitCode, 10) << run.err << log;
        EXPECT_EQ(run.err, "tgsvc: " + c.reason + "\n");
        EXPECT_TRUE(log.ends_with("\n  **ERROR:  " + c.reason + "\n")) << log;
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

// A machine on a disk that fills up under a running installation: the
// uninstall cannot record its look at the services, so it removes nothing
// and the installation still runs.
TEST_F(InstallerRunTest, UninstallOnAFullDiskRemovesNothing) {
    const std::string disk = Path("disk");
    fs::create_directories(disk);
    std::string why;
    const std::unique_ptr<TestMount> mount = TestMount::SmallDisk(disk, 80 << 20, &why);
    if (!mount) GTEST_SKIP() << why;
    const std::string root = disk + "/root";
    // The machine stops before its disk goes away, whatever the test met.
    struct Shutdown {
        std::function<void()> stop;
        ~Shutdown() { stop(); }
    } shutdown{[&] { Tool(root, {"shutdown"}); }};

    ASSERT_EQ(Run(root, {"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests"}).exitCode,
              0)
        << LogOf(root);
    const std::string system = root + "/Windows/System32";
    {
        // Fill the disk to its last byte.
        std::ofstream filler(disk + "/filler", std::ios::binary);
        const std::string block(64 * 1024, '\0');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) {
        }
    }
    ChildResult run = Run(root, {"-u", "--no-display"});
    fs::remove(disk + "/filler");
    EXPECT_EQ(run.exitCode, 7) << run.err << LogOf(root);
    EXPECT_EQ(run.err,
              "tgsvc: The uninstall stopped before it completed; its last stage in the log says "
              "where.\n");
    for (const char* file : {"/TessSvcA.exe", "/TessSvcB.exe", "/tgsvc"}) {
        EXPECT_TRUE(fs::exists(system + file)) << file;
    }
    EXPECT_NE(Tool(root, {"sc", "query", "TessSvcA"}).out.find("RUNNING"), std::string::npos);
}

TEST_F(InstallerRunTest, FatalEndsSayWhyOnStandardErrorAndInTheLog) {
    struct Case {
        const char* what;
        std::function<void(const std::string& root)> prepare;
        bool asNobody;
        int exitCode;
        std::string reason;
        bool logged;  // the log can be written
    };
    const auto damagedDatabase = [](const std::string& root) {
        fs::create_directories(root + "/Windows/System32/config");
        WriteFile(root + "/Windows/System32/config/machine.db", std::string(4096, 'x'));
    };
    const auto openLogDirectory = [](const std::string& root) {
        const std::string logs = root + "/Windows/System32/LogFiles";
        fs::create_directories(logs + "/Tessaguard");
        for (const std::string& dir : {root, root + "/Windows", root + "/Windows/System32"}) {
            fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
        }
        for (const std::string& dir : {logs, logs + "/Tessaguard"}) {
            fs::permissions(dir, fs::perms::all);
        }
    };
    const Case cases[] = {
        {"not the administrator", openLogDirectory, true, 6,
         "This program must be run as the machine's administrator (root).", true},
        {"damaged machine database", damagedDatabase, false, 3,
         "Cannot open a handle to the service control manager: the machine's service database "
         "is damaged or unreadable: The configuration registry database is damaged. (error 1009)",
         true},
        {"machine root that is a file", [](const std::string& root) { WriteFile(root, "x"); },
         false, 3,
         "Cannot open a handle to the service control manager: the machine's system directory "
         "cannot be used: The path could not be found. (error 3)",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = Path(std::string("fatal-") + std::to_string(c.exitCode) +
                                      (c.logged ? "" : "-file") + (c.asNobody ? "-nobody" : ""));
        c.prepare(root);
        ChildOptions options = Tgsvc(root, {"-u", "--no-display"});
        if (c.asNobody) {
            options.argv.insert(options.argv.begin(),
                                {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        }
        ChildResult run = RunChild(options, 60s);
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.err, "tgsvc: " + c.reason + "\n");
        if (c.logged) {
            EXPECT_TRUE(
                LogOf(root).ends_with("  Tessaguard DLL Install Files Included\n"
                                      "  **ERROR:  " +
                                      c.reason + "\n"))
                << LogOf(root);
        }
    }
}

}  // namespace
}  // namespace tgtest
