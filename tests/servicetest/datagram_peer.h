// A datagram peer for the test sequence's exchanges: a socket on 127.0.0.1
// served by a thread of its own, which answers each request as the test's
// script says. It stands in for a service where the real one cannot be made
// to misbehave: a wrong start reply, a datagram from a foreign sender first,
// an oversized or an empty datagram. A second socket sends the foreign
// datagrams, from another port of 127.0.0.1 or from 127.0.0.2 at the
// peer's own port.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "wincompat/windows.h"

namespace tgtest {

struct PeerDatagram {
    std::string bytes;
    bool foreign = false;  // sent from the foreign socket
};

// Where the foreign socket sits.
enum class ForeignSender {
    kOtherPort,     // 127.0.0.1, a port of its own
    kOtherAddress,  // 127.0.0.2, the peer's own port
};

class DatagramPeer {
  public:
    // The datagrams to send back for one request, in order.
    using Script = std::function<std::vector<PeerDatagram>(const std::string& request)>;

    explicit DatagramPeer(Script script, ForeignSender foreign = ForeignSender::kOtherPort);
    ~DatagramPeer();
    DatagramPeer(const DatagramPeer&) = delete;
    DatagramPeer& operator=(const DatagramPeer&) = delete;

    USHORT port() const { return port_; }
    USHORT foreignPort() const { return foreignPort_; }
    // Sends `bytes` from the foreign socket to 127.0.0.1:`port` now.
    void SendForeignTo(USHORT port, const std::string& bytes);
    const char* foreignAddress() const;
    // The requests received so far.
    std::vector<std::string> Requests();

  private:
    void Serve();

    Script script_;
    ForeignSender foreignSender_;
    SOCKET socket_ = INVALID_SOCKET;
    SOCKET foreign_ = INVALID_SOCKET;
    USHORT port_ = 0;
    USHORT foreignPort_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::string> requests_;  // guarded by mutex_
    std::thread thread_;
};

// A port of 127.0.0.1 where nobody listens (it was bound a moment ago).
USHORT ClosedPort();

}  // namespace tgtest
