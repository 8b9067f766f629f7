// The outcome that a direct run's findings and tests add up to.
#include "engine/run_outcome.h"

#include "engine/exit_codes.h"

RunOutcome DirectRunOutcome(const InstallFindings& install, const ServiceTestsOutcome& tests) {
    if (!install.failedSteps.empty()) {
        wxString steps;
        for (const wxString& step : install.failedSteps) {
            steps += (steps.empty() ? "" : "; ") + step;
        }
        return {kExitInstalledWithFailures, "The services were installed, but " + steps + ".",
                tests.warned};
    }
    if (tests.failed) return {kExitTestsFailed, tests.reason, tests.warned};
    return {kExitDone, wxString(), tests.warned};
}
