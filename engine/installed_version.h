// Whether the components on the machine are newer than the ones this
// program carries: several games ship their own builds of the setup program,
// and the newest installed version wins. An install keeps a newer one
// unless told to replace it.
#pragma once

#include <optional>
#include <string>

#include "platform/win32.h"

// What the machine has installed, as far as versions go.
struct InstalledVersions {
    bool serviceA = false;                      // the TessSvcA service exists
    std::optional<DWORD> serviceVersion;        // TessSvcA's registered "Version"
    std::optional<std::string> displayVersion;  // the Uninstall entry's "DisplayVersion"
};

// The text of a newer installation ("0.993", or "TessSvcA version 1031"
// when only the service says so); empty when what is installed is not
// newer than this program (same, older, unreadable, or no TessSvcA).
std::string NewerInstalledVersion(const InstalledVersions& installed, int programMajor,
                                  int programMinor, DWORD carriedServiceVersion);

// Whether "major.minor" (a DisplayVersion) is above the given version;
// false for a text of another form.
bool DisplayVersionIsNewer(const std::string& text, int major, int minor);

// What this machine has installed, read without changing anything.
InstalledVersions ReadInstalledVersions();

// NewerInstalledVersion for this machine and this program.
std::string NewerVersionOnThisMachine();
