// Start-up as a user or a game installer meets it: the real build/bin/tgsvc
// in a fresh machine root, under the test X display.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tgsvc_run.h"
#include "x11_windows.h"

namespace {

// Runs the program with various command lines and judges each run by its exit code, standard
// error, window count and log file. The tests plant a known log first: if it is unchanged
// afterwards, the run stopped before touching it, and only the last test expects it to be
// replaced. Run() serves runs that end once their boxes are dismissed. The display test starts the
// child directly, and the last one steers an open wizard through a session.
class StartupTest : public testing::Test {
  protected:
    std::string LogPath() const { return tgtest::LogPath(machine); }

    // Leaves a log of an earlier run behind.
    void WriteEarlierLog() {
        // Existing folders are no error here, so a loop can plant the log again before each run.
        std::filesystem::create_directories(machine.systemDirectory() + "/LogFiles/Tessaguard");
        tgtest::WriteFile(LogPath(), kEarlierLog);
    }

    tgtest::BoxedRun Run(const std::vector<std::string>& args) {
        return tgtest::RunDismissingBoxes(tgtest::TgsvcOptions(machine, args));
    }

    static constexpr char kEarlierLog[] = "the log of an earlier run\n";
    // GoogleTest builds a new fixture for each TEST_F, so no log passes from one test to the next,
    // but the runs inside one test's loop share this machine.
    tgtest::ScratchMachine machine;
};

TEST_F(StartupTest, HelpShowsTheUsageAndEndsWithTwo) {
    WriteEarlierLog();
    for (const char* help : {"-h", "--help"}) {
        tgtest::BoxedRun run = Run({help});
        EXPECT_EQ(run.result.exitCode, 2) << help;
        EXPECT_EQ(run.boxes, 1) << "only the usage box";
        EXPECT_NE(run.result.err.find("Usage: "), std::string::npos) << run.result.err;
        // Comparing the whole text catches both a truncated log and one that was appended to.
        EXPECT_EQ(tgtest::ReadFile(LogPath()), kEarlierLog);
    }
}

TEST_F(StartupTest, SyntaxErrorsShowDiagnosticBoxUsageAndEndWithTwo) {
    WriteEarlierLog();
    // An unknown option, a stray argument, and an option that lacks its value.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--bogus"}, {"positional"}, {"--install-dlls"}}) {
        tgtest::BoxedRun run = Run(args);
        EXPECT_EQ(run.result.exitCode, 2) << args[0];
        EXPECT_EQ(run.boxes, 3) << args[0] << ": diagnostic, error box, usage";
        // The diagnostic comes before the usage text.
        const size_t usage = run.result.err.find("Usage: ");
        // This must stop the test: npos is the largest size_t and would pass the "greater than 0"
        // check below.
        ASSERT_NE(usage, std::string::npos) << run.result.err;
        EXPECT_GT(usage, 0u) << "no diagnostic before the usage: " << run.result.err;
        EXPECT_EQ(tgtest::ReadFile(LogPath()), kEarlierLog) << args[0];
    }
}

TEST_F(StartupTest, NoPromptsOrNoDisplayWithoutInstallOrUninstall) {
    WriteEarlierLog();
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--no-prompts"}, {"--no-display"}, {"--no-prompts", "--no-display"}}) {
        tgtest::BoxedRun run = Run(args);
        EXPECT_EQ(run.result.exitCode, 2);
        EXPECT_EQ(run.boxes, 1) << "one box, whichever switches";
        EXPECT_EQ(tgtest::ReadFile(LogPath()), kEarlierLog);
    }
}

TEST_F(StartupTest, WithoutADisplayRunsThatShowWindowsSaySoInOneLine) {
    const std::string needsDisplay =
        "tgsvc: this run shows windows and needs a display (DISPLAY and WAYLAND_DISPLAY are "
        "unset); without one, run -i or -u with --no-display and --i-accept-the-tg-eula\n";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string errStart;  // what standard error begins with
    };
    // The first four command lines are valid but would show a window, so they end with 8. The last
    // four are answered with 2 for what they say, display or not.
    const Case cases[] = {
        {{}, 8, needsDisplay},
        {{"-i", "--no-display"}, 8, needsDisplay},  // the agreement must be shown
        {{"-u", "--no-prompts"}, 8, needsDisplay},
        {{"-i", "--no-prompts", "--i-accept-the-tg-eula"}, 8, needsDisplay},
        {{"--help"}, 2, "Usage: "},
        {{"--bogus"}, 2, "Unknown long option 'bogus'"},
        {{"-i", "--install-dlls=/games/\xff"}, 2, "tgsvc: argument 2 is not UTF-8 text"},
        {{"--no-display"},
         2,
         "  **ERROR:  You must specify install or un-install when using the no-display "
         "command-line switch.\n"},
    };
    for (const Case& c : cases) {
        WriteEarlierLog();
        tgtest::ChildOptions options = tgtest::TgsvcOptions(machine, c.args);
        // Both variables have to go, as either one could still lead to a display.
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY"};
        const tgtest::ChildResult run = tgtest::RunChild(options);
        // args[0] does not exist for the empty command line.
        const std::string shown = c.args.empty() ? "(none)" : c.args[0];
        EXPECT_EQ(run.exitCode, c.exitCode) << shown << run.err;
        EXPECT_TRUE(run.err.starts_with(c.errStart)) << shown << run.err;
        // A prefix match would let further output through; here the message must be all there is.
        if (c.exitCode == 8) {
            EXPECT_EQ(run.err, needsDisplay) << "one line";
        }
        EXPECT_EQ(tgtest::ReadFile(LogPath()), kEarlierLog) << shown;
    }

    // A display that is named but cannot be opened ends the same way.
    tgtest::ChildOptions deadDisplay = tgtest::TgsvcOptions(machine, {});
    deadDisplay.setEnv["DISPLAY"] = ":9999";
    // Otherwise a Wayland session of the person running the tests could stand in for the dead X
    // display.
    deadDisplay.unsetEnv = {"WAYLAND_DISPLAY"};
    const tgtest::ChildResult run = tgtest::RunChild(deadDisplay);
    EXPECT_EQ(run.exitCode, 8);
    EXPECT_EQ(run.err,
              "tgsvc: this run shows windows and needs a display (it cannot be opened); without "
              "one, run -i or -u with --no-display and --i-accept-the-tg-eula\n");
}

TEST_F(StartupTest, AcceptedCommandLineStartsAFreshLogWithTheBanner) {
    const std::regex banner(
        "Starting Tessaguard Service Installer \\(v0\\.992\\) \\([^)\n]+\\)\n"
        "  [^\n]+ 64-bit\n"
        "  Tessaguard DLL Install Files Included");  // no line end: the next text continues it
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"-v"}, {"-vv"}, {"-vvv"}, {"-e"}}) {
        // Planted anew for each run, so that every one has to replace old text.
        WriteEarlierLog();
        tgtest::GuiSession session(tgtest::TgsvcOptions(machine, args));
        // "v", "vv", "vvv" and "eula" change nothing: the wizard opens on its
        // first page, with no box before it.
        std::optional<tgtest::Window> wizard = session.Wizard();
        ASSERT_TRUE(wizard) << "no wizard";
        EXPECT_FALSE(session.NextBox(std::chrono::milliseconds(300)));
        // Read while the wizard is still open, because later steps may continue the banner's last
        // line.
        const std::string log = tgtest::ReadFile(LogPath());
        // regex_match must cover the entire log, so leftover earlier text or anything after the
        // banner fails.
        EXPECT_TRUE(std::regex_match(log, banner)) << log;
        tgtest::PressKeys(*wizard, "Escape");
        // Cancelling with no service installed brings up a warning box, which has to be closed
        // before the program can end.
        if (std::optional<tgtest::Window> box = session.NextBox()) session.Dismiss(*box);
        EXPECT_EQ(session.Finish().exitCode, 0);
    }
}

}  // namespace
