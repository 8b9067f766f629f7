// The game client file step of the install sequence: the client libraries,
// pages and data file written into "<game directory>/tg", and the client
// configuration that switches the client on.
#pragma once

#include <string>

class wxTextCtrl;

// Writes the stages "Installing Tessaguard DLLs" and "Enabling Tessaguard
// Client" to `text`. `gameDirectory` is UTF-8, without a trailing separator;
// `noOverwrite` keeps files that exist, silently. Failures are written and
// never end the install. Returns whether every file and the configuration
// were written (the "OK" words stand either way).
bool InstallClientFiles(wxTextCtrl* text, const std::string& gameDirectory, bool noOverwrite);
