// Whether this run has a display to show its windows on: an X11 or Wayland
// display named in the environment.
#include <wx/utils.h>

#include "app/windowless_run.h"

const char kNoDisplayReason[] = "DISPLAY and WAYLAND_DISPLAY are unset";

bool DisplayNamed() {
    wxString display;
    return (wxGetEnv("DISPLAY", &display) && !display.empty()) ||
           (wxGetEnv("WAYLAND_DISPLAY", &display) && !display.empty());
}
