// The program's entry: which of its four ways a command line takes. The
// health runs (--verify, --repair) and a run that shows no window never
// start the GUI toolkit, display or not; a run
// that shows windows needs a display and says so when there is none; every
// other run starts the application object.
#include "app/arguments.h"
#include "app/health_runs.h"
#include "app/options.h"
#include "app/setup_app.h"
#include "app/windowless_run.h"
#include "engine/exit_codes.h"

// Every way returns its exit code here: the process ends once, by
// returning it.
int main(int argc, char** argv) {
    ProgramArguments arguments(argc, argv);
    if (!arguments.decoded()) return kExitBadCommandLine;
    const HealthRequest health = AskedHealthRun(arguments.count(), arguments.values());
    if (health.kind != HealthRequest::kNone) {
        return RunHealthCheck(arguments.count(), arguments.values(), health);
    }
    if (IsWindowlessRun(arguments.count(), arguments.values())) {
        return RunWithoutWindows(arguments.count(), arguments.values());
    }
    if (!DisplayNamed()) return EndWithoutDisplay(arguments.count(), arguments.values());
    return RunWithWindows(arguments.count(), arguments.values());
}
