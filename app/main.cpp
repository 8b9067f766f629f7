// The program's entry: which of its four ways a command line takes. The
// health runs (--verify, --repair) and a run that shows no window never
// start the GUI toolkit, display or not; a run
// that shows windows needs a display and says so when there is none; every
// other run starts the application object.
#include <wx/init.h>

#include "app/arguments.h"
#include "app/health_runs.h"
#include "app/options.h"
#include "app/windowless_run.h"

int main(int argc, char** argv) {
    ProgramArguments arguments(argc, argv);
    const HealthRequest health = AskedHealthRun(arguments.count(), arguments.values());
    if (health.kind != HealthRequest::kNone) {
        RunHealthCheck(arguments.count(), arguments.values(), health);
    }
    if (IsWindowlessRun(arguments.count(), arguments.values())) {
        RunWithoutWindows(arguments.count(), arguments.values());
    }
    if (!DisplayNamed()) EndWithoutDisplay(arguments.count(), arguments.values());
    return wxEntry(arguments.count(), arguments.values());
}
