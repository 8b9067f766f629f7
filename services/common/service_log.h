// A service's log: lines appended to its file in the log directory, each
// with the local date and time. The file is opened for each line and never
// through a link, so another program may read, rotate or remove it at any
// time, and a link planted in its place is not written through. It is made
// for the administrator alone (its lines name the files that users asked
// for), and it never grows past its limit: when a line would take it there,
// the older part is cut off and a line at the start of the rest marks the
// cut, so the newest lines are always at its end. Lines that senders can
// cause at will pass a throttle (line_throttle.h).
#pragma once

#include <mutex>
#include <string>

#include "services/common/line_throttle.h"

namespace services {

inline constexpr size_t kMaxLogBytes = size_t{1} << 20;

class ServiceLog {
  public:
    // `path`: the log file; its directory is made when missing.
    explicit ServiceLog(std::string path, size_t maxBytes = kMaxLogBytes);

    // A line of the service's own doing: always written, after the count
    // of the throttled lines held back so far.
    void Write(const std::string& text);
    // A line that a sender can cause at will: written, or held back and
    // counted.
    void WriteThrottled(const std::string& text);
    // The count of held-back lines of a throttle window that has ended; for
    // the idle turns of the datagram loop.
    void WriteDueSummary();

  private:
    void WriteSummary(unsigned heldBack);  // with mutex_ held
    void Append(const std::string& text);  // with mutex_ held
    bool CutOlderLines();                  // with mutex_ held

    std::string path_;
    size_t maxBytes_;
    std::mutex mutex_;  // one line at a time
    LineThrottle throttle_;
};

}  // namespace services
