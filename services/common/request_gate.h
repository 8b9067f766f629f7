// The gate of the requests that cost the machine something (TessSvcA's
// start request, TessSvcB's load request): one is ignored when the previous
// one that was not ignored that way came less than 3 s earlier, or when the
// work it asks for was last done less than 10 s earlier. So a flood of
// requests costs at most one check of a file every 3 s and one stop, copy
// and start every 10 s, and cannot shut out the next request that keeps
// its distance.
#pragma once

#include "platform/win32.h"

namespace services {

inline constexpr DWORD kRequestSpacingMs = 3000;
inline constexpr DWORD kRunSpacingMs = 10000;

// When the last request that passed the first test came, and when the work
// was last done, as GetTickCount gave them (wrapping, so compared by
// difference).
struct RequestGate {
    bool hadRequest = false;
    DWORD lastRequestTick = 0;
    bool hadRun = false;
    DWORD lastRunTick = 0;
};

enum class GateVerdict {
    kPass,
    kTooSoonAfterRequest,  // the previous request came too soon before
    kTooSoonAfterRun,      // the work was done too soon before
};

// The verdict on a request that arrived at `now`; `since` gets the
// milliseconds since the request or run that refused it. A request that is
// not kTooSoonAfterRequest is recorded as the last one.
GateVerdict PassGate(RequestGate* gate, DWORD now, DWORD* since);

// The work that a request asked for was done at `now`.
void NoteRun(RequestGate* gate, DWORD now);

}  // namespace services
