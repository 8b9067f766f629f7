// The service log (see service_log.h).
#include "services/common/service_log.h"

#include <cstdio>

#include "common/components.h"
#include "platform/system_facts.h"
#include "platform/win32.h"
#include "services/common/file_replace.h"

namespace services {
namespace {

// One line end per system, the one its own text files and the setup
// program's log use: CR LF on Windows, LF here.
constexpr char kLineEnd[] = LINE_END;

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

std::string Line(const std::string& text) {
    return TimeStamp() + "  " + text + kLineEnd;
}

HANDLE OpenToAppend(const std::string& path) {
    return CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

HANDLE OpenToRead(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                       nullptr);
}

unsigned long long SizeOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return 0;
    return static_cast<unsigned long long>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
}

// The whole file when it holds at most `limit` bytes; otherwise nothing
// (a log grown without bound by an older program is not worth reading).
std::string ReadUpTo(const std::string& path, size_t limit) {
    HANDLE file = OpenToRead(path);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string text;
    const unsigned long long size = SizeOf(file);
    if (size <= limit) {
        text.resize(static_cast<size_t>(size));
        DWORD got = 0;
        if (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)) got = 0;
        text.resize(got);
    }
    CloseHandle(file);
    return text;
}

// The newest whole lines of `text` that fit in `keep` bytes (a line ends at
// its line feed, after a carriage return or not).
std::string NewestLines(const std::string& text, size_t keep) {
    if (text.size() <= keep) return text;
    const size_t from = text.size() - keep;
    // Unless the cut falls just after a line's end, the cut line goes too.
    if (text[from - 1] == '\n') return text.substr(from);
    const size_t lineEnd = text.find('\n', from);
    return lineEnd == std::string::npos ? "" : text.substr(lineEnd + 1);
}

bool AppendLine(HANDLE file, const std::string& line) {
    DWORD written = 0;
    return WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
           written == line.size();
}

}  // namespace

ServiceLog::ServiceLog(std::string path, size_t maxBytes)
    : path_(std::move(path)), maxBytes_(maxBytes) {}

void ServiceLog::Write(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteSummary(throttle_.TakeHeldBack(GetTickCount(), true));
    Append(text);
}

void ServiceLog::WriteThrottled(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    unsigned heldBack = 0;
    const bool admitted = throttle_.Admit(GetTickCount(), &heldBack);
    WriteSummary(heldBack);
    if (admitted) Append(text);
}

void ServiceLog::WriteDueSummary() {
    std::lock_guard<std::mutex> lock(mutex_);
    WriteSummary(throttle_.TakeHeldBack(GetTickCount(), false));
}

void ServiceLog::WriteSummary(unsigned heldBack) {
    if (heldBack == 0) return;
    Append(std::to_string(heldBack) + " more lines like these within " +
           std::to_string(kThrottleWindowMs / 1000) + " s not logged one by one");
}

void ServiceLog::Append(const std::string& text) {
    const std::string line = Line(text);
    HANDLE file = OpenToAppend(path_);
    if (file == INVALID_HANDLE_VALUE) {
        // The first line, or the directory went away: make it and try once more.
        MakeLogDirectory();
        file = OpenToAppend(path_);
        if (file == INVALID_HANDLE_VALUE) return;
    }
    if (SizeOf(file) + line.size() > maxBytes_) {
        CloseHandle(file);
        // Without the cut the line is not written: the limit holds.
        if (!CutOlderLines()) return;
        file = OpenToAppend(path_);
        if (file == INVALID_HANDLE_VALUE) return;
    }
    AppendLine(file, line);
    CloseHandle(file);
}

// Keeps the newest half of the limit, after a line that marks the cut; the
// shortened log replaces the old one in one step.
bool ServiceLog::CutOlderLines() {
    const std::string old = ReadUpTo(path_, 2 * maxBytes_);
    const std::string kept = NewestLines(old, maxBytes_ / 2);
    std::string text;
    if (old.empty()) {
        text = Line("(older lines cut here)");
    } else {
        text =
            Line("(older lines cut here: " + std::to_string(old.size() - kept.size()) + " bytes)");
    }
    text += kept;
    return ReplaceFileContents(path_, reinterpret_cast<const BYTE*>(text.data()), text.size()) ==
           ERROR_SUCCESS;
}

}  // namespace services
