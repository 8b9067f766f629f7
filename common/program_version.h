// The program's version, printed "%d.%d" (0.992), and the game it was built
// for; every window title, the start-up banner and the uninstall registration
// show them.
#pragma once

inline constexpr int VersionMajor = 0;
inline constexpr int VersionMinor = 992;
inline constexpr char GameTitle[] = "Ashen Meridian";
