// The JSON report of a run (see run_report.h).
#include "report/run_report.h"

#include <ctime>
#include <nlohmann/json.hpp>

#include "common/program_version.h"
#include "report/report_place.h"

namespace {

using Json = nlohmann::ordered_json;

Json StageJson(const RecordedStage& stage) {
    return Json{{"label", stage.label},
                {"result", stage.word},
                {"kind", stage.kind.empty() ? "error" : stage.kind},
                {"details", stage.details}};
}

// "C:\\Reports\\pc1.json" -> "C:\\Reports" and "pc1.json"; a bare name is
// in the current directory.
void SplitPath(const std::string& path, std::string* directory, std::string* name) {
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
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &now);
#else
    gmtime_r(&now, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string RunReportJson(const RunReport& report) {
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
    if (name.empty()) return ERROR_INVALID_NAME;
    HANDLE directory = OpenDirectoryNoFollowA(directoryPath.c_str());
    if (directory == INVALID_HANDLE_VALUE) return GetLastError();
    // The command line refused these folders; one reached through a link
    // made since is refused here.
    if (IsSystemFolder(directory)) {
        CloseHandle(directory);
        return ERROR_ACCESS_DENIED;
    }
    char temporary[MAX_PATH] = {};
    HANDLE file = CreateTemporaryFileInA(directory, temporary, sizeof temporary);
    DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    if (error == ERROR_SUCCESS) {
        const std::string text = RunReportJson(report);
        DWORD written = 0;
        const bool complete =
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
            written == text.size() && SetFileRunnable(file, FALSE);
        if (!complete) error = GetLastError() ? GetLastError() : ERROR_DISK_FULL;
        if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
    }
    if (error == ERROR_SUCCESS && !MoveFileInA(directory, temporary, name.c_str())) {
        error = GetLastError();
    }
    if (error != ERROR_SUCCESS && temporary[0]) DeleteFileInA(directory, temporary);
    CloseHandle(directory);
    return error;
}
