// The command line: the option table, the parsed command line that the
// whole run asks, and the checks that turn it into the run options.
#pragma once

#include <wx/chartype.h>
#include <wx/string.h>

#include <optional>
#include <string>

class wxCmdLineParser;

#include "common/program_version.h"
#include "engine/sequence_page.h"

// The run options: the command line, read once by the command-line checks
// at start-up. The main frame holds them; nothing asks the parser again.
struct RunOptions {
    bool install = false;                     // "i": the install page first, to install
    bool uninstall = false;                   // "u": the install page first, to remove
    bool agreementAccepted = false;           // "i-accept-the-tg-eula": the agreement is not shown
    bool noUninstall = false;                 // no uninstaller copy and no registration
    std::optional<wxString> uninstallerPath;  // "uninstaller-path", when given
    bool noPrompts = false;                   // ask nothing; the pages move on by themselves
    bool noDisplay = false;                   // show nothing; error boxes are suppressed
    bool noErrorsTga = false;                 // suppress the two TessSvcA installation errors
    bool installDlls = false;                 // write the game-side client files
    bool installNoOverwrite = false;          // keep game-side files that already exist
    bool skipTests = false;                   // no test page after installing
    wxString installDllsPath;                 // the game directory for the client files
    wxString reportPath;                      // "report": the JSON report's file, when given
    std::optional<std::string> game;          // "game": the game that needs the services
    bool allowDowngrade = false;              // "allow-downgrade": replace a newer installation
};

// The parsed command line, kept for the whole run. The run options are read
// from it once; later stages read those.
extern wxCmdLineParser* cmdLineParser;

// Parses the command line and returns its run options. Empty on help, a
// syntax error, or an option that the checks refuse ("no-prompts" or
// "no-display" without "i" or "u", ...), once the texts have gone to boxes,
// or to standard error when those are off: the run ends with exit code 2.
std::optional<RunOptions> ReadRunOptions(int argc, wxChar** argv);

// The same, into the run options that `mainFrame` holds; false when the
// command line was refused.
bool EvaluateOptions(int argc, wxChar** argv);

// The checks of a report file that every way of the program makes: it
// names a file, outside the system directory's folders. False once the
// refusal has been said (the run ends with exit code 2).
bool AcceptReportFile(const wxString& path);

// Off where no window can be shown (no display, or a run without windows).
void SetCommandLineBoxesShown(bool shown);

// Whether the command line is accepted and asks for a run that shows no
// window at all: "no-display" with "i" or "u", and no agreement to answer
// ("i-accept-the-tg-eula" or "u"). Parses quietly: prints nothing and leaves
// `cmdLineParser` alone.
bool IsWindowlessRun(int argc, wxChar** argv);

// The health run that a command line asks for (--verify or --repair), with
// its report file when --report names one. kConflicting: both, or one of them
// with -i or -u.
struct HealthRequest {
    enum Kind { kNone, kVerify, kRepair, kConflicting } kind = kNone;
    wxString reportPath;
    bool reportGiven = false;
};
HealthRequest AskedHealthRun(int argc, wxChar** argv);

// What the install and uninstall sequences read, from the run options.
SequenceOptions SequenceOptionsFor(const RunOptions& options);

// Creates `cmdLineParser` and parses; true when the command line parsed
// cleanly. Otherwise the usage (after the diagnostic, for an error) has been
// given and `cmdLineParser` is null again.
bool ParseCommandLine(int argc, wxChar** argv);
