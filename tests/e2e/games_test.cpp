// Several games' setup programs on one machine, with the real build/bin/tgsvc
// and the newer tgsvc_newer beside it (cmake/newer_build.cmake), without a
// display: the newest installed version wins, each game's uninstall takes
// away only its own claim, the programs list's uninstall removes everything,
// and every setup program leaves its uninstaller copy under one name.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "common/components.h"
#include "image_variants.h"
#include "platform/win32.h"
#include "scratch_machine.h"
#include "tgsvc_run.h"

namespace tgtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The list leaves out a game name and the service tests; a test that needs either adds the game
// through With or spells out its own arguments.
const std::vector<std::string> kInstall = {"-i", "--no-display", "--i-accept-the-tg-eula",
                                           "--skip-tests"};

// One progress line: the label padded to 35 characters, then the word.
std::string Line(const std::string& label, const std::string& word) {
    // The size check comes before the subtraction because both operands are unsigned: a label over
    // 35 characters would otherwise wrap round to a huge count. "Opening Service Control Manager"
    // has 31 characters, so it gets four spaces; a label of 35 or more is followed directly by the
    // word.
    return label + std::string(label.size() < 35 ? 35 - label.size() : 0, ' ') + word + "\n";
}

// The list is taken by value, so adding to it leaves the shared kInstall as it was for the next
// run.
std::vector<std::string> With(std::vector<std::string> args, const std::string& more) {
    args.push_back(more);
    return args;
}

// GoogleTest builds a new fixture for each test, so installations and recorded games never carry
// over between tests. Within one test the runs share machine_, and their order matters: each finds
// what the earlier ones left.
class GamesTest : public testing::Test {
  protected:
    // The shutdown runs here because TearDown comes before the members are destroyed, so the tool
    // still has machine_ to work on.
    void TearDown() override { Tool({"shutdown"}); }

    // The prepared options are kept except for argv[0], which selects the build or the copy to
    // run. Both display variables are removed so that a desktop session around the test run cannot
    // supply a display.
    ChildResult Run(const std::string& program, const std::vector<std::string>& args) {
        ChildOptions options = TgsvcOptions(machine_, args);
        options.argv[0] = program;
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        return RunChild(options, 300s);
    }
    ChildResult Tgsvc(const std::vector<std::string>& args) { return Run(BinPath("tgsvc"), args); }
    ChildResult Newer(const std::vector<std::string>& args) {
        return Run(BinPath("tgsvc_newer"), args);
    }
    ChildResult Tool(const std::vector<std::string>& args) {
        return RunChild(WincompatToolOptions(machine_, args), 120s);
    }
    // A failure is reported with the error output and the log, but does not stop the test, so
    // later checks may fail as a consequence.
    void ExpectDone(const ChildResult& run) {
        EXPECT_EQ(run.exitCode, 0) << run.err << ReadFile(LogPath(machine_));
    }
    // The progress text of the last run: the log after its three-line banner.
    std::string Progress() {
        const std::string log = ReadFile(LogPath(machine_));
        // This is the offset of the banner's last word, and the 8 added below is that word's
        // length. If the word is absent, the whole log is returned, so a failed comparison still
        // shows what was written.
        const size_t third = log.find("Included");
        return third == std::string::npos ? log : log.substr(third + 8);
    }
    std::string ServiceAPid() {
        // The output needs a named variable: the match holds iterators into this string and would
        // dangle if it were given a temporary. Without a process number in the output the result
        // is empty.
        const std::string text = Tool({"sc", "queryex", components::kServiceA}).out;
        std::smatch match;
        return std::regex_search(text, match, std::regex("PID\\s*:\\s*(\\d+)")) ? match[1].str()
                                                                                : "";
    }
    // Any failure to open the key counts as absent, not just a missing key.
    bool KeyExists(const char* key) {
        HKEY opened = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(opened);
        return true;
    }
    std::string DisplayVersion() {
        char data[64] = "";
        // One byte is held back: registry strings may be stored without their terminator, and the
        // last zero of the cleared array then still ends the text.
        DWORD size = sizeof data - 1;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, components::kUninstallKey, 0, KEY_QUERY_VALUE,
                          &key) != ERROR_SUCCESS) {
            return "";
        }
        RegQueryValueExA(key, components::kDisplayVersionValue, nullptr, nullptr,
                         reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return data;
    }
    // TessSvcA's registered Version once its service has written it.
    DWORD ServiceVersion() {
        // The service writes the value itself after starting, so a missing key or value means "not
        // yet". A hundred tries 100 ms apart allow about ten seconds; after that 0 is returned,
        // which matches neither expected version.
        for (int attempt = 0; attempt < 100; ++attempt) {
            HKEY key = nullptr;
            DWORD value = 0, size = sizeof value;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, components::kServiceKeyA, 0, KEY_QUERY_VALUE,
                              &key) == ERROR_SUCCESS) {
                const LSTATUS read =
                    RegQueryValueExA(key, components::kVersionValue, nullptr, nullptr,
                                     reinterpret_cast<BYTE*>(&value), &size);
                RegCloseKey(key);
                if (read == ERROR_SUCCESS) return value;
            }
            std::this_thread::sleep_for(100ms);
        }
        return 0;
    }
    std::string SystemFile(const std::string& name) const {
        return machine_.systemDirectory() + "/" + name;
    }
    void ExpectEverythingRemoved() {
        EXPECT_NE(Tool({"sc", "query", components::kServiceA}).exitCode, 0);
        EXPECT_FALSE(FileExists(SystemFile("TessSvcA.exe")));
        EXPECT_FALSE(KeyExists(components::kUninstallKey));
        EXPECT_FALSE(KeyExists(components::kVendorKey)) << "the empty vendor key stayed";
    }

    ScratchMachine machine_;
};

// Three installs run over the first one: the older program is refused, then let through by the
// switch, then replaced by the newer one. The process number, versions and file contents taken
// after the first install are the reference for "kept".
TEST_F(GamesTest, AnOlderProgramKeepsANewerInstallationUnlessAllowedToDowngrade) {
    ExpectDone(Newer(kInstall));
    ASSERT_EQ(DisplayVersion(), "0.993");
    ASSERT_EQ(ServiceVersion(), 1031u);
    const std::string pid = ServiceAPid();
    ASSERT_FALSE(pid.empty());
    const std::string newerCopy = ReadFile(SystemFile("tgsvc"));
    // The newer installation's TessSvcB, told apart from the one that the
    // older program carries (put in place beside the running one).
    const std::string programB = SystemFile("TessSvcB.exe");
    // The changed image is written under another name and then renamed over the program. The
    // rename swaps the directory entry and leaves the file of a running process alone, whereas
    // opening a running executable for writing can be refused.
    ASSERT_TRUE(WriteImageVariant(programB, ImageVariant::kOtherBytes, programB + ".new"));
    ASSERT_EQ(std::rename((programB + ".new").c_str(), programB.c_str()), 0);
    const std::string newerB = ReadFile(programB);

    // With its service tests, as a game installer runs it.
    ExpectDone(Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula", "--game=OlderGame"}));
    const std::string log = ReadFile(LogPath(machine_));
    // The lines are searched for as one unbroken string, so an extra step between them, such as
    // stopping or extracting a service, fails the check as well.
    EXPECT_NE(Progress().find(Line("Opening Service Control Manager", "OK") +
                              Line("Searching for TessSvcA", "Found - OK") +
                              "NOTE:  A newer version (0.993) is installed: it is kept.\n" +
                              Line("Recording game OlderGame", "OK") + "Installation Finished.\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Starting Tessaguard Service Tests"), std::string::npos) << log;
    EXPECT_EQ(log.find("Extracting TessSvcA service"), std::string::npos) << log;
    EXPECT_EQ(ServiceAPid(), pid) << "the newer TessSvcA was stopped";
    EXPECT_EQ(DisplayVersion(), "0.993");
    EXPECT_EQ(ServiceVersion(), 1031u);
    EXPECT_EQ(ReadFile(SystemFile("tgsvc")), newerCopy) << "the newer uninstaller was replaced";
    EXPECT_EQ(ReadFile(programB), newerB) << "the tests put the older TessSvcB in its place";
    // The older program accepts the newer installation, since the registered 1031 is not below its
    // own 1030. Further down the newer program rejects 1030 with exit code 11.
    const ChildResult olderVerify = Tgsvc({"--verify"});
    EXPECT_EQ(olderVerify.exitCode, 0) << olderVerify.out;
    EXPECT_NE(olderVerify.out.find("\nGames: OlderGame\n"), std::string::npos) << olderVerify.out;

    ExpectDone(Tgsvc(With(kInstall, "--allow-downgrade")));
    EXPECT_EQ(Progress().find("NOTE:  A newer version"), std::string::npos);
    EXPECT_NE(ServiceAPid(), pid);
    EXPECT_EQ(DisplayVersion(), "0.992");
    EXPECT_EQ(ServiceVersion(), 1030u);
    const ChildResult newerVerify = Newer({"--verify"});
    EXPECT_EQ(newerVerify.exitCode, 11);
    EXPECT_NE(newerVerify.out.find(
                  "Registered version: PROBLEM: the registered Version 1030 is older than 1031\n"),
              std::string::npos)
        << newerVerify.out;

    // The same or an older version installed: re-installed as always.
    ExpectDone(Newer(kInstall));
    EXPECT_EQ(Progress().find("NOTE:  A newer version"), std::string::npos);
    EXPECT_EQ(DisplayVersion(), "0.993");
}

TEST_F(GamesTest, OneGamesUninstallLeavesTheServicesThatAnotherGameNeeds) {
    ExpectDone(Tgsvc(With(kInstall, "--game=Game.A")));
    ExpectDone(Tgsvc(With(kInstall, "--game=game_b-2")));
    // The third install differs from the first just in letter case. The list below must still show
    // two games, with the spelling recorded first.
    ExpectDone(Tgsvc(With(kInstall, "--game=GAME.a")));  // the same game again
    const std::string pid = ServiceAPid();
    const ChildResult verify = Tgsvc({"--verify"});
    EXPECT_NE(verify.out.find("\nGames: Game.A, game_b-2\n"), std::string::npos) << verify.out;

    ExpectDone(Tgsvc({"-u", "--no-display", "--game=game.a"}));
    // The whole progress text is compared, so the run must end after the note without opening the
    // Service Control Manager. The name is echoed as typed here, "game.a", although it was
    // recorded as "Game.A".
    EXPECT_EQ(Progress(), Line("Checking user is Administrator", "OK") +
                              Line("Checking Administrator privileges", "OK") +
                              Line("Removing game game.a", "OK") +
                              "NOTE:  Still needed by game_b-2: the services are kept.\n"
                              "Finished!  ");
    EXPECT_EQ(ServiceAPid(), pid) << "the other game's TessSvcA was stopped";
    EXPECT_TRUE(KeyExists(components::kUninstallKey));
    EXPECT_TRUE(FileExists(SystemFile("tgsvc")));

    ExpectDone(Tgsvc({"-u", "--no-display", "--game=game_b-2"}));
    // With the last claim gone, the same command goes on from the game's removal to the services
    // themselves.
    EXPECT_NE(Progress().find(Line("Removing game game_b-2", "OK") +
                              Line("Opening Service Control Manager", "OK") +
                              Line("Searching for TessSvcA", "Found - OK (stopped)")),
              std::string::npos)
        << Progress();
    ExpectEverythingRemoved();
}

TEST_F(GamesTest, TheProgramsListsUninstallRemovesEverythingAndClearsTheList) {
    ExpectDone(Tgsvc(With(kInstall, "--game=GameA")));
    ExpectDone(Tgsvc(With(kInstall, "--game=GameB")));
    // This command names no game, so neither of the two claims may hold the services back.
    const ChildResult uninstall = Tool({"programs", "uninstall", "TessaguardSvc", "--quiet"});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.out << uninstall.err;
    ExpectEverythingRemoved();
    // Installing again without a game shows that the old names do not reappear from anything left
    // behind.
    ExpectDone(Tgsvc(kInstall));
    const ChildResult verify = Tgsvc({"--verify"});
    EXPECT_NE(verify.out.find("\nGames: none recorded\n"), std::string::npos) << verify.out;
}

TEST_F(GamesTest, SetupProgramsOfAnyNameLeaveOneUninstallerCopy) {
    const std::string downloads = machine_.root() + "/downloads";
    fs::create_directories(downloads);
    for (const char* name : {"new", "old", "other-game-tgsvc"}) {
        const std::string program = downloads + "/" + name;
        fs::copy_file(BinPath("tgsvc"), program);
        ExpectDone(Run(program, kInstall));
    }
    // These checks wait until all three installs are done, so a copy left by any of them under its
    // own file name is found.
    for (const char* name : {"new", "old", "other-game-tgsvc"}) {
        EXPECT_FALSE(FileExists(SystemFile(name))) << name;
    }
    EXPECT_EQ(ReadFile(SystemFile("tgsvc")), ReadFile(BinPath("tgsvc")));
    const ChildResult uninstall = Tool({"programs", "uninstall", "TessaguardSvc", "--quiet"});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.out << uninstall.err;
    ExpectEverythingRemoved();
}

}  // namespace
}  // namespace tgtest
