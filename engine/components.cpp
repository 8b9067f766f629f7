// The base locations of the components table.
#include "engine/components.h"

namespace components {

std::string SystemDirectory() {
    char path[1024];
    UINT length = GetSystemDirectoryA(path, sizeof path);
    if (length == 0 || length >= sizeof path) return std::string();
    return std::string(path, length);
}

namespace {

// The system directory followed by `tail`, or nothing when the system
// directory is unknown: a path that cannot be formed must not become a path
// at the top of the file system.
std::string InSystemDirectory(const std::string& tail) {
    std::string directory = SystemDirectory();
    return directory.empty() ? std::string() : directory + tail;
}

}  // namespace

std::string DriversDirectory() { return InSystemDirectory(kDriversSubdirectory); }

std::string LogDirectory() { return InSystemDirectory(kLogSubdirectory); }

std::string ServiceImagePathA() { return InSystemDirectory(kImageA); }

std::string ServiceImagePathB() { return InSystemDirectory(kImageB); }

std::string DriverImagePath() { return InSystemDirectory(std::string(kDriversSubdirectory) + kImageK); }

std::string ProgramLogPath() { return InSystemDirectory(std::string(kLogSubdirectory) + kProgramLog); }

std::string ServiceLogPathA() {
    return InSystemDirectory(std::string(kServiceLogPrefix) + kServiceLogA);
}

std::string ServiceLogPathB() {
    return InSystemDirectory(std::string(kServiceLogPrefix) + kServiceLogB);
}

}  // namespace components
