// The option table and the command-line checks of start-up.
#include "app/options.h"

#include <wx/cmdline.h>
#include <wx/msgdlg.h>

#include <cstdlib>

#include "app/exit_codes.h"
#include "app/main_frame.h"
#include "platform/error_box.h"

wxCmdLineParser* cmdLineParser = nullptr;

namespace {

// Sixteen entries and the terminator. Every entry has flags 0 but "help"; the
// two options take a string; nothing is mandatory and there are no
// positional parameters.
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
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// The boxes of the command-line checks come before "no-display" is known,
// so they are shown whatever it says.
void RejectCommandLine(const char* text) {
    wxMessageBox(text, "Message", wxOK | wxCENTRE);
    exit(kExitBadCommandLine);
}

bool InstallOrUninstallGiven() { return cmdLineParser->Found("i") || cmdLineParser->Found("u"); }

}  // namespace

void ParseCommandLine(int argc, wxChar** argv) {
    cmdLineParser = new wxCmdLineParser(optionTable, argc, argv);
    switch (cmdLineParser->Parse(false)) {
        case -1:  // help asked for
            cmdLineParser->Usage();
            delete cmdLineParser;
            exit(kExitBadCommandLine);
        case 0:
            return;
        default:  // the parser has already given its own diagnostic
            wxMessageBox("  **ERROR: Error in command-line option specified.\n", "Message",
                          wxOK | wxCENTRE);
            cmdLineParser->Usage();
            delete cmdLineParser;
            exit(kExitBadCommandLine);
    }
}

void EvaluateOptions(int argc, wxChar** argv) {
    ParseCommandLine(argc, argv);
    if (argc <= 1) return;

    MainFrame& frame = *mainFrame;
    if (cmdLineParser->Found("no-prompts")) {
        if (!InstallOrUninstallGiven()) {
            RejectCommandLine(
                "  **ERROR:  You must specify install or un-install when using the no-prompts "
                "command-line switch.");
        }
        frame.noPrompts = true;
    }
    if (cmdLineParser->Found("no-display")) {
        if (!InstallOrUninstallGiven()) {
            RejectCommandLine(
                "  **ERROR:  You must specify install or un-install when using the no-display "
                "command-line switch.");
        }
        frame.noDisplay = true;
        frame.noPrompts = true;
        SetErrorBoxesShown(false);
    }
    if (cmdLineParser->Found("skip-tests")) frame.skipTests = true;
    if (cmdLineParser->Found("no-errors-tga")) frame.noErrorsTga = true;
    wxString dllsPath;
    if (cmdLineParser->Found("install-dlls", &dllsPath)) {
        frame.installDlls = true;
        frame.installDllsPath = dllsPath;
    }
    if (cmdLineParser->Found("install-nooverwrite")) frame.installNoOverwrite = true;
}
