// Installing and removing the services as game installers and Windows' list
// of installed programs do it: the real build/bin/tgsvc in a fresh machine,
// and what it leaves there afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

#include "common/components.h"
#include "datagram_client.h"
#include "install_fixture.h"
#include "platform/authenticity.h"
#include "test_mounts.h"
#include "tgsvc_run.h"
#include "wincompat/machine.h"
#include "x11_windows.h"

namespace tgtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char kStoppedReason[] =
    "The install stopped before it completed; its last stage in the log says where.";
const char kUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessaguardSvc";

// The process that `parent` started, once there is one.
pid_t ChildOf(pid_t parent) {
    pid_t child = 0;
    WaitFor(
        [&] {
            const std::string p = std::to_string(parent);
            std::ifstream children("/proc/" + p + "/task/" + p + "/children");
            return static_cast<bool>(children >> child);
        },
        20s);
    return child;
}

class InstallSequenceTest : public InstallTest {
  protected:
    // Runs the registered uninstaller as Windows' list runs it, and presses
    // Finish on its wizard once the uninstall has finished.
    ChildResult UninstallFromProgramsList() {
        ChildOptions options;
        options.argv = {BinPath("wincompat"), "programs", "uninstall", "TessaguardSvc"};
        options.setEnv = Tgsvc({}).setEnv;
        Child tool(options);
        const pid_t tgsvc = ChildOf(tool.pid());
        EXPECT_NE(tgsvc, 0) << "the uninstaller did not start";
        std::optional<Window> wizard;
        WaitFor(
            [&] {
                for (Window window : VisibleDialogs(tgsvc)) {
                    if (IsWizardTitle(WindowTitle(window))) wizard = window;
                }
                return wizard.has_value();
            },
            20s);
        EXPECT_TRUE(wizard) << "no wizard";
        EXPECT_TRUE(WaitFor([&] { return ProgressText().ends_with("Finished!  "); }, 60s))
            << ProgressText();
        if (wizard) {
            EXPECT_EQ(
                WindowTitle(*wizard),
                "Tessaguard Service Setup v0.992 Ashen Meridian - Step 1 of 1 - Un-installing");
            SaveScreenshot(*wizard, "uninstall-finished");
            PressKeys(*wizard, "Return");  // Finish
        }
        return tool.wait(30s);
    }

    // TessSvcA starts TessSvcB from a signed copy, which loads the driver.
    void StartHelperAndDriver(USHORT portA) {
        DatagramClient client;
        const std::string helper = WriteUserImage("TessSvcB.exe", ImageVariant::kSigned, "B.exe");
        ASSERT_TRUE(client.Send(portA, "l" + helper));
        std::optional<Reply> reply = client.Receive(30s);
        ASSERT_TRUE(reply);
        ASSERT_EQ(reply->bytes, "l1") << Log("TessSvcA");
        const USHORT portB = WaitForPort(components::kServiceKeyB);
        const std::string driver = WriteUserImage("TessSvcK.sys", ImageVariant::kSigned, "K.sys");
        ASSERT_TRUE(client.Send(portB, "L" + driver));
        ASSERT_TRUE(WaitFor([&] { return State(components::kServiceK) == SERVICE_RUNNING; }, 30s));
    }
};

TEST_F(InstallSequenceTest, FirstInstallThenUninstallFromTheProgramsList) {
    ChildResult install = Install();
    ASSERT_EQ(install.exitCode, 0) << install.err << ProgramLog();
    EXPECT_EQ(ProgressText(), FirstInstallText(machine_.systemDirectory()));

    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
    const pid_t servicePid = static_cast<pid_t>(ProcessId(components::kServiceA));
    EXPECT_TRUE(Alive(servicePid)) << "no live TessSvcA process";
    EXPECT_NE(WaitForPort(components::kServiceKeyA), 0);
    EXPECT_GE(Value(components::kServiceKeyA, components::kVersionValue).value_or(0), 1028u);
    for (const std::string& program : {ServicePathA(), SystemFile("TessSvcB.exe")}) {
        EXPECT_EQ(VerifyFileSignature(program.c_str()), kFileAuthentic) << program;
        EXPECT_TRUE(FirewallAuthorizes(program)) << program;
    }
    const std::string copy = SystemFile("tgsvc");
    EXPECT_EQ(ExpandString(kUninstallKey, "UninstallString"), "\"" + copy + "\" -u");
    EXPECT_EQ(ExpandString(kUninstallKey, "DisplayName"), "Tessaguard Services");
    EXPECT_EQ(ExpandString(kUninstallKey, "DisplayVersion"), "0.992");
    EXPECT_EQ(ExpandString(kUninstallKey, "Publisher"), "Brightfold, Inc.");
    EXPECT_NE(ExpandString(kUninstallKey, "HelpLink").find("/index.php?page=tgsvcfaq.php"),
              std::string::npos);
    EXPECT_EQ(ExpandString(kUninstallKey, "URLInfoAbout"), ExpandString(kUninstallKey, "HelpLink"));
    EXPECT_EQ(ReadFile(copy), ReadFile(BinPath("tgsvc")));

    // The backup that an interrupted re-install leaves goes with the
    // programs, and the log says nothing more for it.
    fs::copy_file(ServicePathA(), ServicePathA() + ".previous");
    // Another product of the maker keeps a key beside the services' two.
    ASSERT_EQ(RunTool({"reg", "add", "HKLM\\SOFTWARE\\Brightfold\\OtherProduct", "/f"}).exitCode,
              0);
    ChildResult uninstall = UninstallFromProgramsList();
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.out << uninstall.err;
    EXPECT_EQ(ProgressText(), UninstallText());
    for (const char* service :
         {components::kServiceA, components::kServiceB, components::kServiceK}) {
        EXPECT_TRUE(IsGone(service)) << service;
    }
    for (const std::string& file :
         {ServicePathA(), ServicePathA() + ".previous", SystemFile("TessSvcB.exe"),
          SystemFile("drivers/TessSvcK.sys"), SystemFile("LogFiles/Tessaguard/TessSvcA.log"),
          SystemFile("LogFiles/Tessaguard/TessSvcB.log")}) {
        EXPECT_FALSE(fs::exists(file)) << file;
    }
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_FALSE(KeyExists(components::kServiceKeyA));
    EXPECT_FALSE(KeyExists(components::kServiceKeyB));
    // The two firewall authorizations that the install added go too.
    EXPECT_FALSE(FirewallAuthorizes(ServicePathA()));
    EXPECT_FALSE(FirewallAuthorizes(SystemFile("TessSvcB.exe")));
    // What stays: the program's log, the maker's key while another product
    // keeps its own in it (an empty one goes) and, until the restart, the
    // copy.
    EXPECT_TRUE(KeyExists("SOFTWARE\\Brightfold\\OtherProduct"));
    EXPECT_TRUE(fs::exists(tgtest::LogPath(machine_)));
    EXPECT_TRUE(fs::exists(copy));
    EXPECT_FALSE(Alive(servicePid)) << "the service process still runs";

    ChildResult reboot = RunTool({"reboot"});
    EXPECT_EQ(reboot.exitCode, 0) << reboot.out << reboot.err;
    EXPECT_FALSE(fs::exists(copy)) << "the copy was not deleted at the restart";
}

TEST_F(InstallSequenceTest, ReinstallStopsAndDeletesAllThreeRunningServices) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const DWORD firstPid = ProcessId(components::kServiceA);
    StartHelperAndDriver(WaitForPort(components::kServiceKeyA));
    const pid_t helperPid = static_cast<pid_t>(ProcessId(components::kServiceB));
    ASSERT_GT(helperPid, 0);

    ChildResult again = Install();
    ASSERT_EQ(again.exitCode, 0) << again.err << ProgramLog();
    EXPECT_NE(ProgressText().find(Label("Searching for TessSvcA") + "Found - OK\n"),
              std::string::npos)
        << ProgressText();
    EXPECT_TRUE(IsGone(components::kServiceB));
    EXPECT_TRUE(IsGone(components::kServiceK));
    EXPECT_FALSE(Alive(helperPid)) << "TessSvcB still runs";
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_NE(ProcessId(components::kServiceA), firstPid);
    EXPECT_EQ(VerifyFileSignature(ServicePathA().c_str()), kFileAuthentic);
}

TEST_F(InstallSequenceTest, ReinstallFromTheUninstallerCopyLeavesTheCopyWhole) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    const std::string copy = SystemFile("tgsvc");
    ChildOptions fromCopy = Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests"});
    fromCopy.argv[0] = copy;
    ChildResult again = RunChild(fromCopy, 120s);
    EXPECT_EQ(again.exitCode, 0) << again.err << ProgramLog();
    EXPECT_EQ(ReadFile(copy), ReadFile(BinPath("tgsvc")));
    EXPECT_EQ(ExpandString(kUninstallKey, "UninstallString"), "\"" + copy + "\" -u");
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(InstallSequenceTest, TheLibrarysOwnFailureReachesTheLogOnALineOfItsOwn) {
    // The uninstaller copy cannot be made in a missing directory: the
    // library says why, no Uninstall key names the missing copy, and the
    // install goes on to its end, which says what is missing.
    const std::string missing = machine_.root() + "/missing";
    ChildResult install = Install({"--uninstaller-path=" + missing});
    const std::string reason =
        "The services were installed, but the uninstaller copy could not be "
        "made in \"" +
        missing + "\", so the program is not registered for removal.";
    EXPECT_EQ(install.exitCode, 9) << install.err;
    EXPECT_EQ(install.err, "tgsvc: " + reason + "\n");
    EXPECT_TRUE(
        ProgramLog().ends_with("Please click \"Next\" to test the Tessaguard services.\n"
                               "  **ERROR:  " +
                               reason + "\n"))
        << ProgramLog();
    EXPECT_FALSE(KeyExists(kUninstallKey));
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
    const std::string text = ProgressText();
    const std::string before = Label("Checking Administrator privileges") + "OK\n  (";
    const size_t line = text.find(before);
    ASSERT_NE(line, std::string::npos) << text;
    const std::string message = text.substr(
        line + before.size(), text.find('\n', line + before.size()) - line - before.size());
    EXPECT_NE(message.find(missing), std::string::npos) << message;
    EXPECT_NE(text.find("\n" + Label("Opening Service Control Manager") + "OK\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Please click \"Next\" to test the Tessaguard services."),
              std::string::npos)
        << text;
    EXPECT_FALSE(fs::exists(missing));
}

// Game client files that cannot be written: the services run, and the end
// says that the install is not whole (exit code 9).
TEST_F(InstallSequenceTest, GameDirectoryThatIsMissingEndsWithNine) {
    const std::string game = machine_.root() + "/no-game";
    ChildResult install = Install({"--install-dlls=" + game, "--no-uninstall"});
    const std::string reason =
        "The services were installed, but the game client files were not "
        "all written to \"" +
        game + "\".";
    EXPECT_EQ(install.exitCode, 9) << install.err << ProgramLog();
    EXPECT_EQ(install.err, "tgsvc: " + reason + "\n");
    EXPECT_TRUE(ProgramLog().ends_with("  **ERROR:  " + reason + "\n")) << ProgramLog();
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(InstallSequenceTest, FailedExtractionLeavesItsLabelWithoutAWordAndStops) {
    // A directory where the program should go cannot be replaced by a file.
    fs::create_directories(ServicePathA());
    ChildResult install = Install();
    EXPECT_EQ(install.exitCode, 7) << "a stopped run without a display";
    // The box that no-display suppressed is in the log, on a line of its own.
    EXPECT_TRUE(ProgressText().ends_with(Label("Extracting TessSvcA service") + "\n" +
                                         "  ERROR:  Unpacking the Tessaguard service failed.\n" +
                                         "  **ERROR:  " + kStoppedReason + "\n"))
        << ProgressText();
    EXPECT_EQ(install.err, std::string("tgsvc: ") + kStoppedReason + "\n");
    EXPECT_TRUE(IsGone(components::kServiceA));
}

TEST_F(InstallSequenceTest, ProgramThatFailsItsAuthenticityCheckIsDeletedAndTheRunStops) {
    // The check refuses paths longer than 259 characters: a machine whose
    // system directory lies that deep cannot verify what it writes there.
    const std::string deep =
        machine_.root() + "/" + std::string(200, 'r') + "/" + std::string(40, 's');
    ChildOptions options = Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests"});
    options.setEnv["WINCOMPAT_ROOT"] = deep;
    ChildResult install = RunChild(options, 120s);
    const std::string system = deep + "/Windows/System32";
    const std::string log = ReadFile(system + "/LogFiles/Tessaguard/tgsvc.log");
    // It fails every time, so the run ends with the code that tells a
    // deployment tool not to retry (a check that failed once only, as a
    // file held open fails, ends with 7: see the re-install test below).
    const std::string reason =
        "The install stopped: the TessSvcA.exe that this setup program carries failed its "
        "authenticity check twice; running this copy again will not help (replace it with the "
        "publisher's own).";
    EXPECT_EQ(install.exitCode, 13) << "a program that is not authentic" << log;
    EXPECT_EQ(install.err, "tgsvc: " + reason + "\n");
    EXPECT_TRUE(log.ends_with(Label("Extracting TessSvcA service") + "OK\n" +
                              Label("Verifying service authenticity") + "ERROR\n" +
                              "  **ERROR: The extract file failed an authenticity check.\n" +
                              "  **ERROR:  " + reason + "\n"))
        << log;
    EXPECT_FALSE(fs::exists(system + "/TessSvcA.exe")) << "the refused program stays";
}

TEST_F(InstallSequenceTest, DriverThatDoesNotStopHasALineOfItsOwn) {
    // A driver record whose "driver" ignores the stop: it has no process name
    // to be killed by.
    SC_HANDLE driver = CreateStub(components::kServiceK, "serve --ignore-stop");
    ASSERT_TRUE(Start(driver));
    Close(driver);
    ChildResult uninstall = RunTgsvc({"-u", "--no-display"});
    EXPECT_EQ(uninstall.exitCode, 0) << ProgramLog();
    EXPECT_NE(ProgressText().find(Label("Searching for TessSvcA") + "Not Found - OK\n" +
                                  "ERROR (Could not stop TessSvcK.sys)\n" +
                                  Label("Removing Service/Driver files") + "OK\n"),
              std::string::npos)
        << ProgressText();
    // Nothing was installed: the TessSvcA key is missing.
    EXPECT_NE(ProgressText().find(Label("Removing registry entries") + "ERROR\n"),
              std::string::npos);
}

TEST_F(InstallSequenceTest, ServiceThatIgnoresItsStopIsKilled) {
    // A prior TessSvcA whose process will not stop: the stub under the
    // service's own program name.
    fs::copy_file(BinPath("service_stub"), ServicePathA());
    SC_HANDLE stubborn =
        Create(components::kServiceA, "\"" + ServicePathA() + "\" serve --ignore-stop");
    ASSERT_TRUE(Start(stubborn));
    const pid_t stubPid = static_cast<pid_t>(ProcessId(components::kServiceA));
    Close(stubborn);

    ChildResult install = Install();
    ASSERT_EQ(install.exitCode, 0) << install.err << ProgramLog();
    EXPECT_NE(ProgressText().find(Label("Searching for TessSvcA") + "Found - OK\n"),
              std::string::npos)
        << ProgressText();
    EXPECT_TRUE(WaitFor([&] { return !Alive(stubPid); }, 5s)) << "not killed";
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(InstallSequenceTest, HeldServiceCannotBeCreatedAgain) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    // An open handle keeps the deleted service's record: creation fails,
    // and so does putting the previous record back while it is held.
    SC_HANDLE held = Open(components::kServiceA);
    ASSERT_NE(held, nullptr);
    ChildResult failed = Install();
    EXPECT_EQ(failed.exitCode, 5) << ProgramLog();
    const std::string reason =
        "Failed to create Tessaguard service: The service has been marked for deletion. "
        "(error 1072)";
    EXPECT_TRUE(ProgressText().ends_with(
        Label("Installing Tessaguard service") + "ERROR\n" + "  **ERROR:  " + reason + "\n" +
        Label("Restoring previous installation") +
        "ERROR (the service could not be created again: error 1072)\n"))
        << ProgressText();
    EXPECT_EQ(failed.err, "tgsvc: " + reason + "\n");

    // Silenced: no word, and the run goes on with the old record.
    ChildResult silenced = Install({"--no-errors-tga"});
    EXPECT_NE(silenced.exitCode, 5) << ProgramLog();
    EXPECT_NE(ProgressText().find(Label("Installing Tessaguard service") +
                                  "serviceInstallFile does exist\n"),
              std::string::npos)
        << ProgressText();
}

// A handle held only until creation has failed: the record goes with it,
// and the re-install puts the previous one back and starts it.
TEST_F(InstallSequenceTest, RecordReleasedAfterAFailedCreationIsPutBack) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    SC_HANDLE held = Open(components::kServiceA);
    ASSERT_NE(held, nullptr);
    Child run(Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests"}));
    EXPECT_TRUE(WaitFor(
        [&] {
            return ProgressText().find(Label("Installing Tessaguard service") + "ERROR\n") !=
                   std::string::npos;
        },
        60s))
        << ProgramLog();
    Close(held);
    EXPECT_EQ(run.wait(60s).exitCode, 5) << ProgramLog();
    EXPECT_NE(ProgressText().find(Label("Restoring previous installation") + "OK\n"),
              std::string::npos)
        << ProgressText();
    EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
}

TEST_F(InstallSequenceTest, UnavailableFirewallSkipsTheRestOfItsStage) {
    ASSERT_EQ(RunTool({"firewall", "unavailable"}).exitCode, 0);
    ChildResult install = Install();
    ASSERT_EQ(install.exitCode, 0) << install.err;
    EXPECT_NE(ProgressText().find(Label("Adding firewall rule for TessSvcA") +
                                  "Installation Finished.\n"),
              std::string::npos)
        << ProgressText();
    EXPECT_FALSE(fs::exists(SystemFile("TessSvcB.exe")));
}

TEST_F(InstallSequenceTest, AKilledInstallIsMendedByTheNextOne) {
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    // Killed after the prior services were deleted, while the extraction
    // is on, and after the creation.
    for (const std::string& mark :
         {Label("Searching for TessSvcA") + "Found - OK\n", Label("Extracting TessSvcA service"),
          Label("Installing Tessaguard service") + "OK\n"}) {
        Child run(Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests"}));
        ASSERT_TRUE(WaitFor([&] { return ProgressText().find(mark) != std::string::npos; }, 60s))
            << mark << ProgramLog();
        run.kill(SIGKILL);
        run.wait(10s);
        ChildResult mended = Install();
        EXPECT_EQ(mended.exitCode, 0) << mark << ProgramLog();
        EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING)) << mark;
        EXPECT_EQ(VerifyFileSignature(ServicePathA().c_str()), kFileAuthentic) << mark;
    }
}

// A re-install that fails after it removed the running service puts the
// previous installation back before it ends as it ends without that: the
// same program file, the record as the administrator had configured it, the
// service running.
TEST_F(InstallSequenceTest, ReinstallThatFailsAfterTheStopPutsThePreviousInstallationBack) {
    const std::string program = ServicePathA();
    struct Case {
        const char* what;
        std::string path, calls, inject;
        std::string failedStage;
    } const cases[] = {
        // The renames inside the system directory: the uninstaller copy's,
        // then the new program's, which a full disk fails.
        {"rename", machine_.systemDirectory(), "renameat,renameat2", "error=ENOSPC:when=2",
         Label("Extracting TessSvcA service") +
             "\n  ERROR:  Unpacking the Tessaguard service failed.\n"},
        {"authenticity", program, "openat", "error=EACCES:when=1",
         Label("Verifying service authenticity") +
             "ERROR\n  **ERROR: The extract file failed an authenticity check.\n"},
        {"start", "", "clone,clone3,fork,vfork", "error=EAGAIN:when=1",
         Label("Starting Tessaguard service") + "ERROR\n"},
    };
    ASSERT_EQ(Install().exitCode, 0) << ProgramLog();
    for (const Case& c : cases) {
        ASSERT_EQ(RunTool({"sc", "config", components::kServiceA, "error=", "severe"}).exitCode, 0);
        const ino_t previous = Inode(program);
        ChildResult run = RunChild(
            UnderStrace(Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests"}),
                        c.path, c.calls, c.inject),
            120s);
        const std::string text = ProgressText();
        EXPECT_EQ(run.exitCode, 7) << c.what << run.err << text;
        const size_t failed = text.find(c.failedStage);
        EXPECT_NE(failed, std::string::npos) << c.what << text;
        EXPECT_TRUE(text.ends_with(Label("Restoring previous installation") + "OK\n" +
                                   "  **ERROR:  " + kStoppedReason + "\n"))
            << c.what << text;
        EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING)) << c.what;
        EXPECT_EQ(Inode(program), previous) << c.what << ": not the previous program";
        EXPECT_FALSE(fs::exists(program + ".previous")) << c.what;
        SC_HANDLE service = Open(components::kServiceA);
        alignas(QUERY_SERVICE_CONFIGA) BYTE buffer[4096];
        auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer);
        DWORD needed = 0;
        ASSERT_TRUE(QueryServiceConfigA(service, config, sizeof buffer, &needed));
        EXPECT_EQ(config->dwErrorControl, static_cast<DWORD>(SERVICE_ERROR_SEVERE)) << c.what;
        EXPECT_EQ(std::string(config->lpBinaryPathName), program) << c.what;
        Close(service);
        EXPECT_EQ(RunTgsvc({"--verify"}).exitCode, 0) << c.what;
    }
}

// A first install that fails has nothing to put back and says nothing of it.
TEST_F(InstallSequenceTest, FailedFirstInstallHasNothingToRestore) {
    ChildResult run = RunChild(
        UnderStrace(Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests"}),
                    ServicePathA(), "openat", "error=EACCES:when=1"),
        120s);
    EXPECT_EQ(run.exitCode, 7) << run.err;
    EXPECT_TRUE(ProgressText().ends_with(
        Label("Verifying service authenticity") +
        "ERROR\n  **ERROR: The extract file failed an authenticity check.\n  **ERROR:  " +
        kStoppedReason + "\n"))
        << ProgressText();
    EXPECT_TRUE(IsGone(components::kServiceA));
    EXPECT_FALSE(fs::exists(ServicePathA()));
}

}  // namespace
}  // namespace tgtest

namespace tgtest {
namespace {

// Faults under a running installation, each undone after the run: the
// uninstall and the re-install must not take a look that failed for
// "nothing there", nor start removing what they cannot put back.
class FaultedMachineTest : public InstallSequenceTest {
  protected:
    // Installs, runs `args` with `fault` in place, undoes it, and checks that
    // the run did not end with 0 and that the installation is as it was:
    // every file there, TessSvcA registered and running in the same process.
    ChildResult RunWithFault(const std::function<std::function<void()>()>& fault,
                             const std::vector<std::string>& args) {
        EXPECT_EQ(Install().exitCode, 0) << ProgramLog();
        const DWORD pid = ProcessId(components::kServiceA);
        const std::vector<std::string> files = {ServicePathA(), SystemFile("TessSvcB.exe"),
                                                SystemFile("tgsvc")};
        ChildResult run;
        {
            const std::function<void()> undo = fault();
            if (!undo) return run;
            run = RunTgsvc(args);
            undo();
        }
        EXPECT_NE(run.exitCode, 0) << run.err << ProgramLog();
        for (const std::string& file : files) EXPECT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(State(components::kServiceA), static_cast<DWORD>(SERVICE_RUNNING));
        EXPECT_EQ(ProcessId(components::kServiceA), pid);
        EXPECT_TRUE(Alive(static_cast<pid_t>(pid)));
        EXPECT_TRUE(KeyExists(kUninstallKey));
        return run;
    }

    std::string Config() const { return machine_.systemDirectory() + "/config"; }
    std::unique_ptr<TestMount> mount_;
};

// Overwrites the first `count` bytes of `path` with `bytes`.
void Overwrite(const std::string& path, const std::string& bytes) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(FaultedMachineTest, UninstallOnADamagedDatabaseRemovesNothing) {
    const std::string database = Config() + "/machine.db";
    ChildResult run = RunWithFault(
        [&]() -> std::function<void()> {
            // The headers of the database and of its write-ahead log
            // overwritten, and its shared index gone, so that the next
            // opener reads the damage; all put back afterwards.
            const std::string db = ReadFile(database).substr(0, 100);
            const std::string wal = ReadFile(database + "-wal").substr(0, 32);
            Overwrite(database, std::string(db.size(), 'x'));
            Overwrite(database + "-wal", std::string(wal.size(), 'x'));
            fs::remove(database + "-shm");
            return [=] {
                Overwrite(database, db);
                Overwrite(database + "-wal", wal);
                fs::remove(database + "-shm");
                wincompat::ResetMachine();
            };
        },
        {"-u", "--no-display"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_NE(run.err.find("damaged or unreadable"), std::string::npos) << run.err;
}

TEST_F(FaultedMachineTest, UninstallOnAReadOnlyDatabaseRemovesNothing) {
    std::string why;
    ChildResult run = RunWithFault(
        [&]() -> std::function<void()> {
            mount_ = TestMount::ReadOnly(Config(), &why);
            if (!mount_) return nullptr;
            return [&] { mount_.reset(); };
        },
        {"-u", "--no-display"});
    if (!why.empty()) GTEST_SKIP() << why;
    // The administrator's opening of the machine database makes its files
    // the administrator's alone (their modes are set on every open), so a
    // database that cannot be written stops the run before any service is
    // looked at.
    const std::string text = ProgressText();
    EXPECT_EQ(run.exitCode, 3) << run.err << text;
    EXPECT_EQ(run.err,
              "tgsvc: Cannot open a handle to the service control manager: make sure you are "
              "the administrator for this computer: The media is write protected. (error 19)\n");
    EXPECT_EQ(text.find("Searching for TessSvcA"), std::string::npos) << text;
    EXPECT_EQ(text.find("Removing"), std::string::npos) << text;
}

TEST_F(FaultedMachineTest, ReinstallIntoAReadOnlySystemDirectoryStopsBeforeRemoving) {
    std::string why;
    const std::string system = machine_.systemDirectory();
    ChildResult run = RunWithFault(
        [&]() -> std::function<void()> {
            // The database and the logs stay writable: only the directory
            // that the programs go to is not.
            mount_ = TestMount::ReadOnly(system, &why, {Config(), system + "/LogFiles"});
            if (!mount_) return nullptr;
            return [&] { mount_.reset(); };
        },
        {"-i", "--no-display", "--i-accept-the-tg-eula", "--skip-tests"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string text = ProgressText();
    EXPECT_EQ(run.exitCode, 7) << run.err << text;
    EXPECT_TRUE(text.ends_with(
        Label("Searching for TessSvcA") +
        "ERROR (Could not write to the system directory: error 19)\n"
        "  **ERROR:  Could not write to the system directory; the installed services were left "
        "as they are: The media is write protected. (error 19)\n"
        "  **ERROR:  The install stopped before it completed; its last stage in the log says "
        "where.\n"))
        << text;
    // The registration's copy could not be made: no partial file.
    EXPECT_FALSE(fs::exists(SystemFile("tgsvc.new")));
}

}  // namespace
}  // namespace tgtest
