// The option table and the command-line checks of start-up.
#include "app/options.h"

#include <wx/cmdline.h>
#include <wx/msgdlg.h>
#include <wx/msgout.h>

#include <memory>
#include <optional>

#include "app/main_frame.h"
#include "common/error_box.h"
#include "common/shared_texts.h"
#include "engine/exit_codes.h"
#include "engine/game_list.h"
#include "report/report_place.h"

// Turns the command line into run options and answers two narrower questions about it without
// printing anything. ReadRunOptions parses through ParseCommandLine, which leaves the parser in
// `cmdLineParser`, then applies the checks in order and stops at the first refusal. AskedHealthRun
// and IsWindowlessRun parse the same table with local parsers and muted output. Refusals go
// through CommandLineMessage, so SetCommandLineBoxesShown has to be called before the parse to
// decide where they appear. SequenceOptionsFor maps accepted options to what the sequences read.
wxCmdLineParser* cmdLineParser = nullptr;

namespace {

// The sixteen entries of the setup program, the three of its health runs
// and reports, the two of the games that share the services, and the
// terminator. Every entry has flags 0 but "help"; the
// options take a string; nothing is mandatory and there are no positional
// parameters.
const wxCmdLineEntryDesc optionTable[] = {
    {wxCMD_LINE_SWITCH, "h", "help", "Display this help message", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, "v", "verbose", "Display normal messages to the console",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "vv", "vverbose", "Display detailed messages to the console",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "vvv", "vvverbose",
     "Display detailed and debug level messages to the console", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "i", "install", "Install the Tessaguard services", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "", "no-uninstall", "Do not register tgsvc with Windows for un-installing",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "", "uninstaller-path",
     "Copy and register the un-installer at the given location", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "", "install-dlls", "Install the Tessaguard DLLs at the given location",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "", "install-nooverwrite",
     "Do not install the files if the 'tg' directory already exists", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "u", "uninstall", "Uninstall the Tessaguard services", wxCMD_LINE_VAL_NONE,
     0},
    {wxCMD_LINE_SWITCH, "", "no-prompts",
     "Do not prompt user for anything (Must be used with -i or -u)", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "", "no-display",
     "Do not display anything on screen except for errors (Must be used with -i or -u)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "", "skip-tests", "Do not test the services after installing",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "", "no-errors-tga",
     "Do not display errors regarding the installation of TessSvcA", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "", "i-accept-the-tg-eula", "I Accept the Tessaguard EULA",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "e", "eula", "Display the Tessaguard EULA", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "", "verify",
     "Check the installed services without changing anything (prints one line per check)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "", "repair", "Mend what --verify finds, without a window",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, "", "report", "Write a JSON report of the run to the given file",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "", "game",
     "With -i or -u: the game (letters, digits, '.', '-', '_') that needs the services",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, "", "allow-downgrade",
     "With -i: replace an installed version that is newer than this one", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

bool commandLineBoxesShown = true;

// The texts of the command-line checks go to a box where windows can be
// shown (they come before "no-display" is known, so they are shown whatever
// it says), and to standard error where none can.
void CommandLineMessage(const wxString& text) {
    if (commandLineBoxesShown) {
        wxMessageBox(text, "Message", wxOK | wxCENTRE);
    } else {
        wxMessageOutputStderr().Output(text + "\n");
    }
}

// Says why the command line is refused; the run then ends with exit code 2.
bool Refuse(const wxString& text) {
    CommandLineMessage(text);
    // The fixed false lets a check refuse with `return Refuse(...)`. ReadRunOptions returns an
    // optional, so it drops this value and returns nullopt itself.
    return false;
}

// An option that names a directory names one: an empty value would put the
// files at the top of the file system. False when it was refused.
bool AcceptDirectory(const wxCmdLineParser& parser, const char* option) {
    wxString value;
    // An absent option passes, as does one with a value; the one case left, given but empty, falls
    // through to the refusal.
    if (!parser.Found(option, &value) || !value.empty()) return true;
    return Refuse(wxString::Format(
        "  **ERROR:  The %s command-line option needs a directory; it was given none.", option));
}

bool InstallOrUninstallGiven(const wxCmdLineParser& parser) {
    return parser.Found("i") || parser.Found("u");
}

// "game" names one game for an install or an uninstall; "allow-downgrade"
// belongs to an install. False when the command line was refused.
bool ReadGameOptions(const wxCmdLineParser& parser, RunOptions* options) {
    wxString game;
    if (parser.Found("game", &game)) {
        if (!InstallOrUninstallGiven(parser)) {
            return Refuse("  **ERROR:  The game command-line option needs -i or -u.");
        }
        // The ASCII test comes first, so the id that IsValidGameId receives has one byte per
        // character and no multi-byte sequences.
        if (!game.IsAscii() || !IsValidGameId(game.utf8_string())) {
            // The cast gives %d the int it expects, whatever integer type the constant has.
            return Refuse(wxString::Format(
                "  **ERROR:  The game command-line option needs an id of 1 to %d letters, "
                "digits, '.', '-' or '_'; \"%s\" is not one.",
                static_cast<int>(kMaxGameIdLength), game));
        }
        options->game = game.utf8_string();
    }
    if (parser.Found("allow-downgrade")) {
        // Stricter than the game option: "-u" with "game" passes, but "-u" with "allow-downgrade"
        // and no "-i" is refused.
        if (!parser.Found("i")) {
            return Refuse("  **ERROR:  The allow-downgrade command-line switch needs -i.");
        }
        options->allowDowngrade = true;
    }
    return true;
}

// "report" belongs to a run that changes or checks the machine. False when
// it was refused.
bool AcceptReport(const wxString& path) {
    // Reads the global parser, so this may run only after ParseCommandLine has returned true;
    // before that, or after a failed parse, the pointer is null.
    if (!InstallOrUninstallGiven(*cmdLineParser)) {
        return Refuse(
            "  **ERROR:  The report command-line option needs -i, -u, --verify or --repair.");
    }
    return AcceptReportFile(path);
}

// Says nothing: the quiet parses that choose a run's way.
class SilentOutput : public wxMessageOutput {
  public:
    void Output(const wxString&) override {}
};

// Both help (-1) and a syntax error (above 0) count as not parsed. Parse(false) leaves out the
// usage text but still reports errors through the current wxMessageOutput, which is why that is
// swapped for the duration.
bool ParseQuietly(wxCmdLineParser& parser) {
    SilentOutput silent;
    wxMessageOutput* previous = wxMessageOutput::Set(&silent);
    const bool parsed = parser.Parse(false) == 0;
    // `silent` lives on this stack frame, so the previous output has to be back before the
    // function returns; otherwise later messages would go through a dangling pointer.
    wxMessageOutput::Set(previous);
    return parsed;
}

}  // namespace

bool ParseCommandLine(int argc, wxChar** argv) {
    cmdLineParser = new wxCmdLineParser(optionTable, argc, argv);
    // Parse(false) holds back the usage text, so that the error message can come first and Usage()
    // is called from one place for help and errors alike.
    switch (cmdLineParser->Parse(false)) {
        case 0:
            return true;
        case -1:  // help asked for
            break;
        default:  // the parser has already given its own diagnostic
            CommandLineMessage("  **ERROR: Error in command-line option specified.\n");
            break;
    }
    // Help and errors both arrive here. The usage comes from the parser's own table, so it is
    // printed before the parser is deleted; the pointer is then cleared so that it does not
    // dangle.
    cmdLineParser->Usage();
    delete cmdLineParser;
    cmdLineParser = nullptr;
    return false;
}

std::optional<RunOptions> ReadRunOptions(int argc, wxChar** argv) {
    if (!ParseCommandLine(argc, argv)) return std::nullopt;
    RunOptions options;
    // With the program name alone there is nothing to check and the defaults stand. The parse
    // above has still run, so `cmdLineParser` is set in this case too.
    if (argc <= 1) return options;
    // The first refusal ends the checks: if both options are empty, only "install-dlls" is
    // reported.
    if (!AcceptDirectory(*cmdLineParser, "install-dlls") ||
        !AcceptDirectory(*cmdLineParser, "uninstaller-path")) {
        return std::nullopt;
    }

    if (cmdLineParser->Found("no-prompts")) {
        if (!InstallOrUninstallGiven(*cmdLineParser)) {
            Refuse(
                "  **ERROR:  You must specify install or un-install when using the no-prompts "
                "command-line switch.");
            return std::nullopt;
        }
        options.noPrompts = true;
    }
    if (cmdLineParser->Found("no-display")) {
        if (!InstallOrUninstallGiven(*cmdLineParser)) {
            Refuse(
                "  **ERROR:  You must specify install or un-install when using the no-display "
                "command-line switch.");
            return std::nullopt;
        }
        // Showing nothing implies asking nothing, so "-i --no-display" also sets noPrompts without
        // its own switch.
        options.noDisplay = true;
        options.noPrompts = true;
        // Takes effect at once, outside the returned options, and stays in effect if a later check
        // refuses the command line. Those later refusals still appear, because CommandLineMessage
        // follows its own flag.
        SetErrorBoxesShown(false);
    }
    if (cmdLineParser->Found("skip-tests")) options.skipTests = true;
    if (cmdLineParser->Found("no-errors-tga")) options.noErrorsTga = true;
    wxString dllsPath;
    if (cmdLineParser->Found("install-dlls", &dllsPath)) {
        options.installDlls = true;
        options.installDllsPath = dllsPath;
    }
    if (cmdLineParser->Found("install-nooverwrite")) options.installNoOverwrite = true;
    // Found writes straight into the options. Without "report" it returns false, the path stays
    // empty and AcceptReport is not called.
    if (cmdLineParser->Found("report", &options.reportPath) && !AcceptReport(options.reportPath)) {
        return std::nullopt;
    }
    if (!ReadGameOptions(*cmdLineParser, &options)) return std::nullopt;
    // Read after the checks without harm: they ask the parser for "i" and "u", not these fields.
    options.install = cmdLineParser->Found("i");
    options.uninstall = cmdLineParser->Found("u");
    options.agreementAccepted = cmdLineParser->Found("i-accept-the-tg-eula");
    options.noUninstall = cmdLineParser->Found("no-uninstall");
    wxString uninstallerPath;
    // The optional stays unset when the option is absent. When set it is not empty, since
    // AcceptDirectory has already refused an empty value.
    if (cmdLineParser->Found("uninstaller-path", &uninstallerPath)) {
        options.uninstallerPath = uninstallerPath;
    }
    return options;
}

bool EvaluateOptions(int argc, wxChar** argv) {
    // `mainFrame` must exist by the time a command line is accepted. On a refusal the options it
    // holds are left as they were.
    const std::optional<RunOptions> options = ReadRunOptions(argc, argv);
    if (!options) return false;
    mainFrame->SetRunOptions(*options);
    return true;
}

bool AcceptReportFile(const wxString& path) {
    // Tested first so that an empty path gets the message about a missing file name rather than
    // reaching the folder test.
    if (path.empty()) return Refuse(texts::kReportWithoutFile);
    if (IsInSystemFolders(path.utf8_string())) return Refuse(texts::kReportInSystemFolders);
    return true;
}

void SetCommandLineBoxesShown(bool shown) {
    commandLineBoxesShown = shown;
}

HealthRequest AskedHealthRun(int argc, wxChar** argv) {
    wxCmdLineParser parser(optionTable, argc, argv);
    HealthRequest request;
    // A command line that does not parse is reported as kNone with no report. The diagnostic is
    // left to ParseCommandLine, which parses with normal output.
    if (!ParseQuietly(parser)) return request;
    if (parser.Found("verify")) request.kind = HealthRequest::kVerify;
    if (parser.Found("repair")) {
        // Relies on "verify" having been handled just above. "--verify --repair" goes from kVerify
        // to kConflicting, while "--repair" alone finds kNone and becomes kRepair.
        request.kind = request.kind == HealthRequest::kNone ? HealthRequest::kRepair
                                                            : HealthRequest::kConflicting;
    }
    if (request.kind != HealthRequest::kNone && InstallOrUninstallGiven(parser)) {
        request.kind = HealthRequest::kConflicting;
    }
    // Filled in whatever the kind, and the path is not checked here. An empty value gives
    // reportGiven true with an empty reportPath, which differs from no report at all;
    // AcceptReportFile is the check that refuses it.
    request.reportGiven = parser.Found("report", &request.reportPath);
    return request;
}

bool IsWindowlessRun(int argc, wxChar** argv) {
    wxCmdLineParser parser(optionTable, argc, argv);
    const bool parsed = ParseQuietly(parser);
    if (!parsed || !parser.Found("no-display") || !InstallOrUninstallGiven(parser)) return false;
    // "-i --no-display" alone gives false, because the agreement would still need an answer;
    // adding "i-accept-the-tg-eula", or using "-u", gives true. This has to match showAgreement in
    // SequenceOptionsFor, or a run taken as windowless could stop to show the agreement.
    return parser.Found("i-accept-the-tg-eula") || parser.Found("u");
}

SequenceOptions SequenceOptionsFor(const RunOptions& run) {
    SequenceOptions options;
    options.noErrorsTga = run.noErrorsTga;
    options.installDlls = run.installDlls;
    options.installNoOverwrite = run.installNoOverwrite;
    // Paths cross from wxString to std::string as UTF-8, here and for the uninstaller path below.
    options.installDllsPath = run.installDllsPath.utf8_string();
    // Shown unless it was accepted in advance or the run removes the services: "-i" alone gives
    // true, "-u" gives false even without the acceptance switch.
    options.showAgreement = !run.agreementAccepted && !run.uninstall;
    options.uninstallSwitch = run.uninstall;
    options.noUninstall = run.noUninstall;
    if (run.uninstallerPath) options.uninstallerPathOption = run.uninstallerPath->utf8_string();
    options.game = run.game;
    options.allowDowngrade = run.allowDowngrade;
    return options;
}
