// The base locations of the components table.
#include "engine/components.h"

namespace components {

std::string SystemDirectory() {
    char path[1024];
    UINT length = GetSystemDirectoryA(path, sizeof path);
    if (length == 0 || length >= sizeof path) return std::string();
    return std::string(path, length);
}

std::string DriversDirectory() { return SystemDirectory() + kDriversSubdirectory; }

std::string LogDirectory() { return SystemDirectory() + kLogSubdirectory; }

std::string ServiceImagePathA() { return SystemDirectory() + kImageA; }

std::string ServiceImagePathB() { return SystemDirectory() + kImageB; }

std::string DriverImagePath() { return DriversDirectory() + kImageK; }

std::string ProgramLogPath() { return LogDirectory() + kProgramLog; }

std::string ServiceLogPathA() { return SystemDirectory() + kServiceLogPrefix + kServiceLogA; }

std::string ServiceLogPathB() { return SystemDirectory() + kServiceLogPrefix + kServiceLogB; }

}  // namespace components
