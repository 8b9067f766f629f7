// The wincompat tool as an administrator runs it, in a fresh machine: help
// for every command, sc's configuration commands with sc.exe's syntax,
// output and exit codes, and the registry's Windows rules through reg.
// Each run has its own HOME and TMPDIR in the test's directory, and at the
// end nothing may have been made outside the machine root.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_machine.h"

namespace {

const char kDefaultRoot[] = "/var/lib/wincompat";

// An exit code as a process here keeps the Windows error code: its low byte.
int Exit(unsigned long windowsError) {
    return static_cast<int>(windowsError & 0xff);
}

std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// One command: its arguments after "wincompat", and what it must give:
// the exit code, stdout exactly or (with `outStart`) its beginning, and
// stderr exactly.
struct Step {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
    bool outStart = false;
    std::string err = "";
};

class AdminTool : public ::testing::Test {
  protected:
    void SetUp() override {
        defaultRootExisted_ = tgtest::FileExists(kDefaultRoot);
        for (const char* dir : {"/root", "/home", "/tmp"}) mkdir((base_ + dir).c_str(), 0755);
    }

    void TearDown() override {
        EXPECT_EQ(Entries(base_), (std::vector<std::string>{"home", "root", "tmp"}));
        EXPECT_EQ(Entries(base_ + "/home"), std::vector<std::string>{});
        EXPECT_EQ(Entries(base_ + "/tmp"), std::vector<std::string>{});
        EXPECT_EQ(tgtest::FileExists(kDefaultRoot), defaultRootExisted_);
        tgtest::RemoveTree(base_);
    }

    tgtest::ChildResult runTool(const std::vector<std::string>& args) {
        tgtest::ChildOptions options;
        options.argv = {tgtest::BinPath("wincompat")};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.setEnv = {{"WINCOMPAT_ROOT", base_ + "/root"},
                          {"HOME", base_ + "/home"},
                          {"TMPDIR", base_ + "/tmp"}};
        return tgtest::RunChild(options, std::chrono::seconds(30));
    }

    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            std::string shown;
            for (const std::string& arg : step.args) shown += arg + " ";
            SCOPED_TRACE(shown);
            tgtest::ChildResult result = runTool(step.args);
            EXPECT_EQ(result.exitCode, step.exitCode) << result.out << result.err;
            if (step.outStart) {
                EXPECT_EQ(result.out.rfind(step.out, 0), 0u) << result.out;
            } else {
                EXPECT_EQ(result.out, step.out);
            }
            EXPECT_EQ(result.err, step.err);
        }
    }

    std::string base_ = tgtest::MakeTempDirectory("tgadmin.");
    bool defaultRootExisted_ = false;
};

TEST_F(AdminTool, HelpIsTheSameForEveryCommand) {
    std::vector<Step> steps;
    for (const char* word : {"-h", "/?", "--help", "help"}) {
        steps.push_back({{word}, 0, "Usage: wincompat COMMAND", true});
        for (const char* command : {"reg", "sc", "firewall", "programs", "shutdown", "reboot"}) {
            steps.push_back({{command, word}, 0, std::string("Usage: wincompat ") + command, true});
        }
    }
    run(steps);
}

const char kTgConfig[] =
    "[SC] QueryServiceConfig SUCCESS\n"
    "\n"
    "SERVICE_NAME: TgSvc\n"
    "        TYPE               : 10  WIN32_OWN_PROCESS\n"
    "        START_TYPE         : 3   DEMAND_START\n"
    "        ERROR_CONTROL      : 1   NORMAL\n"
    "        BINARY_PATH_NAME   : C:\\Program Files\\Tg\\tg.exe\n"
    "        LOAD_ORDER_GROUP   : \n"
    "        TAG                : 0\n"
    "        DISPLAY_NAME       : Tg service\n"
    "        DEPENDENCIES       : \n"
    "        SERVICE_START_NAME : LocalSystem\n";

const char kChangedConfig[] =
    "[SC] QueryServiceConfig SUCCESS\n"
    "\n"
    "SERVICE_NAME: tgsvc\n"
    "        TYPE               : 10  WIN32_OWN_PROCESS\n"
    "        START_TYPE         : 2   AUTO_START\n"
    "        ERROR_CONTROL      : 2   SEVERE\n"
    "        BINARY_PATH_NAME   : C:\\tg2.exe -k\n"
    "        LOAD_ORDER_GROUP   : \n"
    "        TAG                : 0\n"
    "        DISPLAY_NAME       : Tg\n"
    "        DEPENDENCIES       : \n"
    "        SERVICE_START_NAME : LocalSystem\n";

const char kStoppedTg[] =
    "\n"
    "SERVICE_NAME: TgSvc\n"
    "DISPLAY_NAME: Tg\n"
    "        TYPE               : 10  WIN32_OWN_PROCESS\n"
    "        STATE              : 1  STOPPED\n"
    "                                (NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\n"
    "        WIN32_EXIT_CODE    : 1077  (0x435)\n"
    "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
    "        CHECKPOINT         : 0x0\n"
    "        WAIT_HINT          : 0x0\n";

const char kStoppedTgEx[] =
    "\n"
    "SERVICE_NAME: TgSvc\n"
    "        TYPE               : 10  WIN32_OWN_PROCESS\n"
    "        STATE              : 1  STOPPED\n"
    "                                (NOT_STOPPABLE, NOT_PAUSABLE, IGNORES_SHUTDOWN)\n"
    "        WIN32_EXIT_CODE    : 1077  (0x435)\n"
    "        SERVICE_EXIT_CODE  : 0  (0x0)\n"
    "        CHECKPOINT         : 0x0\n"
    "        WAIT_HINT          : 0x0\n"
    "        PID                : 0\n"
    "        FLAGS              : \n";

TEST_F(AdminTool, ScCreatesConfiguresAndShowsAService) {
    run({
        {{"sc", "create", "TgSvc", "binPath=", "C:\\Program Files\\Tg\\tg.exe", "type=", "own",
          "start=", "demand", "DisplayName=", "Tg service"},
         0,
         "[SC] CreateService SUCCESS\n"},
        {{"sc", "qc", "TgSvc"}, 0, kTgConfig},
        {{"sc", "config", "TgSvc", "start=", "auto", "error=", "severe",
          "binpath=", "C:\\tg2.exe -k", "displayname=", "Tg"},
         0,
         "[SC] ChangeServiceConfig SUCCESS\n"},
        {{"sc", "QC", "tgsvc"}, 0, kChangedConfig},
        {{"sc", "queryex", "TgSvc"}, 0, kStoppedTgEx},
        {{"sc", "query"}, 0, ""},  // only running services by default
        {{"sc", "query", "state=", "all"}, 0, kStoppedTg},
        {{"sc", "query", "type=", "driver", "state=", "all"}, 0, ""},
        {{"sc", "create", "tgsvc", "binPath=", "C:\\x.exe"},
         Exit(1073),
         "[SC] CreateService FAILED 1073:\n",
         true},
        {{"sc", "qc", "Missing"}, Exit(1060), "[SC] OpenService FAILED 1060:\n", true},
        {{"sc", "config", "Missing", "start=", "auto"},
         Exit(1060),
         "[SC] OpenService FAILED 1060:\n",
         true},
        {{"sc", "query", "Missing"},
         Exit(1060),
         "[SC] EnumQueryServicesStatus:OpenService FAILED 1060:\n",
         true},
        {{"sc", "delete", "TgSvc"}, 0, "[SC] DeleteService SUCCESS\n"},
        {{"sc", "qc", "TgSvc"}, Exit(1060), "[SC] OpenService FAILED 1060:\n", true},
    });
}

// A command line sc.exe would not take: the usage on stdout, exit code 87
// (the parameter is incorrect), and nothing made.
TEST_F(AdminTool, ScSyntaxErrors) {
    std::vector<Step> steps;
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"sc"},
             {"sc", "frobnicate"},
             {"sc", "create", "TgSvc"},
             {"sc", "create", "TgSvc", "binPath="},
             {"sc", "create", "TgSvc", "binPath=", "C:\\x.exe", "start=", "sometimes"},
             {"sc", "create", "TgSvc", "binPath=", "C:\\x.exe", "colour=", "blue"},
             {"sc", "create", "TgSvc", "binPath=", "C:\\x.exe", "stray"},
             {"sc", "config", "TgSvc"},
             {"sc", "qc"},
             {"sc", "query", "type=", "everything"},
         }) {
        steps.push_back({args, 87, "Usage: wincompat sc", true});
    }
    steps.push_back({{"sc", "query", "state=", "all"}, 0, ""});
    run(steps);
}

// A fresh machine has the keys of every Windows; names compare without
// regard to case over Unicode; Windows' name limits hold.
TEST_F(AdminTool, RegistryFollowsWindowsRules) {
    const std::string longKey = "HKCU\\Software\\" + std::string(256, 'k');
    const char kTooLong[] = "ERROR: The parameter is incorrect.\n";
    run({
        {{"reg", "query", "HKLM"},
         0,
         "\nHKEY_LOCAL_MACHINE\n\nHKEY_LOCAL_MACHINE\\SOFTWARE\nHKEY_LOCAL_MACHINE\\SYSTEM\n"},
        {{"reg", "query", "HKCU"}, 0, "\nHKEY_CURRENT_USER\n\nHKEY_CURRENT_USER\\Software\n"},
        {{"reg", "query", "HKLM\\SYSTEM\\CurrentControlSet\\Services"},
         0,
         "\nHKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\n\n"},
        {{"reg", "query", "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
         0,
         "\nHKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\n\n"},
        {{"reg", "add", "HKCU\\Software\\Ünïcödé", "/v", "Grüße", "/d", "hallo", "/f"},
         0,
         "The operation completed successfully.\n"},
        {{"reg", "query", "HKCU\\Software\\üNÏCÖDÉ", "/v", "GRÜßE"},
         0,
         "\nHKEY_CURRENT_USER\\Software\\üNÏCÖDÉ\n    Grüße    REG_SZ    hallo\n\n"},
        {{"reg", "query", "HKCU\\Software"},
         0,
         "\nHKEY_CURRENT_USER\\Software\n\nHKEY_CURRENT_USER\\Software\\Ünïcödé\n"},
        {{"reg", "add", longKey, "/f"}, 1, "", false, std::string(kTooLong)},
        {{"reg", "add", "HKCU\\Software", "/v", std::string(16384, 'v'), "/d", "x", "/f"},
         1,
         "",
         false,
         std::string(kTooLong)},
        {{"reg", "query", "HKCU\\Software"},
         0,
         "\nHKEY_CURRENT_USER\\Software\n\nHKEY_CURRENT_USER\\Software\\Ünïcödé\n"},
    });
}

}  // namespace
