// The command line: the option table, the parsed command line that the
// whole run asks, and the checks that turn it into the run options.
#pragma once

#include <wx/chartype.h>
#include <wx/string.h>

class wxCmdLineParser;

#include "engine/program_version.h"

// The parsed command line, kept for the whole run; later stages ask it with
// Found("i"), Found("u"), Found("uninstaller-path", &value) and the like.
extern wxCmdLineParser* cmdLineParser;

// Parses the command line and fills the run options of `mainFrame`. Ends the
// process with exit code 2 on help, a syntax error, or "no-prompts" /
// "no-display" without "i" or "u".
void EvaluateOptions(int argc, wxChar** argv);

// Creates `cmdLineParser` and parses; returns only when the command line
// parsed cleanly.
void ParseCommandLine(int argc, wxChar** argv);
