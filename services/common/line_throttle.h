// How many log lines that a sender can cause at will (a dropped datagram,
// a version request, an ignored request) are written: the first
// kThrottledLinesPerWindow of each window of kThrottleWindowMs, which opens
// with the first such line; the rest are only counted, and the count is
// written as one summary line. So a flood of datagrams costs a few lines
// every ten seconds, however fast it comes.
#pragma once

#include "platform/win32.h"

namespace services {

inline constexpr DWORD kThrottleWindowMs = 10000;
inline constexpr unsigned kThrottledLinesPerWindow = 20;

class LineThrottle {
  public:
    // Whether a line at `now` is written. `heldBack` gets the count of lines
    // held back in a window that has ended (0 when none), to be told first.
    bool Admit(DWORD now, unsigned* heldBack);

    // The count of lines held back so far, told now: in a window that has
    // ended by `now`, or in the current one when `evenIfOpen` (before a
    // line that is always written, and at the stop). The count starts again.
    unsigned TakeHeldBack(DWORD now, bool evenIfOpen);

  private:
    bool Ended(DWORD now) const { return open_ && now - windowStart_ >= kThrottleWindowMs; }

    bool open_ = false;
    DWORD windowStart_ = 0;  // GetTickCount of the window's first line
    unsigned written_ = 0;   // lines written in this window
    unsigned heldBack_ = 0;  // lines held back and not yet told
};

}  // namespace services
