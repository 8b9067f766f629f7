// The one fatal error that several stages of the shell share: the service
// manager cannot be opened.
#pragma once

#include "engine/sequence_end.h"

class wxWindow;

// The service manager cannot be opened (the thread's last error says why):
// the box (unless error boxes are off) and `window` closed. Returns the end
// with kExitNoServiceManager and its reason, for start-up to end the process
// with once the wizard has returned.
FatalEnd UnreachableServiceManager(wxWindow* window);

// The same, and the process ended with it at once: for the frame's cancel
// handler, whose window's close would destroy the wizard inside its own
// modal run.
[[noreturn]] void EndForUnreachableServiceManager(wxWindow* window);
