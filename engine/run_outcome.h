// How a direct run (-i or -u, with or without a display) ends once its
// sequences are over: 0 when everything worked, 9 when the services were
// installed but a later step failed, 10 when the service tests ran and
// failed. Made from what the sequence and the tests returned; the shell ends
// the process with it.
#pragma once

#include <wx/string.h>

#include "engine/sequence_end.h"

// The service tests' outcome as the run's end sees it: `failed` with the
// reason when they failed or ended early; a run with only warnings is no
// failure. All false when no tests ran.
struct ServiceTestsOutcome {
    bool failed = false;
    bool warned = false;
    wxString reason;  // empty unless failed
};

// The exit code and reason that a run's findings and its tests add up to (a
// failed install step before failed tests: the tests may have failed
// because of it); `testsWarned` for the report's verdict.
struct RunOutcome {
    int exitCode;
    wxString reason;  // empty for 0
    bool testsWarned = false;
};
RunOutcome DirectRunOutcome(const InstallFindings& install, const ServiceTestsOutcome& tests);
