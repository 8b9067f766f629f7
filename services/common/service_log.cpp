// The service log (see service_log.h).
#include "services/common/service_log.h"

#include <cstdio>

#include "engine/components.h"
#include "platform/win32.h"

namespace services {
namespace {

// The log directory's two levels, as the setup program's log makes them.
void MakeLogDirectory() {
    CreateDirectoryA((components::SystemDirectory() + components::kLogFilesSubdirectory).c_str(),
                     nullptr);
    CreateDirectoryA(components::LogDirectory().c_str(), nullptr);
}

std::string TimeStamp() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[64];
    snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", now.wYear, now.wMonth, now.wDay,
             now.wHour, now.wMinute, now.wSecond);
    return text;
}

bool AppendLine(const std::string& path, const std::string& line) {
    HANDLE file =
        CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == line.size();
}

}  // namespace

ServiceLog::ServiceLog(std::string path) : path_(std::move(path)) {}

void ServiceLog::Write(const std::string& text) {
    const std::string line = TimeStamp() + "  " + text + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    if (AppendLine(path_, line)) return;
    // The first line, or the directory went away: make it and try once more.
    MakeLogDirectory();
    AppendLine(path_, line);
}

}  // namespace services
