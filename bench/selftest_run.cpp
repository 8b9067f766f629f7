// One timed run of the service test sequence, for bench_selftest's two
// columns.
#include "selftest_run.h"

#include <wx/app.h>
#include <wx/init.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "servicetest/sequence.h"

namespace {

using Clock = std::chrono::steady_clock;

// The test page's part: a report control; the buttons and the close are
// only counted.
class BenchHost : public TestHost {
  public:
    explicit BenchHost(wxTextCtrl* text) : text_(text) {}
    wxTextCtrl* ReportTarget() override { return text_; }
    void EnableButtons() override { ++buttonsEnabled; }
    void CloseDialog() override { ++closeRequests; }

    int buttonsEnabled = 0;
    int closeRequests = 0;

  private:
    wxTextCtrl* text_;
};

// A healthy run reports no failed stage and reaches its end.
bool Healthy(const std::string& report) {
    // The search is case-sensitive and covers the whole report, so one such word anywhere makes
    // the run unhealthy, even if later stages succeed.
    for (const char* bad : {"FAILED", "TIMEOUT", "ERROR", "UNKNOWN", "DID NOT", "STILL"}) {
        if (report.find(bad) != std::string::npos) return false;
    }
    // The absence of bad words is not enough: an empty or cut-short report has none either, so all
    // three marks of success must be there too.
    return report.find("Load SUCCESSFUL.") != std::string::npos &&
           report.find("DELETED") != std::string::npos &&
           report.find("  Tests finished.") != std::string::npos;
}

}  // namespace

bool TimeSelftestRun(wxTextCtrl* text, SelftestTiming* timing) {
    // The report is read back whole after the run, so text left from an earlier round could supply
    // the success marks for this one.
    text->Clear();
    BenchHost host(text);
    TestOptions options;
    options.noPrompts = true;
    WaitTally tally;
    const Clock::time_point start = Clock::now();
    const TestRunEnd end = RunServiceTests(host, options, &tally).end;
    // The clock is read before the report is fetched and searched, which keeps that work out of
    // the wall time.
    timing->wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    timing->prescribedMs = static_cast<double>(tally.prescribedMs);
    timing->pumpedSlices = tally.pumpedSlices;
    timing->plainPauses = tally.plainPauses;
    const std::string report = text->GetValue().utf8_string();
    if (end != TestRunEnd::kNormal || !Healthy(report)) {
        fprintf(stderr, "the run was not healthy:\n%s\n", report.c_str());
        return false;
    }
    return true;
}

namespace {

class BenchApp : public wxApp {
  public:
    bool OnInit() override { return true; }
};

}  // namespace

int RunWithWxWidgets(char* programName, const std::function<int()>& bench) {
    // The instance must be set before wxEntryStart, which would otherwise look for an application
    // object of its own; wxWidgets owns it from here and deletes it in wxEntryCleanup.
    wxApp::SetInstance(new BenchApp);
    int wxArgc = 1;
    char* wxArgv[] = {programName, nullptr};
    if (!wxEntryStart(wxArgc, wxArgv) || !wxTheApp->CallOnInit()) {
        fprintf(stderr, "wxWidgets could not start\n");
        return 1;
    }
    // The bench is called directly in place of OnRun, so no main event loop is running around it.
    const int result = bench();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
