// A service's datagram port: a UDP socket bound to 127.0.0.1 at a port that
// the system picks, and the loop that hands each datagram to the service
// and sends its reply back to the sender. The loop never waits longer than
// a short receive time-out, so that it notices a stop request; each time-out
// lets the log write the summary of a flood that has ended.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "platform/win32.h"
#include "services/common/request.h"
#include "services/common/sender_owner.h"

namespace services {

class ServiceLog;

// The reply to a datagram; empty when none is sent.
using DatagramHandler = std::function<std::string(const Datagram&)>;

class DatagramPort {
  public:
    explicit DatagramPort(ServiceLog& log) : log_(log) {}
    ~DatagramPort();
    DatagramPort(const DatagramPort&) = delete;
    DatagramPort& operator=(const DatagramPort&) = delete;

    // Returns 0 or the Winsock error of the step that failed.
    int Open();
    // The port in host byte order; 0 before Open.
    USHORT Port() const { return port_; }
    // Receives until `stop` is set.
    void Serve(const std::atomic<bool>& stop, const DatagramHandler& handle);
    void Close();

  private:
    void Reply(const sockaddr_in& to, const std::string& reply);

    ServiceLog& log_;
    bool started_ = false;  // WSAStartup succeeded
    SOCKET socket_ = INVALID_SOCKET;
    USHORT port_ = 0;
    SenderOwners owners_;  // who sent the start and load requests
};

}  // namespace services
