// The base locations of the components table.
#include "common/components.h"

namespace components {

namespace {

// The system code page is UTF-8: a directory whose name is not UTF-8 text
// cannot be named in it, and a conversion would make it shorter or another.
bool IsCodePageText(const char* text, int length) {
    return length == 0 ||
           MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text, length, nullptr, 0) > 0;
}

}  // namespace

std::string SystemDirectory() {
    char path[1024];
    UINT length = GetSystemDirectoryA(path, sizeof path);
    if (length == 0 || length >= sizeof path) return std::string();
    if (!IsCodePageText(path, static_cast<int>(length))) return std::string();
    return std::string(path, length);
}

bool SystemDirectoryIsNotText() {
    char path[1024];
    UINT length = GetSystemDirectoryA(path, sizeof path);
    return length > 0 && length < sizeof path && !IsCodePageText(path, static_cast<int>(length));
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

std::string DriversDirectory() {
    return InSystemDirectory(kDriversSubdirectory);
}

std::string LogDirectory() {
    return InSystemDirectory(kLogSubdirectory);
}

std::string ServiceImagePathA() {
    return InSystemDirectory(kImageA);
}

std::string ServiceImagePathB() {
    return InSystemDirectory(kImageB);
}

std::string DriverImagePath() {
    return InSystemDirectory(std::string(kDriversSubdirectory) + kImageK);
}

std::string ProgramLogPath() {
    return InSystemDirectory(std::string(kLogSubdirectory) + kProgramLog);
}

std::string ServiceLogPathA() {
    return InSystemDirectory(std::string(kServiceLogPrefix) + kServiceLogA);
}

std::string ServiceLogPathB() {
    return InSystemDirectory(std::string(kServiceLogPrefix) + kServiceLogB);
}

}  // namespace components
