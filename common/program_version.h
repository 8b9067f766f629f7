// The program's version, printed "%d.%d" (0.992); every window title, the
// start-up banner and the uninstall registration show it. The game the
// build is made for (GameTitle) is a build setting: site_settings.h.
#pragma once

inline constexpr int VersionMajor = 0;
inline constexpr int VersionMinor = 992;
