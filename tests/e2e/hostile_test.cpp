// The real build/bin/tgsvc and its services against a hostile local user:
// an unprivileged account ("nobody", through setpriv) that owns the game
// directory an installer names, plants links and FIFOs there, races the
// install, and sends datagrams to the services. Each test runs the attack
// on a fresh machine and checks that the administrator's run neither writes
// outside the game directory nor obeys the other user.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "common/components.h"
#include "hostile_fixture.h"
#include "tgsvc_run.h"
#include "x11_windows.h"

namespace tgtest {
namespace {

// ---------------------------------------------------------------------------
// Links in the game directory

struct LinkCase {
    const char* name;
    std::string plant;     // shell commands run as the game directory's owner; GAME and AREA
    std::string expected;  // part of the progress text
    int exitCode;          // 9 when a game client file could not be written
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Expand(std::string text, const std::string& game, const std::string& area) {
    for (const auto& [name, value] : {std::pair{std::string("GAME"), game}, {"AREA", area}}) {
        for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at)) {
            text.replace(at, name.size(), value);
            at += value.size();
        }
    }
    return text;
}

const std::string kTwelveFailures =
    "ERROR - Failed to extract tgsv.dll\nERROR - Failed to extract tgcl.dll\n"
    "ERROR - Failed to extract tgag.dll\nERROR - Failed to extract tgcl.dll\n"
    "ERROR - Failed to extract tgag.dll\nERROR - Failed to extract tgns.dat\n"
    "ERROR - Failed to extract GAME/tg/htm/kt001842.htm\n"
    "ERROR - Failed to extract GAME/tg/htm/kq002284.htm\n"
    "ERROR - Failed to extract GAME/tg/htm/kr001374.htm\n"
    "ERROR - Failed to extract GAME/tg/dll/kq002284.dll\n"
    "ERROR - Failed to extract GAME/tg/dll/kr001374.dll\n"
    "ERROR - Failed to extract GAME/tg/dll/kt001842.dll\nOK\n" +
    Label("Enabling Tessaguard Client") + "ERROR - Failed to write tgclgame.cfg\n";

class LinkInGameTest : public HostileTest, public testing::WithParamInterface<LinkCase> {};

TEST_P(LinkInGameTest, NothingOutsideTheGameDirectoryIsWritten) {
    const LinkCase& c = GetParam();
    RunAsNobody(Expand(c.plant, Game(), area_));
    const auto before = Outside();
    ChildResult install = InstallIntoGame();
    EXPECT_EQ(install.exitCode, c.exitCode) << install.err << ProgramLog();
    EXPECT_EQ(Outside(), before) << "a file outside the game directory was written";
    EXPECT_NE(ProgressText().find(Expand(c.expected, Game(), area_)), std::string::npos)
        << ProgressText();
}

INSTANTIATE_TEST_SUITE_P(
    Plants, LinkInGameTest,
    testing::Values(
        // The old temporary name of the uninstaller copy, and the copy itself.
        LinkCase{"DanglingLinksAtTheUninstallerCopy",
                 "ln -s AREA/planted GAME/tgsvc.new && ln -s AREA/planted2 GAME/tgsvc",
                 Label("Installing Tessaguard DLLs") + "OK\n", 0},
        LinkCase{"LinkAtTheConfiguration",
                 "mkdir GAME/tg && ln -s AREA/secret GAME/tg/tgclgame.cfg",
                 Label("Enabling Tessaguard Client") + "ERROR - Failed to write tgclgame.cfg\n", 9},
        LinkCase{"LinkAtALibrary", "mkdir GAME/tg && ln -s AREA/secret GAME/tg/tgsv.dll",
                 Label("Installing Tessaguard DLLs") + "ERROR - Failed to extract tgsv.dll\nOK\n",
                 9},
        LinkCase{"DanglingLinkAtAPage",
                 "mkdir -p GAME/tg/htm && ln -s AREA/planted GAME/tg/htm/kt001842.htm",
                 "ERROR - Failed to extract GAME/tg/htm/kt001842.htm\n", 9},
        LinkCase{"LinkAtTheTgDirectory", "ln -s AREA/system GAME/tg",
                 Label("Installing Tessaguard DLLs") + kTwelveFailures, 9},
        LinkCase{"LinkAtTheDllDirectory", "mkdir GAME/tg && ln -s AREA/system GAME/tg/dll",
                 "ERROR - Failed to extract GAME/tg/dll/kq002284.dll\n", 9}),
    [](const testing::TestParamInfo<LinkCase>& info) { return info.param.name; });

// The owner of the game directory flips links over every name the install
// writes there (and over any temporary name it sees) while installs run one
// after another: a thousand rounds, and not one write lands outside.
TEST_F(HostileTest, LinksRacedDuringTheInstallNeverRedirectAWrite) {
    const auto before = Outside();
    const std::string script = Expand(
        "mkdir -p GAME/tg/htm GAME/tg/dll; i=0; while [ $i -lt 1000 ]; do i=$((i+1));"
        " for f in GAME/.tgpack.* GAME/tg/.tgpack.* GAME/tg/htm/.tgpack.* GAME/tg/tgsv.dll"
        " GAME/tg/tgclgame.cfg GAME/tg/htm/kt001842.htm GAME/tgsvc.new GAME/tgsvc; do"
        " ln -sfn AREA/secret \"$f\" 2>/dev/null; done;"
        " mv GAME/tg GAME/tg.away 2>/dev/null && ln -sfn AREA/system GAME/tg &&"
        " rm -f GAME/tg && mv GAME/tg.away GAME/tg; true; done",
        Game(), area_);
    Child attacker(AsNobody(script));
    // Install after install for as long as the flips go on.
    int installs = 0;
    while (attacker.running() && installs < 100) {
        ChildResult install = InstallIntoGame();
        ++installs;
        // A flip that meets a client file fails that file's step (9), nothing else.
        const bool done = install.exitCode == 0 || install.exitCode == 9;
        EXPECT_TRUE(done) << install.exitCode << "\n" << install.err << ProgramLog();
        if (!done) break;
    }
    ChildResult attack = attacker.wait(120s);
    EXPECT_EQ(attack.exitCode, 0) << attack.err;
    EXPECT_GE(installs, 2);
    EXPECT_EQ(Outside(), before) << "a file outside the game directory was written";
}

// ---------------------------------------------------------------------------
// FIFOs where files should be: each step fails at once instead of waiting
// for a writer that never comes.

TEST_F(HostileTest, FifosInTheGameDirectoryEndTheirStepsAtOnce) {
    RunAsNobody(
        Expand("mkdir GAME/tg && mkfifo GAME/tg/tgclgame.cfg GAME/tg/tgag.dll"
               " GAME/tgsvc.new GAME/tgsvc",
               Game(), area_));
    const auto start = std::chrono::steady_clock::now();
    ChildResult install = RunChild(Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula",
                                          "--skip-tests", "--install-dlls=" + Game()}),
                                   30s);
    EXPECT_FALSE(install.timedOut) << "the install hung on a FIFO";
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    // The services are installed; the client files are not all written.
    EXPECT_EQ(install.exitCode, 9) << install.err << ProgramLog();
    const std::string text = ProgressText();
    EXPECT_NE(text.find("ERROR - Failed to extract tgag.dll\n"), std::string::npos) << text;
    EXPECT_NE(
        text.find(Label("Enabling Tessaguard Client") + "ERROR - Failed to write tgclgame.cfg\n"),
        std::string::npos)
        << text;
}

// ---------------------------------------------------------------------------
// The uninstaller copy

// A game directory that its player owns gets no uninstaller: the copy that
// the administrator's uninstall runs lies in the system directory.
TEST_F(HostileTest, UninstallerCopyOfAGameDirectoryThatOthersCanChangeIsTheSystems) {
    ChildResult install = InstallIntoGame();
    ASSERT_EQ(install.exitCode, 0) << install.err << ProgramLog();
    const std::string copy = SystemFile("tgsvc");
    EXPECT_EQ(ExpandString(kUninstallKey, "UninstallString"), "\"" + copy + "\" -u");
    EXPECT_EQ(ReadFile(copy), ReadFile(BinPath("tgsvc")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Game() + "/tgsvc")));
    const std::string note = "NOTE:  Other users can change " + Game() +
                             ": the uninstaller is kept in " + machine_.systemDirectory() +
                             " instead.\n";
    EXPECT_EQ(CountOf(ProgressText(), note), 1u) << ProgressText();

    // A directory above the one named counts as well; the administrator's
    // own directory does not.
    const std::string below = Game() + "/sub";
    RunAsNobody("mkdir " + below);
    ASSERT_EQ(chown(below.c_str(), 0, 0), 0);
    ASSERT_EQ(RunTgsvc({"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests",
                        "--uninstaller-path=" + below})
                  .exitCode,
              0);
    EXPECT_EQ(ExpandString(kUninstallKey, "UninstallString"), "\"" + copy + "\" -u");
    ASSERT_EQ(RunTgsvc({"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests",
                        "--uninstaller-path=" + Area("system")})
                  .exitCode,
              0);
    EXPECT_EQ(ExpandString(kUninstallKey, "UninstallString"),
              "\"" + Area("system") + "/tgsvc\" -u");
    EXPECT_EQ(ProgressText().find("NOTE:  Other users"), std::string::npos) << ProgressText();
}

// "-u" run from a game's own copy of the program removes the registered
// copy at the restart and leaves the game's file alone.
TEST_F(HostileTest, UninstallFromAnotherCopyMarksOnlyTheRegisteredCopy) {
    ASSERT_EQ(InstallIntoGame().exitCode, 0) << ProgramLog();
    const std::string registered = SystemFile("tgsvc");
    ASSERT_TRUE(fs::exists(registered));
    fs::create_directory(Area("shipped"));
    const std::string shipped = Area("shipped/tgsvc");
    fs::copy_file(BinPath("tgsvc"), shipped);
    ChildOptions fromGame = Tgsvc({"-u", "--no-display"});
    fromGame.argv[0] = shipped;
    ChildResult uninstall = RunChild(fromGame, 120s);
    ASSERT_EQ(uninstall.exitCode, 0) << uninstall.err << ProgramLog();
    EXPECT_FALSE(KeyExists(kUninstallKey));

    ChildResult reboot = RunTool({"reboot"});
    EXPECT_EQ(reboot.exitCode, 0) << reboot.out << reboot.err;
    EXPECT_TRUE(fs::exists(shipped)) << "the game's own program was deleted at the restart";
    EXPECT_FALSE(fs::exists(registered)) << "the registered copy stayed";
}

// ---------------------------------------------------------------------------
// Datagrams from another user

// Datagrams sent by bash from one socket of its own, which stays open a
// moment after the last (the service looks its owner up when it reads it).
std::string SendScript(USHORT port, const std::string& bytes, bool forever) {
    const std::string open = "exec 3<>/dev/udp/127.0.0.1/" + std::to_string(port) + "; ";
    const std::string send = "printf '" + bytes + "' >&3";
    return open + (forever ? "while :; do " + send + "; done" : send + "; sleep 1");
}

ChildOptions BashAsNobody(const std::string& script) {
    ChildOptions options;
    options.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "bash",
                    "-c",      script};
    return options;
}

TEST_F(HostileTest, StartRequestFromAnotherUserIsLoggedAndDropped) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const USHORT portA = WaitForPort(components::kServiceKeyA);
    ASSERT_NE(portA, 0);
    const std::string image = UserFile("TessSvcB.exe");
    fs::copy_file(BinPath("TessSvcB.exe"), image);
    ChildResult sent = RunChild(BashAsNobody(SendScript(portA, "l" + image, false)), 30s);
    ASSERT_EQ(sent.exitCode, 0) << sent.err;
    EXPECT_TRUE(
        WaitForLog("TessSvcA", "start request from a socket that is not the administrator's"))
        << Log("TessSvcA");
    EXPECT_EQ(State(components::kServiceB), 0u) << "another user's request started TessSvcB";
    // The version stays open to all.
    ChildResult version =
        RunChild(BashAsNobody("exec 3<>/dev/udp/127.0.0.1/" + std::to_string(portA) +
                              "; printf v >&3; timeout 5 head -c 4 <&3"),
                 30s);
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_FALSE(version.out.empty()) << "no version reply to another user";
}

// The installer's whole test run while another user floods TessSvcA with
// start requests: it still passes, in its usual time.
TEST_F(HostileTest, FullTestRunPassesDuringAFloodOfForeignStartRequests) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const USHORT portA = WaitForPort(components::kServiceKeyA);
    ASSERT_NE(portA, 0);
    Child flood(BashAsNobody(SendScript(portA, "l/tmp/TessSvcB.exe", true)));
    // The re-install keeps TessSvcA's port only until it restarts it: the
    // flood follows the new port too.
    const auto start = std::chrono::steady_clock::now();
    Child run(Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula"}));
    std::unique_ptr<Child> second;
    ASSERT_TRUE(WaitFor(
        [&] {
            const USHORT now = static_cast<USHORT>(
                Value(components::kServiceKeyA, components::kPortValue).value_or(0));
            return !run.running() || (now != 0 && now != portA);
        },
        60s));
    const USHORT newPort =
        static_cast<USHORT>(Value(components::kServiceKeyA, components::kPortValue).value_or(0));
    if (newPort != 0 && newPort != portA) {
        second =
            std::make_unique<Child>(BashAsNobody(SendScript(newPort, "l/tmp/TessSvcB.exe", true)));
    }
    ChildResult result = run.wait(120s);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.exitCode, 0) << result.err << ProgramLog();
    EXPECT_NE(ProgressText().find("  Load SUCCESSFUL.\n"), std::string::npos) << ProgressText();
    EXPECT_LT(took, 40s);
    EXPECT_TRUE(WaitForLog("TessSvcA", "not the administrator's")) << Log("TessSvcA");
}

// The test binary itself, run as the other user in one of its helper modes
// (see main).
ChildOptions HelperAsNobody(const std::vector<std::string>& args) {
    ChildOptions options;
    options.argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                    fs::read_symlink("/proc/self/exe").string()};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    return options;
}

// A datagram socket of this process on 127.0.0.1:`port` that asks for
// address reuse; INVALID_SOCKET when the port cannot be had.
SOCKET ReusingSocket(USHORT port) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const BOOL reuse = TRUE;
    setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

void WriteAtomically(const std::string& path, const std::string& text) {
    WriteFile(path + ".new", text);
    fs::rename(path + ".new", path);
}

const char kDropped[] = "start request from a socket that is not the administrator's";

// Another user shares the port of an administrator's socket through address
// reuse (both asked for it; the administrator's socket, the newer, is the
// table's first row). A start request from that port may be hers: it is
// refused, and so is the administrator's own from it, whose reply she
// could receive.
TEST_F(HostileTest, StartRequestsFromASharedPortAreRefused) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const USHORT portA = WaitForPort(components::kServiceKeyA);
    ASSERT_NE(portA, 0);
    const std::string image = UserFile("TessSvcB.exe");
    fs::copy_file(BinPath("TessSvcB.exe"), image);
    Child sender(
        HelperAsNobody({"--send-from-shared-port", Game(), std::to_string(portA), "l" + image}));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Game() + "/port"); }, 30s));
    const USHORT shared = static_cast<USHORT>(std::stoi(ReadFile(Game() + "/port")));
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET mine = ReusingSocket(shared);
    ASSERT_NE(mine, INVALID_SOCKET) << "the port could not be shared";

    WriteAtomically(Game() + "/go", "");
    EXPECT_TRUE(WaitForLog("TessSvcA", kDropped)) << Log("TessSvcA");
    sockaddr_in serviceA{};
    serviceA.sin_family = AF_INET;
    serviceA.sin_port = htons(portA);
    serviceA.sin_addr.s_addr = inet_addr("127.0.0.1");
    const std::string request = "l" + image;
    EXPECT_EQ(sendto(mine, request.data(), static_cast<int>(request.size()), 0,
                     reinterpret_cast<const sockaddr*>(&serviceA), sizeof serviceA),
              static_cast<int>(request.size()));
    EXPECT_TRUE(WaitForLog("TessSvcA", kDropped, 2)) << Log("TessSvcA");
    WriteAtomically(Game() + "/done", "");
    ChildResult sent = sender.wait(30s);
    EXPECT_EQ(sent.exitCode, 0) << sent.err;
    closesocket(mine);
    WSACleanup();
    EXPECT_EQ(State(components::kServiceB), 0u) << "a request from a shared port started TessSvcB";
}

// The administrator's whole test run while another user floods both
// services with start requests from 2,000 sockets of her own, following
// their ports as they change: the run passes. (Its time is measured and
// shown, not asserted.)
TEST_F(HostileTest, FullTestRunPassesDuringAFloodFromTwoThousandPorts) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const std::string targets = Game() + "/ports";
    auto aimFlood = [&] {
        std::string ports;
        for (const char* key : {components::kServiceKeyA, components::kServiceKeyB}) {
            const DWORD port = Value(key, components::kPortValue).value_or(0);
            if (port != 0) ports += std::to_string(port) + "\n";
        }
        WriteAtomically(targets, ports);
    };
    aimFlood();
    Child flood(HelperAsNobody({"--flood", Game(), "2000"}));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(Game() + "/flooding") || !flood.running(); }, 60s));
    ASSERT_TRUE(flood.running()) << flood.wait(1s).err;

    const auto start = std::chrono::steady_clock::now();
    Child run(Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula"}));
    while (run.running() && std::chrono::steady_clock::now() - start < 170s) {
        aimFlood();
        std::this_thread::sleep_for(50ms);
    }
    ChildResult result = run.wait(10s);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("[ measured ] the full test run took %.1f s under the flood\n", took);
    RecordProperty("seconds", std::to_string(took));
    EXPECT_TRUE(flood.running()) << "the flood ended early: " << flood.wait(1s).err;
    flood.kill(SIGKILL);
    EXPECT_EQ(result.exitCode, 0) << result.err << ProgramLog();
    EXPECT_NE(ProgressText().find("  Load SUCCESSFUL.\n"), std::string::npos) << ProgressText();
    EXPECT_TRUE(WaitForLog("TessSvcA", "not the administrator's")) << Log("TessSvcA");
}

// ---------------------------------------------------------------------------
// The machine database

TEST_F(HostileTest, LocksOfAnotherUserNeverHoldTheAdministratorsWrites) {
    ASSERT_EQ(RunTool({"reg", "add", "HKLM\\Software\\Tg", "/v", "V", "/d", "1", "/f"}).exitCode,
              0);
    const std::string config = machine_.systemDirectory() + "/config";
    // The machine root is the administrator's; its tree is readable by all.
    ASSERT_EQ(chmod(machine_.root().c_str(), 0755), 0);
    ChildOptions holder;
    holder.argv = {"setpriv",
                   "--reuid=65534",
                   "--regid=65534",
                   "--clear-groups",
                   fs::read_symlink("/proc/self/exe").string(),
                   "--hold-locks",
                   config};
    Child locks(holder);
    // It prints how many files it locked once it holds everything it can,
    // and holds them until killed.
    ASSERT_TRUE(WaitFor([&] { return !locks.outputSoFar().empty() || !locks.running(); }, 60s));
    ASSERT_TRUE(locks.running());

    for (int round = 0; round < 3; ++round) {
        const auto start = std::chrono::steady_clock::now();
        ChildResult add = RunTool(
            {"reg", "add", "HKLM\\Software\\Tg", "/v", "V", "/d", std::to_string(round), "/f"});
        EXPECT_EQ(add.exitCode, 0) << add.out << add.err;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "round " << round;
    }
    // What the other user may read, he still reads: the latest value.
    ChildResult read =
        RunChild(AsNobody("WINCOMPAT_ROOT=" + machine_.root() + " " + BinPath("wincompat") +
                          " reg query 'HKLM\\Software\\Tg' /v V"),
                 30s);
    EXPECT_EQ(read.exitCode, 0) << read.out << read.err;
    EXPECT_NE(read.out.find("REG_SZ    2"), std::string::npos) << read.out;
    locks.kill(SIGKILL);
}

// ---------------------------------------------------------------------------
// The rest of the trial: bytes in logs, a root that is no text, two runs at
// once, what an interrupted run leaves

std::set<std::string> Entries(const std::string& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

// Datagrams with ESC, CR and NUL bytes, from the administrator (whose
// requests are carried out and logged with their paths) and from another
// user: no such byte reaches any log raw.
TEST_F(HostileTest, ControlBytesOfDatagramsNeverReachALogRaw) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const USHORT portA = WaitForPort(components::kServiceKeyA);
    ASSERT_NE(portA, 0);
    const std::string bytes = "\\033[2J\\rforged\\000tail";
    RunChild(BashAsNobody(SendScript(portA, "l/tmp/" + bytes, false) + "; " +
                          SendScript(portA, "v" + bytes, false)),
             30s);
    ChildOptions asAdministrator;
    asAdministrator.argv = {"bash", "-c",
                            SendScript(portA, "l/tmp/\\033[2J\\rforged", false) + "; " +
                                SendScript(portA, "x" + bytes, false)};
    ASSERT_EQ(RunChild(asAdministrator, 30s).exitCode, 0);
    ASSERT_TRUE(WaitForLog("TessSvcA", "\\x1B[2J\\x0Dforged")) << Log("TessSvcA");
    for (const auto& entry : fs::directory_iterator(SystemFile("LogFiles/Tessaguard"))) {
        const std::string log = ReadFile(entry.path().string());
        for (char raw : {'\x1b', '\r', '\0'}) {
            EXPECT_EQ(log.find(raw), std::string::npos)
                << entry.path() << " holds the raw byte " << static_cast<int>(raw);
        }
    }
}

// A machine root with the byte 0xFF in its name: nothing is written outside
// it (not at the top of the file system, not in the current directory),
// and the run ends with one clear line.
TEST_F(HostileTest, MachineRootThatIsNotTextIsRefused) {
    const std::string root = Area("m\xff");
    const std::string cwd = Area("cwd");
    fs::create_directory(cwd);
    const auto topBefore = Entries("/");
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-i", "--no-display", "--i-accept-the-tg-eula"},
          std::vector<std::string>{"-u", "--no-display"}}) {
        ChildOptions options;
        std::string command = "cd '" + cwd + "' && exec " + BinPath("tgsvc");
        for (const std::string& arg : args) command += " " + arg;
        options.argv = {"sh", "-c", command};
        options.setEnv = {{"WINCOMPAT_ROOT", root}, {"HOME", cwd}};
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        ChildResult run = RunChild(options, 60s);
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_NE(run.err.find("tgsvc: Cannot open a handle to the service control manager: the "
                               "machine's system directory cannot be used (its path is not UTF-8 "
                               "text)"),
                  std::string::npos)
            << run.err;
    }
    EXPECT_EQ(Entries("/"), topBefore) << "a run wrote at the top of the file system";
    EXPECT_TRUE(fs::is_empty(cwd)) << "a run wrote into its current directory";
    EXPECT_FALSE(fs::exists(root + "/Windows/System32/LogFiles")) << "a log was begun";
}

// Two setup runs at once, ten times each way: the second ends at once with
// 12 and its line (or runs after the first), and afterwards the programs
// list and the services agree.
TEST_F(HostileTest, TwoRunsAtOnceLeaveTheMachineConsistent) {
    const std::vector<std::string> install = {"-i", "--no-display", "--i-accept-the-tg-eula",
                                              "--skip-tests"};
    const std::vector<std::string> uninstall = {"-u", "--no-display"};
    int ended = 0;  // runs that found the other one in progress
    for (int round = 0; round < 20; ++round) {
        const bool besideUninstall = round % 2 == 0;
        Child first(Tgsvc(install));
        Child second(Tgsvc(besideUninstall ? uninstall : install));
        const ChildResult a = first.wait(120s);
        const ChildResult b = second.wait(120s);
        for (const ChildResult* r : {&a, &b}) {
            EXPECT_TRUE(r->exitCode == 0 || r->exitCode == 12)
                << "round " << round << ": " << r->exitCode << " " << r->err;
            if (r->exitCode == 12) {
                ++ended;
                EXPECT_NE(r->err.find("tgsvc: another Tessaguard setup run is in progress"),
                          std::string::npos)
                    << r->err;
            }
        }
        EXPECT_EQ(State(components::kServiceA) != 0, KeyExists(kUninstallKey))
            << "round " << round << ": the programs list and the services disagree";
        if (State(components::kServiceA) != 0) {
            EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
        }
        // The log is that of the run that ran last, whole.
        const std::string log = ProgramLog();
        EXPECT_TRUE(log.find("Installation Finished.") != std::string::npos ||
                    log.ends_with("Finished!  "))
            << log;
    }
    EXPECT_GT(ended, 0) << "no two runs ever met";
}

// While another setup run holds the machine's run lock (here this test
// process), a run without a display ends at once with 12 and leaves the
// log alone; a run with windows waits, then runs and says so in its log.
TEST_F(HostileTest, ASecondRunEndsAtOnceWithoutADisplayAndWaitsWithOne) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const std::string logBefore = ProgramLog();
    HANDLE held = CreateMutexA(nullptr, TRUE, "Global\\TessaguardSetupRun");
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "the lock was not free";

    // Its report says why, for a deployment tool that collects reports.
    const std::string report = machine_.root() + "/ended.json";
    ChildOptions windowless = Tgsvc({"-u", "--no-display", "--report=" + report});
    windowless.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    const auto start = std::chrono::steady_clock::now();
    ChildResult ended = RunChild(windowless, 30s);
    EXPECT_EQ(ended.exitCode, 12) << ended.err;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(ended.err,
              "tgsvc: another Tessaguard setup run is in progress on this machine; run this one "
              "again once it has ended\n");
    EXPECT_EQ(ProgramLog(), logBefore) << "the other run's log was touched";
    const std::string written = ReadFile(report);
    for (const char* part :
         {R"("action": "uninstall")", R"("label": "Checking for another setup run",
      "result": "ERROR",
      "kind": "error",
      "details": "another Tessaguard setup run is in progress on this machine)",
          R"("verdict": "failed",
  "exitCode": 12)"}) {
        EXPECT_NE(written.find(part), std::string::npos) << part << "\nin:\n" << written;
    }
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));

    const char* display = getenv("DISPLAY");
    if (!display || !*display) {
        CloseHandle(held);
        GTEST_SKIP() << "the waiting run shows windows: no display here";
    }
    // Its wizard is shown before the wait but drawn only by the wait's own
    // event handling: once it is visible, the run is waiting.
    GuiSession waiting(Tgsvc({"-u", "--no-prompts"}));
    EXPECT_TRUE(waiting.Wizard(60s)) << "the windowed run shows no wizard";
    EXPECT_TRUE(waiting.Running()) << "the windowed run did not wait";
    EXPECT_EQ(ProgramLog(), logBefore) << "the waiting run started its log";
    ASSERT_TRUE(ReleaseMutex(held));
    CloseHandle(held);
    ChildResult waited = waiting.Finish(120s);
    EXPECT_EQ(waited.exitCode, 0) << waited.err << ProgramLog();
    EXPECT_NE(ProgramLog().find("\nNOTE:  Another Tessaguard setup run was in progress; this run "
                                "waited for it to end.\n"),
              std::string::npos)
        << ProgramLog();
    EXPECT_TRUE(ProgramLog().ends_with("Finished!  ")) << ProgramLog();
    EXPECT_EQ(State(components::kServiceA), 0u);
}

// An install killed (SIGKILL) right at the rename of its extracted
// TessSvcA.exe leaves its temporary file; the next install removes it, and
// no temporary file remains anywhere in the machine.
TEST_F(HostileTest, LeftoversOfAKilledInstallAreRemovedByTheNext) {
    ChildOptions killed =
        Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests", "--no-uninstall"});
    killed.argv.insert(killed.argv.begin(),
                       {"strace", "-qq", "-o", "/dev/null", "-e", "trace=renameat,renameat2", "-e",
                        "inject=renameat,renameat2:signal=KILL:when=1"});
    ChildResult first = RunChild(killed, 120s);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(machine_.root())) {
        if (entry.path().filename().string().rfind(".tgpack.", 0) == 0) {
            left.push_back(entry.path().string());
        }
    }
    ASSERT_FALSE(left.empty()) << "the kill came elsewhere: " << first.exitCode << " " << first.err
                               << ProgramLog();

    ChildResult next = Install();
    EXPECT_EQ(next.exitCode, 0) << next.err << ProgramLog();
    for (const auto& entry : fs::recursive_directory_iterator(machine_.root())) {
        EXPECT_NE(entry.path().filename().string().rfind(".tgpack.", 0), 0u)
            << entry.path() << " was left behind";
    }
}

}  // namespace
}  // namespace tgtest

// Helper modes, run as another user.
// Takes every lock it can on every file
// of a directory (flock and a whole-file record lock, exclusive where it
// may write, shared where it may only read) and holds them until killed.
namespace {

int HoldLocks(const char* directory) {
    DIR* entries = opendir(directory);
    int held = 0;
    while (const dirent* entry = entries ? readdir(entries) : nullptr) {
        const std::string path = std::string(directory) + "/" + entry->d_name;
        bool writable = true;
        int fd = open(path.c_str(), O_RDWR | O_NONBLOCK);
        if (fd < 0) {
            writable = false;
            fd = open(path.c_str(), O_RDONLY | O_NONBLOCK);
        }
        if (fd < 0) continue;
        flock(fd, (writable ? LOCK_EX : LOCK_SH) | LOCK_NB);
        struct flock range {};
        range.l_type = writable ? F_WRLCK : F_RDLCK;
        range.l_whence = SEEK_SET;
        if (fcntl(fd, F_SETLK, &range) == 0) ++held;
        // Every byte SQLite locks, one by one as well (its lock bytes lie
        // at 1 GiB in the database and at 120 in the -shm file).
        for (off_t start : {off_t{120}, off_t{0x40000000}}) {
            for (off_t byte = start; byte < start + 512; ++byte) {
                struct flock one {};
                one.l_type = range.l_type;
                one.l_whence = SEEK_SET;
                one.l_start = byte;
                one.l_len = 1;
                fcntl(fd, F_SETLK, &one);
            }
        }
    }
    if (entries) closedir(entries);
    std::printf("%d\n", held);
    std::fflush(stdout);
    for (;;) pause();
}

}  // namespace

bool Exists(const std::string& path) {
    return access(path.c_str(), F_OK) == 0;
}

// Waits up to 60 s for `path` to exist.
bool AwaitFile(const std::string& path) {
    for (int i = 0; i < 600 && !Exists(path); ++i) usleep(100000);
    return Exists(path);
}

SOCKET LoopbackSocket(bool reuse) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const BOOL on = TRUE;
    if (reuse) {
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof on);
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr("127.0.0.1");
    if (bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

sockaddr_in LoopbackPort(USHORT port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    return to;
}

// Helper mode, run as another user: a socket that asks for address reuse,
// its port written to DIR/port; once DIR/go exists, `request` is sent from
// it to `target`, and the socket stays open until DIR/done exists.
int SendFromSharedPort(const std::string& directory, const char* target,
                       const std::string& request) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 2;
    SOCKET s = LoopbackSocket(true);
    sockaddr_in name{};
    int length = sizeof name;
    if (s == INVALID_SOCKET ||
        getsockname(s, reinterpret_cast<sockaddr*>(&name), &length) == SOCKET_ERROR) {
        return 3;
    }
    {
        FILE* port = std::fopen((directory + "/port.new").c_str(), "w");
        if (!port) return 4;
        std::fprintf(port, "%u", ntohs(name.sin_port));
        std::fclose(port);
        std::rename((directory + "/port.new").c_str(), (directory + "/port").c_str());
    }
    if (!AwaitFile(directory + "/go")) return 5;
    const sockaddr_in to = LoopbackPort(static_cast<USHORT>(std::atoi(target)));
    if (sendto(s, request.data(), static_cast<int>(request.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
        return 6;
    }
    return AwaitFile(directory + "/done") ? 0 : 7;
}

// The ports listed in DIR/ports, one a line.
std::vector<sockaddr_in> FloodTargets(const std::string& directory) {
    std::vector<sockaddr_in> targets;
    FILE* list = std::fopen((directory + "/ports").c_str(), "r");
    unsigned port = 0;
    while (list && std::fscanf(list, "%u", &port) == 1) {
        targets.push_back(LoopbackPort(static_cast<USHORT>(port)));
    }
    if (list) std::fclose(list);
    return targets;
}

// Helper mode, run as another user: `count` sockets, each sending start
// requests as fast as it can to every port listed in DIR/ports (read again
// every 100 ms), until killed. DIR/flooding says that the sockets are open.
int Flood(const std::string& directory, int count) {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 2;
    std::vector<SOCKET> sockets;
    for (int i = 0; i < count; ++i) {
        SOCKET s = LoopbackSocket(false);
        ULONG on = 1;
        if (s == INVALID_SOCKET || ioctlsocket(s, FIONBIO, &on) != 0) return 3;
        sockets.push_back(s);
    }
    FILE* ready = std::fopen((directory + "/flooding").c_str(), "w");
    if (!ready) return 4;
    std::fclose(ready);
    const std::string request = "l/tmp/TessSvcB.exe";
    for (;;) {
        const auto aimed = std::chrono::steady_clock::now();
        const std::vector<sockaddr_in> targets = FloodTargets(directory);
        while (std::chrono::steady_clock::now() - aimed < std::chrono::milliseconds(100)) {
            for (SOCKET s : sockets) {
                for (const sockaddr_in& to : targets) {
                    sendto(s, request.data(), static_cast<int>(request.size()), 0,
                           reinterpret_cast<const sockaddr*>(&to), sizeof to);
                }
            }
            if (targets.empty()) usleep(10000);
        }
    }
}

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--hold-locks") == 0) return HoldLocks(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "--send-from-shared-port") == 0) {
        return SendFromSharedPort(argv[2], argv[3], argv[4]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--flood") == 0) {
        return Flood(argv[2], std::atoi(argv[3]));
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
