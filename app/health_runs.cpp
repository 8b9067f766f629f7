// The --verify and --repair runs (see health_runs.h).
#include "app/health_runs.h"

#include <wx/utils.h>

#include <cstdio>
#include <utility>

#include "app/library_log.h"
#include "app/log_start.h"
#include "app/process_end.h"
#include "app/report_session.h"
#include "app/run_lock.h"
#include "app/windowless_run.h"
#include "common/error_box.h"
#include "common/log.h"
#include "engine/exit_codes.h"
#include "engine/fatal_ends.h"
#include "engine/game_list.h"
#include "health/installation_checks.h"
#include "health/repair.h"
#include "platform/process.h"

namespace {

void PrintChecks(const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results) printf("%s\n", CheckLine(result).c_str());
    fflush(stdout);
}

// The checks as stages of the report: OK or PROBLEM, with the reason.
StageRecords ChecksAsStages(const std::vector<CheckResult>& results) {
    StageRecords stages;
    for (const CheckResult& result : results) {
        stages.push_back(RecordedStage{result.label, result.ok ? "OK" : "PROBLEM",
                                       result.ok ? StageKind::kOk : StageKind::kError,
                                       result.problem});
    }
    return stages;
}

// The report's stages are the repair's, when it made one, then the checks.
int EndHealthRun(const std::vector<CheckResult>& results, StageRecords stages = {}) {
    const int exitCode = AllHold(results) ? kExitDone : kExitUnhealthy;
    const StageRecords checks = ChecksAsStages(results);
    stages.insert(stages.end(), checks.begin(), checks.end());
    FinishRunReport(exitCode, stages);
    return exitCode;
}

// The games that the installation is kept for, after the checks.
void PrintGames() {
    std::vector<std::string> games;
    const DWORD error = ReadGameList(&games);
    if (error != ERROR_SUCCESS) {
        printf("Games: the list cannot be read (error %lu)\n", static_cast<unsigned long>(error));
    } else {
        printf("Games: %s\n", games.empty() ? "none recorded" : JoinGames(games).c_str());
    }
    fflush(stdout);
}

int Verify(const HealthRequest& request) {
    BeginRunReport("verify", request.reportPath);
    const std::vector<CheckResult> results = CheckInstallation();
    PrintChecks(results);
    PrintGames();
    return EndHealthRun(results);
}

// The checks' lines close the log too, so that a support reader sees where
// the repair left the machine.
void LogChecks(const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results) LogText(nullptr, CheckLine(result) + "\n");
}

int Repair(const HealthRequest& request) {
    BeginRunReport("repair", request.reportPath);
    if (!IsUserAdmin()) return EndRun(NonAdministratorEnd());
    const std::vector<CheckResult> before = CheckInstallation();
    if (!AnythingToRepair(before)) {
        // Nothing is touched, the log included.
        printf("Nothing to repair.\n");
        PrintChecks(before);
        return EndHealthRun(before);
    }
    RouteLibraryLog(false);
    if (TakeRunLock(RunLockWait::kEndAtOnce) == RunLock::kHeldByAnotherRun) {
        return EndForAnotherRun();
    }
    ContinueLog();
    // The banner leaves its last line open for the install's first stage.
    LogText(nullptr, "\nRepairing the installed services\n");
    StageRecords repairStages = RepairInstallation(before);
    const std::vector<CheckResult> after = CheckInstallation();
    LogChecks(after);
    PrintChecks(after);
    return EndHealthRun(after, std::move(repairStages));
}

}  // namespace

int RunHealthCheck(int& argc, wxChar** argv, const HealthRequest& request) {
    if (!StartLibraryWithoutWindows(argc, argv)) return kExitBadCommandLine;
    SetErrorBoxesShown(false);
    if (request.reportGiven && !AcceptReportFile(request.reportPath)) return kExitBadCommandLine;
    if (request.kind == HealthRequest::kConflicting) {
        fputs("tgsvc: --verify and --repair each stand alone (without -i, -u or the other)\n",
              stderr);
        return kExitBadCommandLine;
    }
    if (request.kind == HealthRequest::kVerify) return Verify(request);
    return Repair(request);
}
