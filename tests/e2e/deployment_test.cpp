// What release engineers and IT departments run besides the wizard, with the
// real build/bin/tgsvc on scratch machines without a display: --verify and
// --repair on a healthy and a broken installation, the machine-readable
// report against its schema, the deployment values of the uninstall entry
// and the quiet uninstall that a package manager runs, which leaves no
// firewall authorization behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/components.h"
#include "install_fixture.h"
#include "platform/firewall.h"
#include "scratch_machine.h"
#include "tgsvc_run.h"

namespace tgtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the real program through child processes on a scratch machine and judges it by exit code,
// output, log and the state it leaves. Most tests install first, damage something with the system
// tools or by writing files, let --verify name the damage and --repair mend it, and then look
// again. Tgsvc runs the program without a display and Tool runs the system tools against the same
// machine. Exit code 11 means that a check did not hold, and 0 that the machine is healthy or the
// action worked.
const char kUninstallKey[] =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessaguardSvc";
// Needs neither a prompt nor a window. The re-installs that are killed on purpose use the same
// switches, so they take the same path as Install.
const std::vector<std::string> kInstall = {"-i", "--no-display", "--i-accept-the-tg-eula",
                                           "--skip-tests"};

// GoogleTest makes a new fixture object for each test, so machine_ starts fresh and no test sees
// another's damage.
class DeploymentTest : public testing::Test {
  protected:
    // Runs before machine_ is destroyed, while the tool can still reach the machine.
    void TearDown() override { Tool({"shutdown"}); }

    ChildResult Tgsvc(const std::vector<std::string>& args) {
        ChildOptions options = TgsvcOptions(machine_, args);
        // Both the X11 and the Wayland variable go, so the runs cannot lean on a desktop that
        // happens to be there.
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        return RunChild(options, 300s);
    }
    ChildResult Tool(const std::vector<std::string>& args) {
        return RunChild(WincompatToolOptions(machine_, args), 120s);
    }
    void Install() {
        const ChildResult run = Tgsvc(kInstall);
        // A fatal failure leaves only this helper; the calling test records it and runs on.
        ASSERT_EQ(run.exitCode, 0) << run.err << ReadFile(LogPath(machine_));
    }
    std::string ServiceAPid() {
        // Kept in a named variable because the match results point into it; the number is copied
        // out before it goes away. Without a PID in the output the result is empty, so callers
        // that compare PIDs should rule that out first.
        const std::string text = Tool({"sc", "queryex", components::kServiceA}).out;
        std::smatch match;
        return std::regex_search(text, match, std::regex("PID\\s*:\\s*(\\d+)")) ? match[1].str()
                                                                                : "";
    }
    bool Running() {
        return Tool({"sc", "query", components::kServiceA}).out.find("RUNNING") !=
               std::string::npos;
    }
    std::string SystemFile(const char* name) const {
        return machine_.systemDirectory() + "/" + name;
    }
    // Reports go to the machine's root, because a report file inside the system folders is
    // refused.
    std::string Report(const char* name) const { return machine_.root() + "/" + name; }

    ScratchMachine machine_;
};

// The lines of a health run whose checks that did not hold are `problems`
// (by label); every other check says OK.
void ExpectCheckLines(const std::string& out, const std::vector<std::string>& problems) {
    // A name in `problems` that is not spelled as in this list has no effect: the check it was
    // meant for is then expected to say OK.
    const std::vector<std::string> labels = {"TessSvcA service",
                                             "TessSvcA.exe",
                                             "TessSvcB.exe",
                                             "Registered version",
                                             "Firewall authorization of TessSvcA.exe",
                                             "Firewall authorization of TessSvcB.exe",
                                             "Uninstall entry"};
    for (const std::string& label : labels) {
        const bool problem = std::find(problems.begin(), problems.end(), label) != problems.end();
        // The leading line end ties the label to the start of a line; otherwise "TessSvcA.exe"
        // would also match at the end of "Firewall authorization of TessSvcA.exe". A problem is
        // matched only up to its reason, which the callers check where it matters.
        const std::string line = "\n" + label + (problem ? ": PROBLEM: " : ": OK\n");
        EXPECT_NE(("\n" + out).find(line), std::string::npos) << line << "\nin:\n" << out;
    }
}

TEST_F(DeploymentTest, VerifyLooksWithoutChangingAnything) {
    // On a machine without an install all seven checks fail, which also shows that each of them
    // can.
    ChildResult before = Tgsvc({"--verify"});
    EXPECT_EQ(before.exitCode, 11);
    ExpectCheckLines(before.out, {"TessSvcA service", "TessSvcA.exe", "TessSvcB.exe",
                                  "Registered version", "Firewall authorization of TessSvcA.exe",
                                  "Firewall authorization of TessSvcB.exe", "Uninstall entry"});
    EXPECT_FALSE(fs::exists(LogPath(machine_))) << "--verify wrote a log";

    Install();
    const std::string log = ReadFile(LogPath(machine_));
    // The time is compared besides the text, since a rewrite with the same bytes would show only
    // there.
    const auto logTime = fs::last_write_time(LogPath(machine_));
    ChildResult healthy = Tgsvc({"--verify"});
    EXPECT_EQ(healthy.exitCode, 0) << healthy.out << healthy.err;
    ExpectCheckLines(healthy.out, {});
    EXPECT_EQ(ReadFile(LogPath(machine_)), log);
    EXPECT_EQ(fs::last_write_time(LogPath(machine_)), logTime);
}

TEST_F(DeploymentTest, RepairMendsExactlyWhatVerifyFinds) {
    Install();
    // An unchanged PID is the proof that a repair with nothing to do left the service running.
    const std::string pid = ServiceAPid();
    ASSERT_FALSE(pid.empty());
    const std::string log = ReadFile(LogPath(machine_));
    ChildResult nothing = Tgsvc({"--repair"});
    EXPECT_EQ(nothing.exitCode, 0) << nothing.out << nothing.err;
    EXPECT_TRUE(nothing.out.starts_with("Nothing to repair.\n")) << nothing.out;
    EXPECT_EQ(ServiceAPid(), pid) << "a healthy repair restarted TessSvcA";
    EXPECT_EQ(ReadFile(LogPath(machine_)), log);

    // Stopped, altered, unauthorized, unregistered.
    ASSERT_EQ(Tool({"sc", "stop", components::kServiceA}).exitCode, 0);
    // One extra byte is enough to make the file differ from the one that was installed.
    WriteFile(SystemFile("TessSvcB.exe"), ReadFile(SystemFile("TessSvcB.exe")) + "x");
    RemoveFirewallAuthorization(SystemFile("TessSvcA.exe"));
    ASSERT_EQ(Tool({"reg", "delete", kUninstallKey, "/f"}).exitCode, 0);
    ChildResult broken = Tgsvc({"--verify"});
    EXPECT_EQ(broken.exitCode, 11);
    // TessSvcA.exe itself was not touched and is expected to say OK, which is why the repair must
    // not rewrite it either.
    ExpectCheckLines(broken.out, {"TessSvcA service", "TessSvcB.exe",
                                  "Firewall authorization of TessSvcA.exe", "Uninstall entry"});

    ChildResult repair = Tgsvc({"--repair"});
    EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    ExpectCheckLines(repair.out, {});
    // The install's log stays whole; the repair's own follows it after an
    // empty line, from its banner on.
    const std::string repairLog = ReadFile(LogPath(machine_));
    ASSERT_TRUE(repairLog.starts_with(log + "\n\nStarting Tessaguard Service Installer (v0.992)"))
        << repairLog;
    // The search starts behind the install's log, so the install's own banner cannot satisfy it.
    EXPECT_NE(repairLog.find("Tessaguard DLL Install Files Included\nRepairing the installed "
                             "services\n",
                             log.size()),
              std::string::npos)
        << repairLog;
    // Labels are padded to 35 characters: "Rewriting TessSvcB.exe" has 22 and gets 13 spaces.
    // "Authorizing TessSvcA in the firewall" has 36, so its OK follows without a gap.
    for (const char* line :
         {"Rewriting TessSvcB.exe             OK\n", "Starting TessSvcA service          OK\n",
          "Authorizing TessSvcA in the firewallOK\n", "Rewriting the uninstall entry      OK\n"}) {
        EXPECT_NE(repairLog.find(line), std::string::npos) << line << "\nin:\n" << repairLog;
    }
    EXPECT_EQ(repairLog.find("Rewriting TessSvcA.exe"), std::string::npos) << repairLog;

    // A second repair finds nothing, so the first one mended what it reported and caused no new
    // damage.
    ChildResult again = Tgsvc({"--repair"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.starts_with("Nothing to repair.\n")) << again.out;
}

// A re-install killed between the deletion of the running service and the
// new one's creation leaves the program whole under one of its two names;
// --verify says so and --repair finishes or rolls back the re-install and
// makes the service again.
TEST_F(DeploymentTest, RepairMendsAReinstallKilledAfterTheServiceWasDeleted) {
    const std::string program = SystemFile("TessSvcA.exe");
    // `path`, `calls` and `inject` tell strace which file and system calls to watch and at which
    // of them to kill the program. `settled` is the word and details the repair logs, and
    // `previousProgram` says whether the old file survives.
    struct Case {
        const char* where;
        std::string path, calls, inject;
        std::string settled;
        bool previousProgram;
    } const cases[] = {
        // Right at the rename that puts the new program in place (the second
        // inside the system directory, after the uninstaller copy's): the
        // previous one is only under its backup name.
        {"at the new program's rename", machine_.systemDirectory(), "renameat,renameat2",
         "signal=KILL:when=2", "OK (the previous TessSvcA.exe put back)", true},
        // While the new program is checked: both are there.
        {"at the new program's check", program, "openat", "signal=KILL:when=1",
         "OK (the written TessSvcA.exe kept)", false},
    };
    Install();
    for (const Case& c : cases) {
        // Read anew in each round. The old and the new program can hold the same bytes, so only
        // the inode tells which of the two files is in place.
        const ino_t previous = Inode(program);
        ChildOptions killed =
            UnderStrace(TgsvcOptions(machine_, kInstall), c.path, c.calls, c.inject);
        // These options do not pass through the Tgsvc helper, so the display variables have to be
        // removed here as well.
        killed.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        // The result is not looked at, since the run is meant to die; the checks below show how
        // far it came.
        RunChild(killed, 120s);
        ChildResult verify = Tgsvc({"--verify"});
        EXPECT_EQ(verify.exitCode, 11) << c.where;
        EXPECT_NE(verify.out.find("TessSvcA service: PROBLEM: the service is not installed\n"),
                  std::string::npos)
            << c.where << verify.out;
        // The backup's name is the trace of the interrupted re-install. It is reported in both
        // cases, whether or not the new program is already in place.
        EXPECT_NE(verify.out.find("TessSvcA.exe: PROBLEM: an interrupted re-install left " +
                                  program + ".previous\n"),
                  std::string::npos)
            << c.where << verify.out;

        ChildResult repair = Tgsvc({"--repair"});
        EXPECT_EQ(repair.exitCode, 0) << c.where << repair.out << repair.err;
        ExpectCheckLines(repair.out, {});
        const std::string log = ReadFile(LogPath(machine_));
        // The label has 34 characters and one space of padding, so `settled` follows at once. The
        // explicit std::string objects give the list a single element type, which the loop needs.
        for (const std::string& line : {"Settling an interrupted re-install " + c.settled + "\n",
                                        std::string("Creating TessSvcA service          OK\n"),
                                        std::string("Starting TessSvcA service          OK\n")}) {
            EXPECT_NE(log.find(line), std::string::npos) << c.where << line << "\nin:\n" << log;
        }
        // Killed at the rename, the old file must be back with its old inode; killed at the check,
        // the new file stays and the inode differs.
        EXPECT_EQ(Inode(program) == previous, c.previousProgram) << c.where;
        // With the backup gone and the service running, the next round starts from a whole install
        // without calling Install again.
        EXPECT_FALSE(fs::exists(program + ".previous")) << c.where;
        EXPECT_TRUE(Running()) << c.where;
    }
}

// The service's record naming another user's program and an uninstaller
// copy that is not the signed program are both found, and mended without
// ever running her program.
TEST_F(DeploymentTest, RepairSetsBackAForeignServiceProgramAndAnUnsignedUninstaller) {
    Install();
    const std::string hers = machine_.root() + "/hers";
    fs::create_directories(hers);
    // Both scripts below do nothing but create this file, so its absence at the end shows that
    // neither was run.
    const std::string marker = hers + "/ran";
    const std::string script = hers + "/TessSvcA.exe";
    WriteFile(script, "#!/bin/sh\ntouch " + marker + "\n");
    fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                fs::perms::group_exec | fs::perms::others_exec);
    // Giving a file to another user needs root, so this test has to run as root. The directory
    // changes hands too, not just the script.
    ASSERT_EQ(chown(hers.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chown(script.c_str(), 65534, 65534), 0);
    // sc takes "binPath=" and its value as two separate arguments.
    ASSERT_EQ(Tool({"sc", "config", components::kServiceA, "binPath=", script}).exitCode, 0);
    const std::string copy = SystemFile("tgsvc");
    // Written over the installed copy in place: the path in the uninstall entry stays right and
    // only the file behind it is wrong.
    WriteFile(copy, "#!/bin/sh\ntouch " + marker + "\n");

    ChildResult verify = Tgsvc({"--verify"});
    EXPECT_EQ(verify.exitCode, 11);
    // The installed TessSvcA.exe was left alone, so its own check still holds although the service
    // points elsewhere.
    ExpectCheckLines(verify.out, {"TessSvcA service", "Uninstall entry"});
    EXPECT_NE(verify.out.find("TessSvcA service: PROBLEM: it runs " + script + ", not " +
                              SystemFile("TessSvcA.exe") + "\n"),
              std::string::npos)
        << verify.out;
    EXPECT_NE(verify.out.find("Uninstall entry: PROBLEM: the uninstall entry's program " + copy +
                              " is not a file signed by the publisher\n"),
              std::string::npos)
        << verify.out;

    ChildResult repair = Tgsvc({"--repair"});
    EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    ExpectCheckLines(repair.out, {});
    const std::string log = ReadFile(LogPath(machine_));
    for (const char* line :
         {"Correcting TessSvcA service        OK\n", "Starting TessSvcA service          OK\n",
          "Rewriting the uninstall entry      OK\n"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\nin:\n" << log;
    }
    // The copy must again be byte for byte the program that ran the repair, not merely some file
    // that passes a check.
    EXPECT_EQ(ReadFile(copy), ReadFile(BinPath("tgsvc")));
    EXPECT_FALSE(fs::exists(marker)) << "her program ran";
    EXPECT_TRUE(Running());
}

// A program rewritten by --repair whose written file fails the check is not
// started: the service stays stopped and the repair ends with 11.
TEST_F(DeploymentTest, RepairStartsNoServiceFromAFileThatFailedItsCheck) {
    Install();
    const std::string program = SystemFile("TessSvcA.exe");
    // Altered by a new file over it (the running program's own is busy).
    WriteFile(program + ".altered", ReadFile(program) + "x");
    // The rename puts a new file under the name while the service goes on running from the old
    // one.
    fs::rename(program + ".altered", program);
    // A check opens the program twice: the first two openings are the
    // checks' own look, the next two the check of the written file.
    ChildOptions repair =
        UnderStrace(TgsvcOptions(machine_, {"--repair"}), program, "openat", "error=EACCES:when=3");
    repair.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
    ChildResult run = RunChild(repair, 120s);
    // Only the check of the rewritten file is made to fail, and that is enough for the repair not
    // to count as done.
    EXPECT_EQ(run.exitCode, 11) << run.out << run.err;
    const std::string log = ReadFile(LogPath(machine_));
    EXPECT_NE(log.find("Rewriting TessSvcA.exe             ERROR (the written file failed an "
                       "authenticity check)\n"),
              std::string::npos)
        << log;
    // The service was running before the repair, so finding it stopped shows that the repair
    // stopped it and did not start it again.
    EXPECT_FALSE(Running()) << "started from a file that failed its check";
}

TEST_F(DeploymentTest, MisusedSwitchesAreCommandLineErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // `says` is a piece of the expected message. The names of 65 letters and of none lie just
    // outside the allowed 1 to 64, while "Game A" and the accented name have a fitting length but
    // a character that is not allowed.
    const Case cases[] = {
        {{"--verify", "--repair"}, "stand alone"},
        {{"--verify", "-u", "--no-display"}, "stand alone"},
        {{"--repair", "-i", "--no-display", "--i-accept-the-tg-eula"}, "stand alone"},
        {{"--verify", "--report="}, "needs a file"},
        {{"-u", "--no-display", "--report="}, "needs a file"},
        {{"--report=" + Report("r.json"), "--skip-tests"}, "needs -i, -u, --verify or --repair"},
        {{"-i", "--no-display", "--game=Game A"}, "\"Game A\" is not one"},
        {{"-u", "--no-display", "--game=" + std::string(65, 'a')}, "1 to 64 letters"},
        {{"-u", "--no-display", "--game="}, "1 to 64 letters"},
        {{"-u", "--no-display", "--game=Caf\xc3\xa9"}, "is not one"},
        {{"--game=GameA", "--skip-tests"}, "The game command-line option needs -i or -u."},
        {{"-u", "--no-display", "--allow-downgrade"}, "switch needs -i."},
    };
    for (const Case& c : cases) {
        const ChildResult run = Tgsvc(c.args);
        // The message prints the first two arguments, so a case needs at least two.
        EXPECT_EQ(run.exitCode, 2) << c.args[0] << " " << c.args[1];
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // Looked at once, after the whole table: none of the refused lines may have got as far as
    // starting a log.
    EXPECT_FALSE(fs::exists(LogPath(machine_)));
}

TEST_F(DeploymentTest, ReportsFollowTheSchema) {
    // Without --skip-tests, unlike kInstall, because the stages of the tests are looked for in
    // this report further down.
    ASSERT_EQ(Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula",
                     "--report=" + Report("install.json")})
                  .exitCode,
              0);
    // The order matters: the stopped service gives the verify report its one problem and the
    // repair report something to mend, and the uninstall comes last.
    ASSERT_EQ(Tool({"sc", "stop", components::kServiceA}).exitCode, 0);
    EXPECT_EQ(Tgsvc({"--verify", "--report=" + Report("verify.json")}).exitCode, 11);
    EXPECT_EQ(Tgsvc({"--repair", "--report=" + Report("repair.json")}).exitCode, 0);
    EXPECT_EQ(Tgsvc({"-u", "--no-display", "--report=" + Report("uninstall.json")}).exitCode, 0);
    for (const char* name : {"install.json", "verify.json", "repair.json", "uninstall.json"}) {
        // Needs the jsonschema module in the system's Python; its exit code is 0 only when the
        // report fits the schema.
        ChildOptions validate;
        validate.argv = {
            "/usr/bin/python3", "-m",
            "jsonschema",       "-i",
            Report(name),       std::string(TG_SOURCE_DIR) + "/docs/report.schema.json"};
        const ChildResult checked = RunChild(validate, 60s);
        EXPECT_EQ(checked.exitCode, 0)
            << name << ": " << checked.out << checked.err << ReadFile(Report(name));
    }
    // The install's stages as its coloured report showed them, the tests'
    // included.
    const std::string install = ReadFile(Report("install.json"));
    // The raw strings contain line breaks and indentation, so they fix the layout and the order of
    // the keys as well as the values.
    for (const char* stage : {R"("label": "Opening Service Control Manager",
      "result": "OK",
      "kind": "ok")",
                              R"("label": "Searching for TessSvcA",
      "result": "None Found - OK",
      "kind": "ok")",
                              R"("label": "Checking TessSvcA Version",
      "result": "OK",
      "kind": "ok")",
                              R"("verdict": "passed",
  "exitCode": 0)"}) {
        EXPECT_NE(install.find(stage), std::string::npos) << stage << "\nin:\n" << install;
    }
    EXPECT_NE(ReadFile(Report("uninstall.json")).find(R"("action": "uninstall")"),
              std::string::npos);
    const std::string verify = ReadFile(Report("verify.json"));
    EXPECT_NE(verify.find(R"("exitCode": 11)"), std::string::npos) << verify;
    EXPECT_NE(verify.find(R"("details": "it is not running")"), std::string::npos) << verify;
    const std::string repair = ReadFile(Report("repair.json"));
    EXPECT_NE(repair.find(R"("label": "Starting TessSvcA service",
      "result": "OK",
      "kind": "ok")"),
              std::string::npos)
        << repair;
    EXPECT_NE(repair.find(R"("verdict": "passed")"), std::string::npos) << repair;
    // Written whole: nothing but the two reports beside them.
    std::vector<std::string> left;
    // Leftover temporary files are recognised by ".tgpack." in the name and would make the list
    // longer than the expected reports.
    for (const fs::directory_entry& entry : fs::directory_iterator(machine_.root())) {
        if (entry.path().extension() == ".json" ||
            entry.path().filename().string().find(".tgpack.") != std::string::npos) {
            left.push_back(entry.path().filename().string());
        }
    }
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"install.json", "repair.json", "uninstall.json",
                                              "verify.json"}));

    // The fleet summary over real reports, each in the file named after its
    // machine: the repair, given to a first machine, is healthy; the verify
    // report, given to a second, shows which stage failed there.
    const std::string fleet = machine_.root() + "/fleet";
    fs::create_directories(fleet);
    // Replaces the value of the first "name" in the report. `at` points just behind the opening
    // quote: everything before it is kept, then comes the new name, then the rest from the closing
    // quote on. The key must be present, or `at` is meaningless.
    const auto collect = [&fleet](const std::string& report, const std::string& machine) {
        const std::string name = "\"name\": \"";
        const size_t at = report.find(name) + name.size();
        WriteFile(fleet + "/" + machine + ".json",
                  report.substr(0, at) + machine + report.substr(report.find('"', at)));
    };
    collect(repair, "pc-01");
    collect(verify, "pc-02");
    // Has the right extension but no report in it; it must be named as skipped and not counted
    // among the two machines.
    WriteFile(fleet + "/notes.json", "not a report");
    ChildOptions summarize;
    summarize.argv = {std::string(TG_SOURCE_DIR) + "/scripts/summarize-reports", fleet};
    const ChildResult summary = RunChild(summarize, 60s);
    EXPECT_EQ(summary.exitCode, 1) << summary.err;
    EXPECT_TRUE(summary.out.starts_with("2 machines: 1 healthy, 1 with problems\npc-02: verify "))
        << summary.out;
    EXPECT_NE(summary.out.find("with exit code 11 (failed)\n"
                               "    TessSvcA service: PROBLEM - it is not running\n"),
              std::string::npos)
        << summary.out;
    EXPECT_NE(summary.err.find("skipped notes.json"), std::string::npos) << summary.err;
}

TEST_F(DeploymentTest, QuietUninstallFromTheEntryLeavesNoAuthorization) {
    Install();
    const std::string values = Tool({"reg", "query", kUninstallKey}).out;
    const std::string copy = SystemFile("tgsvc");
    // Each entry is name, type and data, four spaces apart, as the tool prints them. Two are made
    // std::string explicitly so that the whole list has one type.
    for (const std::string& expected :
         {"QuietUninstallString    REG_EXPAND_SZ    \"" + copy + "\" -u --no-display",
          "InstallLocation    REG_EXPAND_SZ    " + machine_.systemDirectory(),
          "DisplayIcon    REG_EXPAND_SZ    " + copy + ",0",
          std::string("NoModify    REG_DWORD    0x1"),
          std::string("NoRepair    REG_DWORD    0x1")}) {
        EXPECT_NE(values.find(expected), std::string::npos) << expected << "\nin:\n" << values;
    }
    std::smatch size;
    ASSERT_TRUE(
        std::regex_search(values, size, std::regex("EstimatedSize    REG_DWORD    0x([0-9a-f]+)")))
        << values;
    // The tool prints the number in hexadecimal, hence base 16.
    const auto kib = std::stoul(size[1].str(), nullptr, 16);
    const auto written = fs::file_size(SystemFile("TessSvcA.exe")) +
                         fs::file_size(SystemFile("TessSvcB.exe")) + fs::file_size(copy);
    // The entry counts in KiB, rounded up: 2048 bytes give 2, and 2049 give (2049 + 1023) / 1024 =
    // 3.
    EXPECT_EQ(kib, (written + 1023) / 1024);

    const ChildResult uninstall = Tool({"programs", "uninstall", "TessaguardSvc", "--quiet"});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.out << uninstall.err;
    // Asking for a service that is gone fails, so any code but 0 is the good result here.
    EXPECT_NE(Tool({"sc", "query", components::kServiceA}).exitCode, 0);
    const std::string firewall = Tool({"firewall", "show"}).out;
    EXPECT_EQ(firewall.find("TessSvcA.exe"), std::string::npos) << firewall;
    EXPECT_EQ(firewall.find("TessSvcB.exe"), std::string::npos) << firewall;

    // An entry without a quiet form says so.
    ASSERT_EQ(Tool({"reg", "add",
                    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
                    "Other",
                    "/v", "UninstallString", "/d", "/bin/true", "/f"})
                  .exitCode,
              0);
    // The plain command of this entry, /bin/true, would succeed, so the exit code 1 also shows
    // that the tool does not fall back on it.
    const ChildResult noQuiet = Tool({"programs", "uninstall", "Other", "--quiet"});
    EXPECT_EQ(noQuiet.exitCode, 1);
    EXPECT_NE(noQuiet.err.find("has no QuietUninstallString"), std::string::npos) << noQuiet.err;
}

}  // namespace
}  // namespace tgtest
