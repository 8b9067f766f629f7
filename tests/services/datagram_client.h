// The tests' side of the datagram exchange with the services: a
// non-blocking socket bound to an address of the loopback network (127.0.0.1
// unless told), that sends requests and collects replies by polling, as the
// setup program's test sequence does, through the same Winsock calls.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "wincompat/windows.h"

namespace tgtest {

struct Reply {
    std::string bytes;
    std::string senderAddress;
    USHORT senderPort = 0;
};

class DatagramClient {
  public:
    explicit DatagramClient(const char* address = "127.0.0.1");
    ~DatagramClient();
    DatagramClient(const DatagramClient&) = delete;
    DatagramClient& operator=(const DatagramClient&) = delete;

    bool Send(USHORT port, const std::string& bytes);
    // The next datagram within `limit`, if one comes.
    std::optional<Reply> Receive(std::chrono::milliseconds limit = std::chrono::seconds(10));
    // True when nothing is queued now.
    bool NothingQueued();

  private:
    SOCKET socket_ = INVALID_SOCKET;
};

}  // namespace tgtest
