// The program's entry: which of its three ways a command line takes. A run
// that shows no window never starts the GUI toolkit, display or not; a run
// that shows windows needs a display and says so when there is none; every
// other run starts the application object.
#include <wx/init.h>

#include "app/arguments.h"
#include "app/options.h"
#include "app/without_windows.h"

int main(int argc, char** argv) {
    ProgramArguments arguments(argc, argv);
    if (IsWindowlessRun(arguments.count(), arguments.values())) {
        RunWithoutWindows(arguments.count(), arguments.values());
    }
    if (!DisplayNamed()) EndWithoutDisplay(arguments.count(), arguments.values());
    return wxEntry(arguments.count(), arguments.values());
}
