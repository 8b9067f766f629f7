// The process exit codes that a calling installer reads.
#pragma once

enum ExitCode {
    kExitDone = 0,                   // the wizard has ended
    kExitAgreementDeclined = 1,      // the user declined the agreement
    kExitBadCommandLine = 2,         // help, a command-line error, a switch without "i"/"u"
    kExitNoServiceManager = 3,       // the service manager cannot be opened
    kExitServiceNotReopened = 4,     // TessSvcA cannot be opened again after it was created
    kExitServiceNotCreated = 5,      // TessSvcA cannot be created
    kExitNotAdministrator = 6,       // not running with administrator rights
    kExitRunStopped = 7,             // a run without a display stopped before it completed
    kExitNeedsDisplay = 8,           // a run that shows windows found no display
    kExitInstalledWithFailures = 9,  // the services were installed, but a later step failed
    kExitTestsFailed = 10,           // the service tests ran and failed
    kExitUnhealthy = 11,             // --verify or --repair: a check does not hold
    kExitAnotherRun = 12,            // without a display: another setup run holds the machine
    kExitNotAuthentic = 13,          // without a display: the carried TessSvcA.exe failed its
                                     // authenticity check twice (a damaged or foreign copy)
};
