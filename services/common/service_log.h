// A service's log: lines appended to its file in the log directory, each
// with the local date and time. The file is opened for each line and never
// through a link, so another program may read, rotate or remove it at any
// time, and a link planted in its place is not written through.
#pragma once

#include <mutex>
#include <string>

namespace services {

class ServiceLog {
  public:
    // `path`: the log file; its directory is made when missing.
    explicit ServiceLog(std::string path);

    void Write(const std::string& text);

  private:
    std::string path_;
    std::mutex mutex_;  // one line at a time
};

}  // namespace services
