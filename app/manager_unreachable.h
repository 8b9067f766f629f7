// The one fatal error that several stages of the shell share: the service
// manager cannot be opened.
#pragma once

#include "engine/sequence_end.h"

class wxWindow;

// The service manager cannot be opened (the thread's last error says why):
// the box (unless error boxes are off) and `window` closed, when there is
// one. Returns the end with kExitNoServiceManager and its reason, for
// start-up to end the run with once the wizard has returned.
FatalEnd UnreachableServiceManager(wxWindow* window);
