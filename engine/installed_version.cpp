// Versions of what is installed against this program's (see
// installed_version.h).
#include "engine/installed_version.h"

#include <cstdio>

#include "common/components.h"
#include "common/program_version.h"
#include "common/service_version.h"
#include "platform/service_control.h"
#include "platform/service_handle.h"

namespace {

// Tells whether the machine already holds something newer than this program carries.
// NewerVersionOnThisMachine gathers the facts from the registry and the service manager;
// NewerInstalledVersion weighs them without touching the machine. The displayed version is
// compared first, then the service's own number. Whatever is missing or unreadable counts as not
// newer, and the answer is a text to show, empty when nothing newer is found.
std::optional<DWORD> ReadVersionNumber() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, components::kServiceKeyA, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD value = 0, size = sizeof value;
    // A value of more than four bytes does not fit and fails the read, so it counts as absent.
    const LSTATUS read = RegQueryValueExA(key, components::kVersionValue, nullptr, nullptr,
                                          reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS) return std::nullopt;
    return value;
}

std::optional<std::string> ReadDisplayVersion() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, components::kUninstallKey, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    char data[64];
    // One byte is held back for the terminator set below, since registry strings may be stored
    // without one.
    DWORD size = sizeof data - 1, type = 0;
    const LSTATUS read = RegQueryValueExA(key, components::kDisplayVersionValue, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::nullopt;
    data[size] = '\0';
    return std::string(data);
}

bool ServiceAIsInstalled() {
    ServiceHandle manager(OpenServiceManager());
    // A manager that cannot be opened gives the same answer as a service that is not there.
    return manager && IsServiceInstalled(manager.get(), components::kServiceA);
}

}  // namespace

bool DisplayVersionIsNewer(const std::string& text, int major, int minor) {
    int installedMajor = 0, installedMinor = 0, length = 0;
    // %n stores how many characters were used and is not counted in the result. "2.5" uses 3 of 3;
    // "2.5.1" also yields two numbers but uses 3 of 5, so it is refused.
    if (sscanf(text.c_str(), "%d.%d%n", &installedMajor, &installedMinor, &length) != 2 ||
        static_cast<size_t>(length) != text.size() || installedMajor < 0 || installedMinor < 0) {
        return false;
    }
    // Compared as numbers, not text: 2.10 is newer than 2.9.
    return installedMajor > major || (installedMajor == major && installedMinor > minor);
}

std::string NewerInstalledVersion(const InstalledVersions& installed, int programMajor,
                                  int programMinor, DWORD carriedServiceVersion) {
    // Without TessSvcA there is nothing to keep: the install makes it again.
    if (!installed.serviceA) return "";
    if (installed.displayVersion &&
        DisplayVersionIsNewer(*installed.displayVersion, programMajor, programMinor)) {
        return *installed.displayVersion;
    }
    // Also reached when the displayed version is older or malformed, so a newer service alone is
    // enough. An equal number is not newer.
    if (installed.serviceVersion && *installed.serviceVersion > carriedServiceVersion) {
        return std::string(components::kServiceA) + " version " +
               std::to_string(*installed.serviceVersion);
    }
    return "";
}

InstalledVersions ReadInstalledVersions() {
    // Each fact is read on its own: without an Uninstall key the service version can still decide.
    return InstalledVersions{ServiceAIsInstalled(), ReadVersionNumber(), ReadDisplayVersion()};
}

std::string NewerVersionOnThisMachine() {
    return NewerInstalledVersion(ReadInstalledVersions(), VersionMajor, VersionMinor,
                                 services::kServiceVersion);
}
