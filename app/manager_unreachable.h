// The one fatal error that several stages of the shell share: the service
// manager cannot be opened.
#pragma once

#include "engine/exit_codes.h"

class wxWindow;

// The service manager cannot be opened (the thread's last error says why):
// the box (unless error boxes are off), `window` closed, and the process
// ended with kExitNoServiceManager and its reason.
[[noreturn]] void EndForUnreachableServiceManager(wxWindow* window);
