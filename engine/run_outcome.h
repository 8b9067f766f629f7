// How a direct run (-i or -u, with or without a display) ends once its
// sequences are over: 0 when everything worked, 9 when the services were
// installed but a later step failed, 10 when the service tests ran and
// failed. The steps note what failed as they go; the shell ends the process
// with what they add up to.
#pragma once

#include <wx/string.h>

// A step after which the services still get installed failed: `what` says
// which, for the end's reason ("the uninstaller copy could not be made ...").
void NoteFailedInstallStep(const wxString& what);
// Forgets the failed steps of an earlier run of the install sequence.
void ClearFailedInstallSteps();

// The written TessSvcA.exe failed its authenticity check for a lasting
// cause (it failed a second check as well, so no locked or busy file made
// it fail): running the same setup program again cannot help.
void NoteServiceNotAuthentic();
bool ServiceWasNotAuthentic();

// The service tests' outcome: `failed` with the reason when they failed or
// ended early; a run with only warnings is no failure.
void NoteServiceTestOutcome(bool failed, const wxString& why);

// The exit code and reason that the notes add up to (a failed install step
// before failed tests: the tests may have failed because of it).
struct RunOutcome {
    int exitCode;
    wxString reason;  // empty for 0
};
RunOutcome CurrentRunOutcome();
