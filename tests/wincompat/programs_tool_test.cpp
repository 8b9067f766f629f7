// `wincompat programs` as a user runs it: the real build/bin/wincompat in a
// fresh machine, listing the registrations under the Uninstall key and
// running their uninstall commands. The registered "uninstaller" is a small
// script that records its arguments, its machine and its standard input.
// Also the command-line splitting and %NAME% expansion it relies on.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "child_process.h"
#include "command_line.h"
#include "scratch_machine.h"
#include "wincompat/windows.h"

namespace {

namespace fs = std::filesystem;
using wincompat_tool::ExpandVariables;
using wincompat_tool::SplitCommandLine;

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// Ends in a blank and no newline: the tool's next message follows on the same line, which is why
// the expected outputs are kQuestion joined directly to the closing message.
const char kQuestion[] = "Do you want to remove it from the list of installed programs? (Y/N) ";
const char kBlankDir[] = "Program Files/Tess Guard";

struct Value {
    std::string name;
    DWORD type;
    // Stored with its closing NUL whatever the type says, so "Other" takes 6 bytes and an empty
    // string still takes one.
    std::string data;
};

// --- The splitter and the expansion -----------------------------------------

struct SplitCase {
    std::string line;
    std::string program;
    std::vector<std::string> arguments;
};

// The program ends at a blank or at its closing quote; the rest follows the Windows argument
// rules. There quotes may open and close in mid-argument, so x"y z"w is one argument, and a
// doubled quote inside quotes stands for a single quote character.
TEST(CommandLineSplit, SplitsAsWindowsDoes) {
    const SplitCase cases[] = {
        {"", "", {}},
        {"   ", "", {}},
        {"\"/opt/Tess Guard/tgsvc\" -u", "/opt/Tess Guard/tgsvc", {"-u"}},
        {"/opt/tgsvc -u", "/opt/tgsvc", {"-u"}},
        {"  /opt/tgsvc\t-u  ", "/opt/tgsvc", {"-u"}},
        // Unquoted, the program ends at the first blank.
        {"/opt/Tess Guard/tgsvc -u", "/opt/Tess", {"Guard/tgsvc", "-u"}},
        {"\"/opt/tgsvc\"", "/opt/tgsvc", {}},
        // The program's quotes end it even without a blank after them.
        {"\"/a b\"c d", "/a b", {"c", "d"}},
        // An unclosed quote takes the rest as the program.
        {"\"/opt/Tess Guard/tgsvc -u", "/opt/Tess Guard/tgsvc -u", {}},
        {"p \"two words\" x\"y z\"w", "p", {"two words", "xy zw"}},
        {"p \"\" a", "p", {"", "a"}},
        {"p \"say \"\"hi\"\"\"", "p", {"say \"hi\""}},
        {"p a\\\"b", "p", {"a\"b"}},
        {"p a\\\\\"b c\"", "p", {"a\\b c"}},
        {"p a\\\\\\\"b", "p", {"a\\\"b"}},
        {"p C:\\dir\\ x", "p", {"C:\\dir\\", "x"}},
        {"p \"unclosed arg", "p", {"unclosed arg"}},
        {"p\t\ta\t b", "p", {"a", "b"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        // The unquoted rows count on no file such as "/opt/Tess Guard/tgsvc" existing on the host,
        // because an existing file would win over the cut at the first blank.
        const wincompat_tool::SplitLine split = SplitCommandLine(c.line);
        EXPECT_EQ(split.program, c.program);
        EXPECT_EQ(split.arguments, c.arguments);
    }
}

// Unquoted, a program path may hold blanks when such a file exists: the
// service manager and the list of programs read it alike.
TEST(CommandLineSplit, UnquotedProgramIsTheLongestExistingFile) {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char scratch[] = "/tmp/tg-split-XXXXXX";
    ASSERT_NE(mkdtemp(scratch), nullptr);
    const std::string dir = scratch;
    fs::create_directories(dir + "/Tess Guard");
    tgtest::WriteFile(dir + "/Tess Guard/tgsvc", "");
    // A shorter match beside the directory: the first two rows must pass over it for the longer
    // file, and the third falls back on it.
    tgtest::WriteFile(dir + "/Tess", "");
    // For "Tess Guard/none -u" neither the full line nor "Tess Guard/none" is a file, so the
    // program is "Tess" and the rest splits into "Guard/none" and "-u". In the last row "Tess
    // Guard" exists but is a directory, which does not count as a program.
    const SplitCase cases[] = {
        {dir + "/Tess Guard/tgsvc -u", dir + "/Tess Guard/tgsvc", {"-u"}},
        {dir + "/Tess Guard/tgsvc", dir + "/Tess Guard/tgsvc", {}},
        {dir + "/Tess Guard/none -u", dir + "/Tess", {"Guard/none", "-u"}},
        {dir + "/Tess Guard", dir + "/Tess", {"Guard"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        const wincompat_tool::SplitLine split = SplitCommandLine(c.line);
        EXPECT_EQ(split.program, c.program);
        EXPECT_EQ(split.arguments, c.arguments);
    }
    fs::remove_all(dir);
}

TEST(CommandLineSplit, ExpandsKnownVariablesOnly) {
    // EMPTY is known and has an empty value, which is different from being unknown; PCT holds text
    // that looks like a reference, to catch a second round of expansion.
    const std::map<std::string, std::string> variables = {
        {"DIR", "/opt/Tess Guard"}, {"EMPTY", ""}, {"PCT", "%DIR%"}};
    // nullopt tells ExpandVariables that the name is unknown and the reference stays as written;
    // an empty string would erase it. Names match exactly here, while the tool's own lookup, which
    // ignores case, is tried in UninstallRunsTheRegisteredCommand.
    auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        auto found = variables.find(name);
        if (found == variables.end()) return std::nullopt;
        return found->second;
    };
    // In 50%%DIR% the first two signs enclose an empty name, which is no reference, and scanning
    // goes on behind them; DIR% then has a closing sign with no opening one, so the text comes out
    // unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"\"%DIR%/tgsvc\" -u", "\"/opt/Tess Guard/tgsvc\" -u"},
        {"%DIR%%DIR%", "/opt/Tess Guard/opt/Tess Guard"},
        {"a%EMPTY%b", "ab"},
        {"%NOPE% -u", "%NOPE% -u"},
        // Scanning goes on after an unknown reference's closing sign.
        {"%NOPE%DIR%", "%NOPE%DIR%"},
        {"100% sure", "100% sure"},
        {"%%", "%%"},
        {"50%%DIR%", "50%%DIR%"},
        // A value is not expanded again.
        {"%PCT%", "%DIR%"},
        {"no references", "no references"},
    };
    for (const auto& [text, expanded] : cases) {
        EXPECT_EQ(ExpandVariables(text, lookup), expanded) << text;
    }
}

// --- The tool ---------------------------------------------------------------

class ProgramsTool : public ::testing::Test {
  protected:
    // Runs the built tool and returns its exit code, stdout and stderr. It reads root at the
    // moment of the call, so a test that assigns root sends later runs to another machine.
    tgtest::ChildResult Run(const std::vector<std::string>& args, const std::string& stdinText = "",
                            const std::map<std::string, std::string>& env = {}) {
        tgtest::ChildOptions options;
        options.argv.push_back(tgtest::BinPath("wincompat"));
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        options.setEnv = env;
        // Set after env is copied in: the assignment above replaces the whole map, and the
        // fixture's root must win over an entry of the same name.
        options.setEnv["WINCOMPAT_ROOT"] = root;
        options.stdinText = stdinText;
        return tgtest::RunChild(options, std::chrono::seconds(30));
    }

    // Writes through the registry functions in this process, while the tool runs in another; the
    // tests rely on both reaching the same machine. Missing parent keys are created on the way.
    void Register(const std::string& keyName, const std::vector<Value>& values) {
        HKEY key = nullptr;
        const std::string path = std::string(kUninstallKey) + "\\" + keyName;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        for (const Value& value : values) {
            ASSERT_EQ(RegSetValueExA(key, value.name.c_str(), 0, value.type,
                                     reinterpret_cast<const BYTE*>(value.data.c_str()),
                                     static_cast<DWORD>(value.data.size() + 1)),
                      ERROR_SUCCESS);
        }
        RegCloseKey(key);
    }

    // The program's own registration with `uninstall` as its UninstallString.
    void RegisterOurs(const std::string& uninstall, DWORD type = REG_EXPAND_SZ) {
        // The key name and the display name differ, so a test can address the entry by either one.
        // The type parameter applies to UninstallString alone. HelpLink and URLInfoAbout are
        // stored but have no column in the list.
        Register("TessaguardSvc", {{"UninstallString", type, uninstall},
                                   {"DisplayName", REG_EXPAND_SZ, "Tessaguard Services"},
                                   {"DisplayVersion", REG_EXPAND_SZ, "0.992"},
                                   {"HelpLink", REG_EXPAND_SZ, "https://tg.example/help"},
                                   {"URLInfoAbout", REG_EXPAND_SZ, "https://tg.example/help"},
                                   {"Publisher", REG_EXPAND_SZ, "Brightfold, Inc."}});
    }

    bool Registered(const std::string& keyName) {
        HKEY key = nullptr;
        const std::string path = std::string(kUninstallKey) + "\\" + keyName;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return false;
        }
        RegCloseKey(key);
        return true;
    }

    // Writes the recording uninstaller into `directory` (below the root)
    // and returns its path. `ending` is its last command.
    std::string WriteUninstaller(const std::string& directory, const std::string& ending) {
        const std::string dir = root + "/" + directory;
        fs::create_directories(dir);
        const std::string path = dir + "/uninstall.sh";
        // The braces send the whole record to one file, while the two echo lines after them go to
        // the stdout and stderr the script was started with. Brackets make empty arguments
        // visible, and IFS= with read -r keeps the input line as typed. The ending comes last, so
        // the record is complete before the script exits or kills itself.
        tgtest::WriteFile(path,
                          "#!/bin/sh\n"
                          "{\n"
                          "  printf 'root=%s\\n' \"$WINCOMPAT_ROOT\"\n"
                          "  for a in \"$@\"; do printf 'arg=[%s]\\n' \"$a\"; done\n"
                          "  IFS= read -r line; printf 'stdin=%s\\n' \"$line\"\n"
                          "} > '" +
                              record +
                              "'\n"
                              "echo uninstalling\n"
                              "echo 'a warning' >&2\n" +
                              ending + "\n");
        // Without execute permission the tool would treat the script as a missing program file and
        // ask about removal instead of running it.
        chmod(path.c_str(), 0755);
        return path;
    }

    std::string Recorded() { return tgtest::ReadFile(record); }

    tgtest::ScratchMachine machine;
    // Members are initialised in order of declaration, so machine must stay before root and root
    // before record. Both strings are copies: a test that switches machines assigns root, and
    // record too if it uses one.
    std::string root = machine.root();
    std::string record = root + "/record.txt";
};

TEST_F(ProgramsTool, ListWithoutRegistrations) {
    tgtest::ChildResult result = Run({"programs", "list"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "No programs are installed.\n");
    EXPECT_EQ(result.err, "");

    // The Uninstall key itself, empty, lists nothing either.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, kUninstallKey, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    result = Run({"programs", "list"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "No programs are installed.\n");
}

TEST_F(ProgramsTool, ListShowsEachRegistration) {
    RegisterOurs("\"/var/lib/wincompat/Windows/System32/tgsvc\" -u");
    // Another installer's entry: plain strings, a value missing, and text
    // that would move the cursor or break the line if shown as it is.
    Register("Other", {{"DisplayName", REG_SZ, "Bad\nName\x1b[2J"},
                       {"UninstallString", REG_SZ, "/opt/other/remove"},
                       {"Publisher", REG_SZ, "Caf\xc3\xa9 Games"}});
    tgtest::ChildResult result = Run({"programs", "list"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // Other comes first though it was registered second. Each column is as wide as its longest
    // cell plus two blanks: TessaguardSvc has 13 characters, so DisplayName starts after 15. The
    // accented letter counts as one character though it is two bytes, and the newline and the
    // escape character each show as a question mark.
    EXPECT_EQ(result.out,
              "Name           DisplayName          Version  Publisher         UninstallString\n"
              "Other          Bad?Name?[2J                  Caf\xc3\xa9 Games        "
              "/opt/other/remove\n"
              "TessaguardSvc  Tessaguard Services  0.992    Brightfold, Inc.  "
              "\"/var/lib/wincompat/Windows/System32/tgsvc\" -u\n");
}

// One uninstall run: the registered command, where the script lies (below
// the root), the NAME given, extra environment, and what must come of it.
struct RunCase {
    const char* what;
    std::string uninstall;  // "{dir}" stands for the script's directory
    DWORD type;
    std::string directory;
    std::string name;
    std::map<std::string, std::string> env;
    int code;
    std::vector<std::string> arguments;
};

TEST_F(ProgramsTool, UninstallRunsTheRegisteredCommand) {
    // %tg_mode% finds TG_MODE, so names match without regard to case, and the unset name is passed
    // on literally. %SystemRoot% is not given in env; it must lead to the Windows directory below
    // root, where the script was placed. The bare name in the last case is found in
    // Windows/System32 there.
    const RunCase cases[] = {
        {"quoted path with a blank",
         "\"{dir}/uninstall.sh\" -u",
         REG_EXPAND_SZ,
         kBlankDir,
         "TessaguardSvc",
         {},
         0,
         {"-u"}},
        {"display name, exit code and grouped arguments",
         "\"{dir}/uninstall.sh\" -u /quiet \"two words\" a\\\"b \"\"",
         REG_EXPAND_SZ,
         kBlankDir,
         "tessaguard SERVICES",
         {},
         42,
         {"-u", "/quiet", "two words", "a\"b", ""}},
        {"unquoted path",
         "{dir}/uninstall.sh -u",
         REG_EXPAND_SZ,
         "opt/tg",
         "tessaguardsvc",
         {},
         3,
         {"-u"}},
        {"variables, known and unknown",
         "\"%TG_DIR%/uninstall.sh\" -u %TG_UNSET_NAME% /m=%tg_mode%",
         REG_EXPAND_SZ,
         kBlankDir,
         "TessaguardSvc",
         {{"TG_DIR", "{dir}"}, {"TG_MODE", "quiet"}},
         0,
         {"-u", "%TG_UNSET_NAME%", "/m=quiet"}},
        {"a plain string is not expanded",
         "\"{dir}/uninstall.sh\" %TG_MODE%",
         REG_SZ,
         kBlankDir,
         "TessaguardSvc",
         {{"TG_MODE", "quiet"}},
         0,
         {"%TG_MODE%"}},
        {"the machine's Windows directory",
         "%SystemRoot%/System32/uninstall.sh -u",
         REG_EXPAND_SZ,
         "Windows/System32",
         "TessaguardSvc",
         {},
         0,
         {"-u"}},
        {"a bare name is looked up in the system directory",
         "uninstall.sh /x",
         REG_EXPAND_SZ,
         "Windows/System32",
         "TessaguardSvc",
         {},
         5,
         {"/x"}},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine for each case, so a record or registration left by an earlier one cannot
        // satisfy the checks. root and record have to follow it before the script is written.
        tgtest::ScratchMachine fresh;
        root = fresh.root();
        record = root + "/record.txt";
        const std::string dir = root + "/" + c.directory;
        WriteUninstaller(c.directory, "exit " + std::to_string(c.code));
        auto place = [&](std::string text) {
            // Starts over after each replacement until no placeholder is left; 5 is the length of
            // "{dir}".
            for (size_t at; (at = text.find("{dir}")) != std::string::npos;) {
                text.replace(at, 5, dir);
            }
            return text;
        };
        RegisterOurs(place(c.uninstall), c.type);
        std::map<std::string, std::string> env;
        for (const auto& [name, value] : c.env) env[name] = place(value);

        tgtest::ChildResult result = Run({"programs", "uninstall", c.name}, "typed line\n", env);
        EXPECT_EQ(result.exitCode, c.code) << result.err;
        // The uninstaller's own output, through the same stdout and stderr.
        EXPECT_EQ(result.out, "uninstalling\n");
        // An exact match, so the tool may add no message of its own, even when the script exits
        // with 42.
        EXPECT_EQ(result.err, "a warning\n");
        // Built in the order the script writes: root, arguments, input line. The root line shows
        // that the uninstaller inherits WINCOMPAT_ROOT and so works on the same machine. An empty
        // argument appears as arg=[].
        std::string expected = "root=" + root + "\n";
        for (const std::string& arg : c.arguments) expected += "arg=[" + arg + "]\n";
        expected += "stdin=typed line\n";
        EXPECT_EQ(Recorded(), expected);
        // Removing the entry is the uninstaller's business, not the list's.
        EXPECT_TRUE(Registered("TessaguardSvc"));
    }
}

TEST_F(ProgramsTool, UninstallerEndedBySignal) {
    WriteUninstaller(kBlankDir, "kill -KILL $$");
    RegisterOurs("\"" + root + "/" + kBlankDir + "/uninstall.sh\" -u");
    tgtest::ChildResult result = Run({"programs", "uninstall", "TessaguardSvc"});
    // The shell convention for a death by signal: 128 + 9 = 137.
    EXPECT_EQ(result.exitCode, 128 + SIGKILL);
    EXPECT_EQ(result.out, "uninstalling\n");
    EXPECT_NE(result.err.find("was ended by signal 9 (Killed)"), std::string::npos) << result.err;
    EXPECT_NE(Recorded().find("arg=[-u]"), std::string::npos);
}

// The program file is gone (or not a program): the answer decides whether
// the entry leaves the list.
struct MissingCase {
    const char* what;
    std::vector<std::string> args;
    std::string stdinText;
    bool fileExists;  // a file without execute permission is there instead
    int code;
    bool removed;
    std::string out;
};

TEST_F(ProgramsTool, MissingProgramFileOffersRemoval) {
    const std::string stays = "\"Tessaguard Services\" stays in the list of installed programs.\n";
    const std::string removed =
        "\"Tessaguard Services\" was removed from the list of installed programs.\n";
    const std::vector<std::string> uninstall = {"programs", "uninstall", "TessaguardSvc"};
    // The switch works before or after the name and in either case, and suppresses the question,
    // so the "n" waiting in the --yes row has no effect. At end of input the tool itself ends the
    // question's line with a newline; the parentheses there join it to a std::string first,
    // because two character arrays cannot be added.
    const MissingCase cases[] = {
        {"no", uninstall, "n\n", false, 1, false, kQuestion + stays},
        {"anything else", uninstall, "maybe\n", false, 1, false, kQuestion + stays},
        {"yes", uninstall, "y\n", false, 0, true, kQuestion + removed},
        {"YES", uninstall, "YES\n", false, 0, true, kQuestion + removed},
        {"end of input", uninstall, "", false, 1, false, kQuestion + ("\n" + stays)},
        {"/y", {"programs", "uninstall", "TessaguardSvc", "/y"}, "", false, 0, true, removed},
        {"--yes first",
         {"programs", "uninstall", "--yes", "Tessaguard Services"},
         "n\n",
         false,
         0,
         true,
         removed},
        {"not executable, no", uninstall, "n\n", true, 1, false, kQuestion + stays},
        {"not executable, /Y",
         {"programs", "uninstall", "/Y", "TessaguardSvc"},
         "",
         true,
         0,
         true,
         removed},
    };
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.what);
        tgtest::ScratchMachine fresh;
        root = fresh.root();
        const std::string program = root + "/" + kBlankDir + "/tgsvc";
        if (c.fileExists) {
            fs::create_directories(root + "/" + kBlankDir);
            tgtest::WriteFile(program, "#!/bin/sh\nexit 0\n");
            chmod(program.c_str(), 0644);
        }
        RegisterOurs("\"" + program + "\" -u");
        // The whole subkey goes, and nothing else.
        HKEY extra = nullptr;
        // A plain RegDeleteKey does not remove a key that has subkeys, so this makes the removal
        // take the whole tree.
        ASSERT_EQ(
            RegCreateKeyA(HKEY_LOCAL_MACHINE,
                          (std::string(kUninstallKey) + "\\TessaguardSvc\\Extra").c_str(), &extra),
            ERROR_SUCCESS);
        RegCloseKey(extra);
        Register("Other", {{"DisplayName", REG_SZ, "Other"}});

        tgtest::ChildResult result = Run(c.args, c.stdinText);
        EXPECT_EQ(result.exitCode, c.code) << result.err;
        EXPECT_EQ(result.out, c.out);
        // The same message is expected with and without the switch: /y skips the question, not the
        // explanation.
        EXPECT_EQ(result.err, "The program file \"" + program +
                                  "\" named by the registration of \"Tessaguard Services\" "
                                  "cannot be found (" +
                                  (c.fileExists ? "not executable" : "no such file") +
                                  ").\nIt may have been uninstalled already.\n");
        EXPECT_EQ(Registered("TessaguardSvc"), !c.removed);
        EXPECT_TRUE(Registered("Other"));
    }
}

struct ErrorCase {
    std::vector<std::string> args;
    int code;
    std::string err;  // must appear in stderr
};

TEST_F(ProgramsTool, BadNamesAndUsage) {
    // This script would run and leave a record, so a record missing at the end proves that no case
    // started it.
    const std::string script = WriteUninstaller(kBlankDir, "exit 0");
    RegisterOurs("\"" + script + "\" -u");
    Register("NoCommand", {{"DisplayName", REG_SZ, "No Command"}});
    // A string of another type is no command either.
    Register("WrongType", {{"DisplayName", REG_SZ, "Twin"}, {"UninstallString", REG_DWORD, ""}});
    // Differs from WrongType's display name in case alone, and both match TWIN, so the name is
    // ambiguous although one of the two has no usable command.
    Register("Twin2", {{"DisplayName", REG_SZ, "twin"}, {"UninstallString", REG_SZ, script}});
    // Blanks alone split into an empty program. With no DisplayName the message falls back on the
    // key name.
    Register("Empty", {{"UninstallString", REG_SZ, "   "}});
    const std::string usage = "Usage: wincompat programs list";
    // Exit code 1 is for a well-formed command that fails, 2 for wrong usage, which includes an
    // empty name and an unknown switch.
    const ErrorCase cases[] = {
        {{"programs", "uninstall", "Nope"}, 1, "ERROR: No installed program is named \"Nope\"."},
        // A key name is one subkey, never a path below one.
        {{"programs", "uninstall", "TessaguardSvc\\Extra"}, 1, "No installed program is named"},
        {{"programs", "uninstall", "NoCommand"},
         1,
         "ERROR: The registration of \"No Command\" (NoCommand) has no UninstallString"},
        {{"programs", "uninstall", "WrongType"}, 1, "(WrongType) has no UninstallString"},
        {{"programs", "uninstall", "TWIN"},
         1,
         "\"TWIN\" is the display name of several installed programs (Twin2, WrongType)"},
        {{"programs", "uninstall", "Empty"},
         1,
         "ERROR: The UninstallString of \"Empty\" names no "
         "program."},
        {{"programs"}, 2, usage},
        {{"programs", "list", "TessaguardSvc"}, 2, usage},
        {{"programs", "remove", "TessaguardSvc"}, 2, usage},
        {{"programs", "uninstall"}, 2, usage},
        {{"programs", "uninstall", ""}, 2, usage},
        {{"programs", "uninstall", "TessaguardSvc", "Other"}, 2, usage},
        {{"programs", "uninstall", "/q", "TessaguardSvc"}, 2, "ERROR: Unknown switch \"/q\"."},
    };
    for (const ErrorCase& c : cases) {
        std::string shown;
        for (const std::string& arg : c.args) shown += "[" + arg + "] ";
        SCOPED_TRACE(shown);
        tgtest::ChildResult result = Run(c.args);
        EXPECT_EQ(result.exitCode, c.code) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    }
    // None of them ran the uninstaller or touched the list.
    EXPECT_FALSE(tgtest::FileExists(record));
    EXPECT_TRUE(Registered("TessaguardSvc"));
    EXPECT_TRUE(Registered("Twin2"));
}

}  // namespace
