// The program's version, printed "%d.%d" (0.992), and the game it was built
// for; every window title, the start-up banner and the uninstall registration
// show them. The numbers are defined in common/build_version.cpp, a build
// setting of each program (the tests build a newer one beside it).
#pragma once

#include <string>

extern const int VersionMajor;
extern const int VersionMinor;
inline constexpr char GameTitle[] = "Ashen Meridian";

// "0.992".
std::string ProgramVersionText();
