// What release engineers and IT departments run besides the wizard, with the
// real build/bin/tgsvc on scratch machines without a display: --verify and
// --repair on a healthy and a broken installation, the machine-readable
// report against its schema, the deployment values of the uninstall entry
// and the quiet uninstall that a package manager runs, which leaves no
// firewall authorization behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "common/components.h"
#include "platform/firewall.h"
#include "scratch_machine.h"
#include "tgsvc_run.h"

namespace tgtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char kUninstallKey[] =
    "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TessaguardSvc";
const std::vector<std::string> kInstall = {"-i", "--no-display", "--i-accept-the-tg-eula",
                                           "--skip-tests"};

class DeploymentTest : public testing::Test {
  protected:
    void TearDown() override { Tool({"shutdown"}); }

    ChildResult Tgsvc(const std::vector<std::string>& args) {
        ChildOptions options = TgsvcOptions(machine_, args);
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        return RunChild(options, 300s);
    }
    ChildResult Tool(const std::vector<std::string>& args) {
        ChildOptions options;
        options.argv = {BinPath("wincompat")};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.setEnv = {{"WINCOMPAT_ROOT", machine_.root()}};
        return RunChild(options, 120s);
    }
    void Install() {
        const ChildResult run = Tgsvc(kInstall);
        ASSERT_EQ(run.exitCode, 0) << run.err << ReadFile(LogPath(machine_));
    }
    std::string ServiceAPid() {
        const std::string text = Tool({"sc", "queryex", components::kServiceA}).out;
        std::smatch match;
        return std::regex_search(text, match, std::regex("PID\\s*:\\s*(\\d+)")) ? match[1].str()
                                                                                : "";
    }
    std::string SystemFile(const char* name) const {
        return machine_.systemDirectory() + "/" + name;
    }
    std::string Report(const char* name) const { return machine_.root() + "/" + name; }

    ScratchMachine machine_;
};

// The lines of a health run whose checks that did not hold are `problems`
// (by label); every other check says OK.
void ExpectCheckLines(const std::string& out, const std::vector<std::string>& problems) {
    const std::vector<std::string> labels = {"TessSvcA service",
                                             "TessSvcA.exe",
                                             "TessSvcB.exe",
                                             "Registered version",
                                             "Firewall authorization of TessSvcA.exe",
                                             "Firewall authorization of TessSvcB.exe",
                                             "Uninstall entry"};
    for (const std::string& label : labels) {
        const bool problem = std::find(problems.begin(), problems.end(), label) != problems.end();
        const std::string line = "\n" + label + (problem ? ": PROBLEM: " : ": OK\n");
        EXPECT_NE(("\n" + out).find(line), std::string::npos) << line << "\nin:\n" << out;
    }
}

void RemoveAuthorization(const std::string& path) {
    INetFwProfile* profile = nullptr;
    ASSERT_TRUE(SUCCEEDED(WindowsFirewallGetProfile(&profile)) && profile);
    std::u16string wide(path.begin(), path.end());
    EXPECT_TRUE(
        SUCCEEDED(WindowsFirewallRemoveApp(profile, reinterpret_cast<const WCHAR*>(wide.c_str()))));
    profile->Release();
}

TEST_F(DeploymentTest, VerifyLooksWithoutChangingAnything) {
    ChildResult before = Tgsvc({"--verify"});
    EXPECT_EQ(before.exitCode, 11);
    ExpectCheckLines(before.out, {"TessSvcA service", "TessSvcA.exe", "TessSvcB.exe",
                                  "Registered version", "Firewall authorization of TessSvcA.exe",
                                  "Firewall authorization of TessSvcB.exe", "Uninstall entry"});
    EXPECT_FALSE(fs::exists(LogPath(machine_))) << "--verify wrote a log";

    Install();
    const std::string log = ReadFile(LogPath(machine_));
    const auto logTime = fs::last_write_time(LogPath(machine_));
    ChildResult healthy = Tgsvc({"--verify"});
    EXPECT_EQ(healthy.exitCode, 0) << healthy.out << healthy.err;
    ExpectCheckLines(healthy.out, {});
    EXPECT_EQ(ReadFile(LogPath(machine_)), log);
    EXPECT_EQ(fs::last_write_time(LogPath(machine_)), logTime);
}

TEST_F(DeploymentTest, RepairMendsExactlyWhatVerifyFinds) {
    Install();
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
    WriteFile(SystemFile("TessSvcB.exe"), ReadFile(SystemFile("TessSvcB.exe")) + "x");
    RemoveAuthorization(SystemFile("TessSvcA.exe"));
    ASSERT_EQ(Tool({"reg", "delete", kUninstallKey, "/f"}).exitCode, 0);
    ChildResult broken = Tgsvc({"--verify"});
    EXPECT_EQ(broken.exitCode, 11);
    ExpectCheckLines(broken.out, {"TessSvcA service", "TessSvcB.exe",
                                  "Firewall authorization of TessSvcA.exe", "Uninstall entry"});

    ChildResult repair = Tgsvc({"--repair"});
    EXPECT_EQ(repair.exitCode, 0) << repair.out << repair.err;
    ExpectCheckLines(repair.out, {});
    const std::string repairLog = ReadFile(LogPath(machine_));
    for (const char* line :
         {"Rewriting TessSvcB.exe             OK\n", "Starting TessSvcA service          OK\n",
          "Authorizing TessSvcA in the firewallOK\n", "Rewriting the uninstall entry      OK\n"}) {
        EXPECT_NE(repairLog.find(line), std::string::npos) << line << "\nin:\n" << repairLog;
    }
    EXPECT_EQ(repairLog.find("Rewriting TessSvcA.exe"), std::string::npos) << repairLog;

    ChildResult again = Tgsvc({"--repair"});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.starts_with("Nothing to repair.\n")) << again.out;
}

TEST_F(DeploymentTest, MisusedSwitchesAreCommandLineErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const Case cases[] = {
        {{"--verify", "--repair"}, "stand alone"},
        {{"--verify", "-u", "--no-display"}, "stand alone"},
        {{"--repair", "-i", "--no-display", "--i-accept-the-tg-eula"}, "stand alone"},
        {{"--verify", "--report="}, "needs a file"},
        {{"-u", "--no-display", "--report="}, "needs a file"},
        {{"--report=" + Report("r.json"), "--skip-tests"}, "needs -i, -u, --verify or --repair"},
    };
    for (const Case& c : cases) {
        const ChildResult run = Tgsvc(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args[0] << " " << c.args[1];
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    EXPECT_FALSE(fs::exists(LogPath(machine_)));
}

TEST_F(DeploymentTest, ReportsFollowTheSchema) {
    ASSERT_EQ(Tgsvc({"-i", "--no-display", "--i-accept-the-tg-eula",
                     "--report=" + Report("install.json")})
                  .exitCode,
              0);
    ASSERT_EQ(Tool({"sc", "stop", components::kServiceA}).exitCode, 0);
    EXPECT_EQ(Tgsvc({"--verify", "--report=" + Report("verify.json")}).exitCode, 11);
    EXPECT_EQ(Tgsvc({"--repair", "--report=" + Report("repair.json")}).exitCode, 0);
    EXPECT_EQ(Tgsvc({"-u", "--no-display", "--report=" + Report("uninstall.json")}).exitCode, 0);
    for (const char* name : {"install.json", "verify.json", "repair.json", "uninstall.json"}) {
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
    for (const fs::directory_entry& entry : fs::directory_iterator(machine_.root())) {
        if (entry.path().extension() == ".json" ||
            entry.path().filename().string().find(".tgpack.") != std::string::npos) {
            left.push_back(entry.path().filename().string());
        }
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"install.json", "repair.json", "uninstall.json",
                                              "verify.json"}));

    // The fleet summary over real reports, each in the file named after its
    // machine: the repair, given to a first machine, is healthy; the verify
    // report, given to a second, shows which stage failed there.
    const std::string fleet = machine_.root() + "/fleet";
    fs::create_directories(fleet);
    const auto collect = [&fleet](const std::string& report, const std::string& machine) {
        const std::string name = "\"name\": \"";
        const size_t at = report.find(name) + name.size();
        WriteFile(fleet + "/" + machine + ".json",
                  report.substr(0, at) + machine + report.substr(report.find('"', at)));
    };
    collect(repair, "pc-01");
    collect(verify, "pc-02");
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
    const auto kib = std::stoul(size[1].str(), nullptr, 16);
    const auto written = fs::file_size(SystemFile("TessSvcA.exe")) +
                         fs::file_size(SystemFile("TessSvcB.exe")) + fs::file_size(copy);
    EXPECT_EQ(kib, (written + 1023) / 1024);

    const ChildResult uninstall = Tool({"programs", "uninstall", "TessaguardSvc", "--quiet"});
    EXPECT_EQ(uninstall.exitCode, 0) << uninstall.out << uninstall.err;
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
    const ChildResult noQuiet = Tool({"programs", "uninstall", "Other", "--quiet"});
    EXPECT_EQ(noQuiet.exitCode, 1);
    EXPECT_NE(noQuiet.err.find("has no QuietUninstallString"), std::string::npos) << noQuiet.err;
}

}  // namespace
}  // namespace tgtest
