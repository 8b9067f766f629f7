// The datagram peer (see datagram_peer.h).
#include "datagram_peer.h"

#include <gtest/gtest.h>

namespace tgtest {
namespace {

constexpr DWORD kReceiveTimeoutMs = 50;

SOCKET BoundSocket(const char* address, USHORT port, USHORT* boundPort) {
    SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(s, INVALID_SOCKET) << WSAGetLastError();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    local.sin_addr.s_addr = inet_addr(address);
    EXPECT_EQ(bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0)
        << address << " " << WSAGetLastError();
    sockaddr_in bound{};
    int length = sizeof bound;
    getsockname(s, reinterpret_cast<sockaddr*>(&bound), &length);
    *boundPort = ntohs(bound.sin_port);
    return s;
}

}  // namespace

DatagramPeer::DatagramPeer(Script script, ForeignSender foreign)
    : script_(std::move(script)), foreignSender_(foreign) {
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    socket_ = BoundSocket("127.0.0.1", 0, &port_);
    const DWORD timeout = kReceiveTimeoutMs;
    setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
               sizeof timeout);
    foreign_ =
        BoundSocket(foreignAddress(), foreign == ForeignSender::kOtherAddress ? port_ : USHORT{0},
                    &foreignPort_);
    thread_ = std::thread([this] { Serve(); });
}

DatagramPeer::~DatagramPeer() {
    stop_ = true;
    thread_.join();
    closesocket(socket_);
    closesocket(foreign_);
    WSACleanup();
}

const char* DatagramPeer::foreignAddress() const {
    return foreignSender_ == ForeignSender::kOtherAddress ? "127.0.0.2" : "127.0.0.1";
}

void DatagramPeer::SendForeignTo(USHORT port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    EXPECT_EQ(sendto(foreign_, bytes.data(), static_cast<int>(bytes.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to),
              static_cast<int>(bytes.size()))
        << WSAGetLastError();
}

std::vector<std::string> DatagramPeer::Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void DatagramPeer::Serve() {
    while (!stop_) {
        char buffer[2048];
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int got = recvfrom(socket_, buffer, sizeof buffer, 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got == SOCKET_ERROR) continue;  // the receive time-out: look at stop_ again
        const std::string request(buffer, static_cast<size_t>(got));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
        }
        for (const PeerDatagram& datagram : script_(request)) {
            SOCKET from_socket = datagram.foreign ? foreign_ : socket_;
            sendto(from_socket, datagram.bytes.data(), static_cast<int>(datagram.bytes.size()), 0,
                   reinterpret_cast<const sockaddr*>(&from), sizeof from);
        }
    }
}

USHORT ClosedPort() {
    WSADATA data;
    WSAStartup(MAKEWORD(1, 1), &data);
    USHORT port = 0;
    SOCKET s = BoundSocket("127.0.0.1", 0, &port);
    closesocket(s);
    WSACleanup();
    return port;
}

}  // namespace tgtest
