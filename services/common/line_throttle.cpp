// The throttle of lines that senders cause (see line_throttle.h).
#include "services/common/line_throttle.h"

namespace services {

bool LineThrottle::Admit(DWORD now, unsigned* heldBack) {
    *heldBack = TakeHeldBack(now, false);
    if (!open_) {
        open_ = true;
        windowStart_ = now;
        written_ = 0;
    }
    if (written_ < kThrottledLinesPerWindow) {
        ++written_;
        return true;
    }
    ++heldBack_;
    return false;
}

unsigned LineThrottle::TakeHeldBack(DWORD now, bool evenIfOpen) {
    const bool ended = Ended(now);
    if (!ended && !evenIfOpen) return 0;
    if (ended) open_ = false;
    const unsigned count = heldBack_;
    heldBack_ = 0;
    return count;
}

}  // namespace services
