// The report of this run (see report_session.h).
#include "app/report_session.h"

#include <wx/utils.h>

#include <cstdio>

#include "common/log.h"
#include "engine/game_list.h"
#include "platform/process.h"
#include "report/run_report.h"

namespace {

bool begun = false;
wxString reportPath;
RunReport report;

}  // namespace

void BeginRunReport(const char* action, const wxString& path) {
    if (path.empty()) return;
    begun = true;
    reportPath = path;
    report = RunReport{};
    report.action = action;
    report.machineName = wxGetHostName().utf8_string();
    report.system = wxGetOsDescription().utf8_string();
    report.bitness = IsSystem64Bit() ? 64 : 32;
    report.started = ReportTimeNow();
}

void FinishRunReport(int exitCode, const StageRecords& stages, bool testsWarned) {
    if (!begun) return;
    begun = false;
    report.ended = ReportTimeNow();
    report.stages = stages;
    report.exitCode = exitCode;
    // The games that the installation is kept for, as the run leaves them
    // (a list that cannot be read names none).
    ReadGameList(&report.games);
    report.verdict = exitCode != 0 ? "failed" : testsWarned ? "warning" : "passed";
    const DWORD error = WriteRunReport(reportPath.utf8_string(), report);
    if (error != ERROR_SUCCESS) {
        const wxString line = "tgsvc: the report could not be written to " + reportPath + ": " +
                              SystemErrorText(error) + "\n";
        fputs(line.utf8_str().data(), stderr);
    }
}
