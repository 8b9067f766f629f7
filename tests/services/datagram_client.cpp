// The tests' datagram client (see datagram_client.h).
#include "datagram_client.h"

#include <gtest/gtest.h>

#include <vector>

#include "child_process.h"

namespace tgtest {

// The local port stays 0, so bind picks a free one and several clients can live side by side.
// Failures are recorded with EXPECT, which does not stop the constructor.
DatagramClient::DatagramClient(const char* address) {
    WSADATA data;
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    EXPECT_NE(socket_, INVALID_SOCKET) << WSAGetLastError();
    // Non-blocking mode lets Receive poll and NothingQueued return at once; on a blocking socket
    // both would hang in recvfrom.
    ULONG on = 1;
    EXPECT_EQ(ioctlsocket(socket_, FIONBIO, &on), 0) << WSAGetLastError();
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = inet_addr(address);
    EXPECT_EQ(bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0)
        << WSAGetLastError();
}

DatagramClient::~DatagramClient() {
    closesocket(socket_);
    WSACleanup();
}

bool DatagramClient::Send(USHORT port, const std::string& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = inet_addr("127.0.0.1");
    to.sin_port = htons(port);
    return sendto(socket_, bytes.data(), static_cast<int>(bytes.size()), 0,
                  reinterpret_cast<const sockaddr*>(&to),
                  sizeof to) == static_cast<int>(bytes.size());
}

std::optional<Reply> DatagramClient::Receive(std::chrono::milliseconds limit) {
    std::optional<Reply> reply;
    WaitFor(
        [&] {
            std::vector<char> buffer(1500);
            sockaddr_in from{};
            int length = sizeof from;
            int got = recvfrom(socket_, buffer.data(), static_cast<int>(buffer.size()), 0,
                               reinterpret_cast<sockaddr*>(&from), &length);
            // An error, usually an empty queue, means another try; if none succeeds, `reply` stays
            // empty.
            if (got == SOCKET_ERROR) return false;
            reply = Reply{std::string(buffer.data(), static_cast<size_t>(got)),
                          inet_ntoa(from.sin_addr), ntohs(from.sin_port)};
            return true;
        },
        limit);
    return reply;
}

// MSG_PEEK leaves a waiting datagram for Receive. Errors other than WSAEWOULDBLOCK, such as a
// datagram longer than the one-byte buffer, give false.
bool DatagramClient::NothingQueued() {
    char byte;
    return recvfrom(socket_, &byte, 1, MSG_PEEK, nullptr, nullptr) == SOCKET_ERROR &&
           WSAGetLastError() == WSAEWOULDBLOCK;
}

}  // namespace tgtest
