// The machine-readable report of a run (--report=FILE): what ran, on which
// machine, when, each stage as the coloured report showed it, the verdict and
// the exit code, as one JSON document that docs/report.schema.json
// describes. It is written whole or not at all.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "common/stage_record.h"
#include "platform/win32.h"

struct RunReport {
    std::string action;       // "install", "uninstall", "tests", "verify" or "repair"
    std::string machineName;  // the computer's network name
    std::string system;       // the system's description, as the banner shows it
    int bitness = 64;         // 32 or 64
    std::string started;      // UTC, ISO 8601 ("2026-12-16T03:40:00Z")
    std::string ended;
    std::vector<RecordedStage> stages;
    std::vector<std::string> games;  // the games recorded as needing the services
    std::string verdict;             // "passed", "warning" or "failed"
    int exitCode = 0;
};

// The current time as RunReport keeps it: "2026-12-16T03:40:09Z", UTC, to
// the second (a part of a second is dropped).
std::string ReportTimeNow();
std::string ReportTimeOf(std::chrono::system_clock::time_point when);

// The document's text.
std::string RunReportJson(const RunReport& report);

// Writes the document to `path` (UTF-8): a new file of its own beside the
// target, renamed over it once complete; links are not followed (its
// directory is opened part by part: a link on the way that another user
// could have made fails) and a target that is not a plain file is left
// alone. The system directory and its folders are refused (access denied). Returns a Windows error
// code (ERROR_SUCCESS when written).
DWORD WriteRunReport(const std::string& path, const RunReport& report);
