// What a re-install found of the installation it replaces, recorded before
// anything is stopped, and the putting back of it when the re-install
// cannot finish after it removed the running service: the previous
// TessSvcA.exe (kept under its backup name), the service record as it was
// configured and the running state.
#pragma once

#include <string>

#include "engine/service_record.h"
#include "platform/win32.h"

class wxTextCtrl;

struct PreviousInstallation {
    bool found = false;        // a TessSvcA service was there (and is being replaced)
    ServiceRecord record;      // as it was configured
    bool running = false;      // it ran, or was starting
    bool programKept = false;  // its TessSvcA.exe is under the backup name
};

// Reads TessSvcA's record and state through `service` into *previous (found
// set): ERROR_SUCCESS, or the error of the query that failed (then nothing
// may be removed on the strength of it).
DWORD RecordPreviousInstallation(SC_HANDLE service, PreviousInstallation* previous);

// What the restoring step does.
struct RestorePlan {
    bool putBackProgram = false;  // the backup goes back over TessSvcA.exe
    bool createRecord = false;    // the record is gone: made anew; else changed back
    ServiceRecord record;         // what the record gets
    bool start = false;           // it ran: started again (from an authentic program only)
};

// Decided from what was found and from what the failed run left, changing
// nothing. A record that named another program than the system directory's
// TessSvcA.exe gets that one: the program that was found is never put back
// into the record, nor started, unless it is the system's own.
RestorePlan PlanRestore(const PreviousInstallation& previous, bool recordThere);

// Puts back what `previous` found, as PlanRestore says, on the line
// "Restoring previous installation" with "OK" or "ERROR (<what failed>)".
// Returns whether everything was put back.
bool RestorePreviousInstallation(wxTextCtrl* text, const PreviousInstallation& previous);
