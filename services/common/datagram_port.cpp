// The datagram port (see datagram_port.h).
#include "services/common/datagram_port.h"

#include "common/request_codes.h"
#include "services/common/sender_owner.h"
#include "services/common/service_log.h"

namespace services {
namespace {

// How often the loop looks at the stop request while nothing arrives.
constexpr DWORD kReceiveTimeoutMs = 200;
// Room for a few thousand small datagrams: a burst of other users' requests
// that comes while the service is not running waits in the queue instead of
// pushing out the administrator's request (bounded memory all the same).
constexpr DWORD kReceiveQueueBytes = 4 * 1024 * 1024;
// After a receive error that is not about one datagram, a pause, so that a
// broken socket cannot make the loop spin.
constexpr DWORD kErrorPauseMs = 100;

}  // namespace

DatagramPort::~DatagramPort() {
    Close();
}

int DatagramPort::Open() {
    WSADATA data;
    int error = WSAStartup(MAKEWORD(2, 2), &data);
    if (error) return error;
    started_ = true;
    socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket_ == INVALID_SOCKET) return WSAGetLastError();
    DWORD timeout = kReceiveTimeoutMs;
    if (setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof timeout) == SOCKET_ERROR) {
        return WSAGetLastError();
    }
    // A smaller queue than asked for still works: its outcome is not needed.
    const DWORD queueBytes = kReceiveQueueBytes;
    setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&queueBytes),
               sizeof queueBytes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = 0;
    if (bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == SOCKET_ERROR) {
        return WSAGetLastError();
    }
    int length = sizeof local;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&local), &length) == SOCKET_ERROR) {
        return WSAGetLastError();
    }
    port_ = ntohs(local.sin_port);
    return 0;
}

void DatagramPort::Serve(const std::atomic<bool>& stop, const DatagramHandler& handle) {
    BYTE buffer[kReceiveBufferSize];
    while (!stop) {
        Datagram datagram;
        int length = sizeof datagram.sender;
        int got = recvfrom(socket_, reinterpret_cast<char*>(buffer), sizeof buffer, 0,
                           reinterpret_cast<sockaddr*>(&datagram.sender), &length);
        if (got == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            // Nothing came, or an earlier reply found nobody listening.
            if (error == WSAETIMEDOUT || error == WSAEWOULDBLOCK || error == WSAECONNRESET ||
                error == WSAEINTR) {
                // A quiet moment: a flood that ended gets its summary line.
                log_.WriteDueSummary();
                continue;
            }
            if (error != WSAEMSGSIZE) {
                log_.WriteThrottled("receive failed (Winsock error " + std::to_string(error) + ")");
                Sleep(kErrorPauseMs);
                continue;
            }
            datagram.oversized = true;
            got = sizeof buffer;
        }
        datagram.bytes = buffer;
        datagram.size = static_cast<size_t>(got);
        // Only a start or load request needs its sender's owner: a version
        // request, open to all, costs no look-up.
        if (got > 0 && (buffer[0] == kStartRequestCode || buffer[0] == kLoadRequestCode)) {
            datagram.fromAdministrator =
                owners_.SentByAdministrator(datagram.sender, GetTickCount());
        }
        const std::string reply = handle(datagram);
        if (!reply.empty()) Reply(datagram.sender, reply);
    }
}

void DatagramPort::Reply(const sockaddr_in& to, const std::string& reply) {
    if (sendto(socket_, reply.data(), static_cast<int>(reply.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to) == SOCKET_ERROR) {
        log_.WriteThrottled("reply to " + SenderText(to) + " not sent (Winsock error " +
                            std::to_string(WSAGetLastError()) + ")");
    }
}

void DatagramPort::Close() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    socket_ = INVALID_SOCKET;
    if (started_) WSACleanup();
    started_ = false;
    port_ = 0;
}

}  // namespace services
