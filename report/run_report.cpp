// The JSON report of a run (see run_report.h).
#include "report/run_report.h"

#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "common/program_version.h"
#include "report/report_place.h"

namespace {

using Json = nlohmann::ordered_json;

// A stage recorded without a kind is reported with the kind "error", so the field is present
// either way.
Json StageJson(const RecordedStage& stage) {
    return Json{{"label", stage.label},
                {"result", stage.word},
                {"kind", stage.kind ? StageKindName(*stage.kind) : "error"},
                {"details", stage.details}};
}

// "C:\\Reports\\pc1.json" -> "C:\\Reports" and "pc1.json"; a bare name is
// in the current directory.
void SplitPath(const std::string& path, std::string* directory, std::string* name) {
    // Where PATH_SEP is "/", a backslash is an ordinary character of a name; otherwise both
    // separators split the path.
    const size_t separator = path.find_last_of(PATH_SEP[0] == '/' ? "/" : "\\/");
    if (separator == std::string::npos) {
        directory->assign(1, '.');
        *name = path;
        return;
    }
    *directory = separator == 0 ? path.substr(0, 1) : path.substr(0, separator);
    *name = path.substr(separator + 1);
}

}  // namespace

std::string ReportTimeNow() {
    return ReportTimeOf(std::chrono::system_clock::now());
}

std::string ReportTimeOf(std::chrono::system_clock::time_point when) {
    using namespace std::chrono;
    // The calendar of <chrono> works out the UTC date alike on both systems
    // (no gmtime_r there, no gmtime_s here).
    const sys_seconds second = floor<seconds>(when);
    // floor rounds down for times before 1970 as well, so second - day stays between 0 and 86399.
    // A remainder of 13209 seconds, for example, becomes 03:40:09.
    const sys_days day = floor<days>(second);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{second - day};
    // A date with a four-digit year takes 20 characters and the ending null.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

std::string RunReportJson(const RunReport& report) {
    // Started as an explicit array so that a run without stages gives [] and not null.
    Json stages = Json::array();
    for (const RecordedStage& stage : report.stages) stages.push_back(StageJson(stage));
    const Json document{
        {"program", "tgsvc"},
        {"version", ProgramVersionText()},
        {"action", report.action},
        {"machine",
         Json{
             {"name", report.machineName}, {"system", report.system}, {"bitness", report.bitness}}},
        {"started", report.started},
        {"ended", report.ended},
        {"stages", stages},
        {"games", report.games},
        {"verdict", report.verdict},
        {"exitCode", report.exitCode},
    };
    // Bytes that are not UTF-8 (a path from elsewhere) become U+FFFD rather
    // than ending the report.
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

DWORD WriteRunReport(const std::string& path, const RunReport& report) {
    std::string directoryPath, name;
    SplitPath(path, &directoryPath, &name);
    // A path that ends in a separator, such as "C:\Reports\", leaves no file name; it is refused
    // before anything is opened or created.
    if (name.empty()) return ERROR_INVALID_NAME;
    HANDLE directory = OpenDirectoryNoFollowA(directoryPath.c_str());
    if (directory == INVALID_HANDLE_VALUE) return GetLastError();
    // The command line refused these folders; one reached through a link
    // made since is refused here.
    if (IsSystemFolder(directory)) {
        CloseHandle(directory);
        return ERROR_ACCESS_DENIED;
    }
    // Zeroed so that an empty name can tell the clean-up at the end that there is no temporary
    // file to delete.
    char temporary[MAX_PATH] = {};
    HANDLE file = CreateTemporaryFileInA(directory, temporary, sizeof temporary);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS) {
        const std::string text = RunReportJson(report);
        DWORD written = 0;
        const bool complete =
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size() && SetFileRunnable(file, FALSE);
        // A short write can succeed without setting a last error. ERROR_DISK_FULL then stands in,
        // since a zero here would let the incomplete file be renamed over the target.
        if (!complete) error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
        // The file is closed even after a failed write, and before the rename, because it was
        // opened without sharing. A failure to close counts only when no earlier error is held.
        if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
    }
    // Both names lie in the one open directory, so the rename cannot be led elsewhere if the path
    // changes meanwhile.
    if (error == ERROR_SUCCESS && !MoveFileInA(directory, temporary, name.c_str())) {
        error = GetLastError();
    }
    // After a successful rename the temporary name is gone and nothing is deleted. After a failure
    // the first error is still the one returned, whatever the deletion does.
    if (error != ERROR_SUCCESS && temporary[0]) DeleteFileInA(directory, temporary);
    CloseHandle(directory);
    return error;
}
