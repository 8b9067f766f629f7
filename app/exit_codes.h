// How the process ends: the exit codes that a calling installer reads, and
// the one fatal error that several stages share.
#pragma once

class wxWindow;

enum ExitCode {
    kExitDone = 0,                  // the wizard has ended
    kExitAgreementDeclined = 1,     // the user declined the agreement
    kExitBadCommandLine = 2,        // help, a command-line error, a switch without "i"/"u"
    kExitNoServiceManager = 3,      // the service manager cannot be opened
    kExitServiceNotReopened = 4,    // TessSvcA cannot be opened again after it was created
    kExitServiceNotCreated = 5,     // TessSvcA cannot be created
    kExitNotAdministrator = 6,      // not running with administrator rights
};

// The service manager cannot be opened: the box (unless noDisplay is set),
// `window` closed, and the process ended with kExitNoServiceManager.
[[noreturn]] void EndForUnreachableServiceManager(wxWindow* window);
