// The program's version, printed "%d.%d" (0.992); every window title, the
// start-up banner and the uninstall registration show it. The numbers are
// defined in common/build_version.cpp, a build setting of each program (the
// tests build a newer one beside it). The game the build is made for
// (GameTitle) is a build setting too: site_settings.h.
#pragma once

#include <string>

extern const int VersionMajor;
extern const int VersionMinor;
// "0.992".
std::string ProgramVersionText();
