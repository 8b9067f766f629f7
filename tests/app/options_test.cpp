// The command-line checks: accepted command lines and the run options they
// set; rejected ones are refused (the run ends with 2) after their boxes.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "common/shared_texts.h"
#include "wx_testing.h"

namespace {

// Runs command lines through Evaluate and checks what they leave behind: the run options in the
// main frame, the parser, or the boxes and usage text of a refusal. Options is a plain copy of
// some of the run options, so that a whole set can be compared and printed at once. Accepted lines
// are checked through Current or the run options themselves; refused ones go through RefusalOf,
// which returns the boxes as text in the order they came. The frame, the parser and the switch for
// showing boxes are shared state that the tests renew or restore.
struct Options {
    bool noPrompts, noDisplay, noErrorsTga, installDlls, installNoOverwrite, skipTests;
    std::string installDllsPath;
};

// The values are matched by position with the fields of Options. Six neighbouring ones are bools,
// so a swapped pair would compile and go unnoticed; keep both orders the same.
Options Current() {
    const RunOptions& f = mainFrame->runOptions();
    return {f.noPrompts,
            f.noDisplay,
            f.noErrorsTga,
            f.installDlls,
            f.installNoOverwrite,
            f.skipTests,
            f.installDllsPath.utf8_string()};
}

// A field added to Options has to be added here too, or a difference in it passes as equal.
bool operator==(const Options& a, const Options& b) {
    return a.noPrompts == b.noPrompts && a.noDisplay == b.noDisplay &&
           a.noErrorsTga == b.noErrorsTga && a.installDlls == b.installDlls &&
           a.installNoOverwrite == b.installNoOverwrite && a.skipTests == b.skipTests &&
           a.installDllsPath == b.installDllsPath;
}

// GoogleTest finds this operator through the type's namespace and uses it to print both sides of a
// failed comparison.
std::ostream& operator<<(std::ostream& out, const Options& o) {
    return out << "noPrompts=" << o.noPrompts << " noDisplay=" << o.noDisplay
               << " noErrorsTga=" << o.noErrorsTga << " installDlls=" << o.installDlls
               << " installNoOverwrite=" << o.installNoOverwrite << " skipTests=" << o.skipTests
               << " installDllsPath=\"" << o.installDllsPath << "\"";
}

class OptionsTest : public AppFixture {
  protected:
    // Evaluates `args` with the boxes answered and printed on standard
    // error, so that what it returns shows which boxes came and in what
    // order; the command line must be refused.
    std::string RefusalOf(const std::vector<std::string>& args) {
        // Starts before the printer exists so that no box is missed. GoogleTest allows one capture
        // of standard error at a time, so a caller must not have its own open.
        testing::internal::CaptureStderr();
        bool accepted = true;
        {
            // The inner block ends the printer's life before the captured text is fetched.
            BoxPrinter printer;
            accepted = Evaluate(args);
        }
        const std::string output = testing::internal::GetCapturedStderr();
        // The message reads the first argument, so `args` must not be empty.
        EXPECT_FALSE(accepted) << args[0];
        return output;
    }
};

TEST_F(OptionsTest, AcceptedCommandLinesSetTheRunOptions) {
    // Value-initialised: the flags are false and the path is empty.
    const Options none{};
    // The expected flags stand in the field order of Options. "-i --no-display" expects the first
    // two to be true, because hiding the display also turns the prompts off.
    struct Case {
        std::vector<std::string> args;
        Options expected;
    } cases[] = {
        {{}, none},
        {{"-v"}, none},
        {{"-vv"}, none},
        {{"-vvv"}, none},
        {{"--verbose", "--vverbose", "--vvverbose"}, none},
        {{"-e"}, none},
        {{"--eula"}, none},
        {{"-i", "-u"}, none},
        {{"-i", "--no-prompts"}, {true, false, false, false, false, false, ""}},
        {{"-u", "--no-prompts"}, {true, false, false, false, false, false, ""}},
        {{"-i", "--no-display"}, {true, true, false, false, false, false, ""}},
        {{"--install-dlls", "/games/am"}, {false, false, false, true, false, false, "/games/am"}},
        {{"--install-dlls=/games/x y"}, {false, false, false, true, false, false, "/games/x y"}},
        {{"-i", "--skip-tests", "--no-errors-tga", "--install-nooverwrite"},
         {false, false, true, false, true, true, ""}},
        {{"--uninstaller-path", "/opt/tg", "--no-uninstall", "--i-accept-the-tg-eula"}, none},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& arg : c.args) joined += arg + " ";
        SCOPED_TRACE(joined);
        // The options live in the frame, so a new one keeps a flag set by one case out of the
        // next. Destroy may delete the old frame later; the pointer is replaced at once.
        mainFrame->Destroy();
        mainFrame = new MainFrame("", wxPoint(50, 50), wxSize(330, 400));
        // Two checks in one: the line is accepted and no box appears on the way.
        EXPECT_NO_DIALOG(EXPECT_TRUE(Evaluate(c.args)));
        EXPECT_EQ(Current(), c.expected);
    }
}

TEST_F(OptionsTest, TheParserKeepsWhatLaterStagesAsk) {
    ASSERT_TRUE(Evaluate({"-i", "--uninstaller-path", "/opt/tg", "--i-accept-the-tg-eula"}));
    // Evaluate leaves its parser in this global; the check is fatal because the lines below
    // dereference it.
    ASSERT_NE(cmdLineParser, nullptr);
    EXPECT_TRUE(cmdLineParser->Found("i"));
    EXPECT_FALSE(cmdLineParser->Found("u"));
    EXPECT_TRUE(cmdLineParser->Found("i-accept-the-tg-eula"));
    EXPECT_FALSE(cmdLineParser->Found("no-uninstall"));
    wxString path;
    EXPECT_TRUE(cmdLineParser->Found("uninstaller-path", &path));
    EXPECT_EQ(path, "/opt/tg");
}

TEST_F(OptionsTest, TheRunOptionsKeepWhatLaterStagesAsk) {
    const struct Case {
        std::vector<std::string> args;
        bool install, uninstall, agreementAccepted, noUninstall;
        std::optional<std::string> uninstallerPath;
    } cases[] = {
        {{}, false, false, false, false, std::nullopt},
        {{"-i", "--uninstaller-path", "/opt/tg", "--i-accept-the-tg-eula"},
         true,
         false,
         true,
         false,
         "/opt/tg"},
        {{"--uninstall", "--no-uninstall"}, false, true, false, true, std::nullopt},
        {{"-i", "-u", "--uninstaller-path=/x y"}, true, true, false, false, "/x y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // The frame stays the same for the whole loop, so each evaluation must also clear what the
        // one before set: the second case sets install and a path, and the third expects neither.
        EXPECT_TRUE(Evaluate(c.args));
        const RunOptions& options = mainFrame->runOptions();
        EXPECT_EQ(options.install, c.install);
        EXPECT_EQ(options.uninstall, c.uninstall);
        EXPECT_EQ(options.agreementAccepted, c.agreementAccepted);
        EXPECT_EQ(options.noUninstall, c.noUninstall);
        // Presence is compared on its own, because value_or("") below makes a missing path and an
        // empty one look alike.
        EXPECT_EQ(options.uninstallerPath.has_value(), c.uninstallerPath.has_value());
        EXPECT_EQ(options.uninstallerPath.value_or("").utf8_string(),
                  c.uninstallerPath.value_or(""));
    }
}

TEST_F(OptionsTest, SequenceOptionsComeFromTheRunOptionsAlone) {
    const struct Case {
        std::vector<std::string> args;
        bool showAgreement, uninstallSwitch, noUninstall;
        std::optional<std::string> uninstallerPath;
    } cases[] = {
        {{"-i"}, true, false, false, std::nullopt},
        {{"-i", "--i-accept-the-tg-eula", "--no-uninstall"}, false, false, true, std::nullopt},
        {{"-u", "--uninstaller-path", "/opt/tg"}, false, true, false, "/opt/tg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        EXPECT_TRUE(Evaluate(c.args));
        // Nothing asks the parser once the run options are read.
        delete cmdLineParser;
        // Cleared so that nobody is left with a pointer to the deleted parser.
        cmdLineParser = nullptr;
        // With the parser gone, the result can come only from the options passed in.
        const SequenceOptions options = SequenceOptionsFor(mainFrame->runOptions());
        // Shown for "-i" alone, but not once the agreement was accepted on the command line, and
        // not for "-u", which never mentions it.
        EXPECT_EQ(options.showAgreement, c.showAgreement);
        EXPECT_EQ(options.uninstallSwitch, c.uninstallSwitch);
        EXPECT_EQ(options.noUninstall, c.noUninstall);
        EXPECT_EQ(options.uninstallerPathOption, c.uninstallerPath);
    }
}

// These three are regular expressions, with brackets, asterisks and full stops escaped, so they
// are of use only through Matches.
const char kNoPromptsBox[] =
    "BOX\\[Message\\]  \\*\\*ERROR:  You must specify install or un-install when using the "
    "no-prompts command-line switch\\.";
const char kNoDisplayBox[] =
    "BOX\\[Message\\]  \\*\\*ERROR:  You must specify install or un-install when using the "
    "no-display command-line switch\\.";
// One space follows "ERROR:" here, where the two boxes above have two.
const char kSyntaxBox[] =
    "BOX\\[Message\\]  \\*\\*ERROR: Error in command-line option specified\\.";

// Searches anywhere in the text; a caller that wants to rule out further output has to anchor the
// pattern with ^ and $.
bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_search(text, std::regex(pattern));
}

TEST_F(OptionsTest, NoPromptsOrNoDisplayNeedInstallOrUninstall) {
    const struct {
        std::vector<std::string> args;
        const char* box;
    } cases[] = {
        {{"--no-prompts", "-v"}, kNoPromptsBox},
        {{"--no-display"}, kNoDisplayBox},
        // Both: the no-prompts check comes first, and only its box is shown.
        {{"--no-display", "--no-prompts"}, kNoPromptsBox},
    };
    for (const auto& c : cases) {
        const std::string output = RefusalOf(c.args);
        // Anchored at both ends: one box and nothing else, so no second box and no usage text
        // either.
        EXPECT_TRUE(Matches(output, std::string("^") + c.box + "\n$")) << output;
    }
}

TEST_F(OptionsTest, HelpShowsTheUsageWithoutTheErrorBox) {
    for (const char* help : {"-h", "--help"}) {
        const std::string output = RefusalOf({help});
        // [^B]* up to the end keeps out a "BOX[" line, and with it the whole usage text must do
        // without a capital B.
        EXPECT_TRUE(Matches(output, "^Usage: [^\n]*tgsvc[^B]*--no-display[^B]*$")) << output;
    }
}

TEST_F(OptionsTest, SyntaxErrorsGiveDiagnosticThenBoxThenUsage) {
    // In order: an unknown long switch, an unknown short one, a stray positional argument, an
    // option without its value, and a switch given a value it does not take.
    const std::vector<std::string> rejected[] = {
        {"--no-such-switch"}, {"-x"}, {"positional"}, {"--install-dlls"}, {"-i", "--eula=1"}};
    for (const auto& args : rejected) {
        const std::string output = RefusalOf(args);
        // One line of diagnostic, the box, an empty line, then the usage; the end is left open
        // because the usage text goes on.
        EXPECT_TRUE(Matches(output, std::string("^[^\n]+\n") + kSyntaxBox + "\n\nUsage: "))
            << output;
    }
}

// A health run reads "report" on its own: its refusals say the same, on
// standard error, as the boxes of a run with windows.
TEST_F(OptionsTest, ReportFileRefusalsSayTheSameInABoxAndOnStandardError) {
    const struct {
        std::string path;
        const char* text;
    } cases[] = {
        {"", texts::kReportWithoutFile},
        {machine.systemDirectory() + "/config/report.json", texts::kReportInSystemFolders},
    };
    for (const auto& c : cases) {
        // The -u is there because a report without an action is refused for another reason. An
        // empty path gives "--report=", an option present but without a value.
        EXPECT_EQ(RefusalOf({"-u", "--report=" + c.path}),
                  std::string("BOX[Message]") + c.text + "\n");
        SetCommandLineBoxesShown(false);
        testing::internal::CaptureStderr();
        // Not a fatal check, so that the capture is always closed and the boxes are switched on
        // again for the next case.
        EXPECT_FALSE(AcceptReportFile(wxString::FromUTF8(c.path)));
        const std::string said = testing::internal::GetCapturedStderr();
        SetCommandLineBoxesShown(true);
        EXPECT_EQ(said, std::string(c.text) + "\n");
    }
}

}  // namespace
