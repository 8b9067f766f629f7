// A service program's frame: it connects to the service manager, reports
// START_PENDING, lets the service start, reports RUNNING, serves until the
// stop control, lets the service stop, and reports STOPPED. Only the
// service's own work is left to it (ServiceBody).
#pragma once

#include <atomic>

#include "platform/win32.h"

namespace services {

class ServiceBody {
  public:
    virtual ~ServiceBody() = default;
    // Sets the service up; a failure (a Windows or Winsock error) ends it
    // with that exit code.
    virtual DWORD Start() = 0;
    // Serves until `stop` is set, checking it at least every few hundred
    // milliseconds.
    virtual void Serve(const std::atomic<bool>& stop) = 0;
    // What a stop leaves behind; runs before STOPPED is reported.
    virtual void Stop() = 0;
};

// Runs `body` as the service `name` and returns the program's exit code: 0,
// or 1 when the program was not started by the service manager.
int RunServiceProgram(const char* name, ServiceBody& body);

}  // namespace services
