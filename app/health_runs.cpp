// The --verify and --repair runs (see health_runs.h).
#include "app/health_runs.h"

#include <wx/utils.h>

#include <cstdio>
#include <cstdlib>

#include "app/library_log.h"
#include "app/log_start.h"
#include "app/run_lock.h"
#include "app/without_windows.h"
#include "common/log.h"
#include "common/stage_record.h"
#include "engine/exit_codes.h"
#include "engine/fatal_ends.h"
#include "health/installation_checks.h"
#include "health/repair.h"
#include "platform/error_box.h"
#include "platform/process.h"
#include "report/run_report.h"

namespace {

void PrintChecks(const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results) printf("%s\n", CheckLine(result).c_str());
    fflush(stdout);
}

// The checks as stages of the report: OK or PROBLEM, with the reason.
std::vector<RecordedStage> ChecksAsStages(const std::vector<CheckResult>& results) {
    std::vector<RecordedStage> stages;
    for (const CheckResult& result : results) {
        stages.push_back(RecordedStage{result.label, result.ok ? "OK" : "PROBLEM",
                                       result.ok ? "ok" : "error", result.problem});
    }
    return stages;
}

std::string SystemDescription() {
    return wxGetOsDescription().utf8_string();
}

// The report, when --report named a file; a report that cannot be written
// is said on standard error and does not change the exit code.
void WriteReportIfAsked(const HealthRequest& request, RunReport report) {
    if (request.reportPath.empty()) return;
    report.ended = ReportTimeNow();
    const DWORD error = WriteRunReport(request.reportPath.utf8_string(), report);
    if (error != ERROR_SUCCESS) {
        fprintf(stderr, "tgsvc: the report could not be written to %s: %s\n",
                request.reportPath.utf8_str().data(), SystemErrorText(error).utf8_str().data());
    }
}

RunReport StartReport(const char* action) {
    RunReport report;
    report.action = action;
    report.machineName = wxGetHostName().utf8_string();
    report.system = SystemDescription();
    report.bitness = IsWow64() || sizeof(void*) == 8 ? 64 : 32;
    report.started = ReportTimeNow();
    return report;
}

[[noreturn]] void EndHealthRun(const HealthRequest& request, RunReport report,
                               const std::vector<RecordedStage>& mends,
                               const std::vector<CheckResult>& results) {
    const bool healthy = AllHold(results);
    report.stages = mends;
    for (const RecordedStage& stage : ChecksAsStages(results)) report.stages.push_back(stage);
    report.verdict = healthy ? "passed" : "failed";
    report.exitCode = healthy ? kExitDone : kExitUnhealthy;
    WriteReportIfAsked(request, report);
    exit(report.exitCode);
}

[[noreturn]] void Verify(const HealthRequest& request) {
    RunReport report = StartReport("verify");
    const std::vector<CheckResult> results = CheckInstallation();
    PrintChecks(results);
    EndHealthRun(request, report, {}, results);
}

// The checks' lines close the log too, so that a support reader sees where
// the repair left the machine.
void LogChecks(const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results) LogText(nullptr, CheckLine(result) + "\n");
}

[[noreturn]] void Repair(const HealthRequest& request) {
    RunReport report = StartReport("repair");
    if (!IsUserAdmin()) EndForNonAdministrator();
    const std::vector<CheckResult> before = CheckInstallation();
    if (!AnythingToRepair(before)) {
        // Nothing is touched, the log included.
        printf("Nothing to repair.\n");
        PrintChecks(before);
        EndHealthRun(request, report, {}, before);
    }
    RouteLibraryLog(false);
    TakeRunLock(RunLockWait::kEndAtOnce);
    StartFreshLog();
    // The banner leaves its last line open for the install's first stage.
    LogText(nullptr, "\nRepairing the installed services\n");
    StartStageRecord();
    RepairInstallation(before);
    const std::vector<CheckResult> after = CheckInstallation();
    LogChecks(after);
    PrintChecks(after);
    EndHealthRun(request, report, RecordedStages(), after);
}

}  // namespace

void RunHealthCheck(int& argc, wxChar** argv, const HealthRequest& request) {
    StartLibraryWithoutWindows(argc, argv);
    SetErrorBoxesShown(false);
    BuildTextStyles();
    if (request.kind == HealthRequest::kConflicting) {
        fputs("tgsvc: --verify and --repair each stand alone (without -i, -u or the other)\n",
              stderr);
        exit(kExitBadCommandLine);
    }
    if (request.kind == HealthRequest::kVerify) Verify(request);
    Repair(request);
}
