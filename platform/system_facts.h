// What differs between the two systems as plain facts (texts and flags),
// for shared code to use without a preprocessor condition of its own. With
// platform/win32.h, this is the seam: a difference in behaviour that is more
// than a fact goes into a file pair (linux/x.cpp beside windows/x.cpp) that
// the build's source list picks.
#pragma once

#ifdef _WIN32
// Paths are built by appending literals that begin with a separator to a
// directory without a trailing one: PATH_SEP "TessSvcA.exe".
#define PATH_SEP "\\"
// The setup program's own file name ends in it ("tgsvc" PROGRAM_SUFFIX);
// the services keep ".exe" on both systems.
#define PROGRAM_SUFFIX ".exe"
// How the system's own text files end a line.
#define LINE_END "\r\n"
// The service manager reads a kernel driver's recorded path as it stands,
// quotes and all (a quoted one does not load), so it is recorded bare; a
// program's path is a command line and is quoted on both systems.
inline constexpr bool kDriverPathRecordedBare = true;
// A 64-bit kernel loads only drivers that carry the platform's own signature.
inline constexpr bool kSignedDriversOnlyOn64Bit = true;
#else
#define PATH_SEP "/"
#define PROGRAM_SUFFIX ""
#define LINE_END "\n"
// The machine layer reads every recorded path as a command line.
inline constexpr bool kDriverPathRecordedBare = false;
// The machine layer loads any driver in its format.
inline constexpr bool kSignedDriversOnlyOn64Bit = false;
#endif
