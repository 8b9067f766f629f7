// A datagram peer for the service tests under Wine: sends one datagram to a
// port on 127.0.0.1 and prints the reply, as a program of the machine's own
// (so that the services can look its socket's owner up).
//   datagram_ask.exe PORT TEXT [SECONDS]
// Exit 0 with the reply on stdout; 1 on no reply within SECONDS (30 unless
// given); 2 on a bad call. The socket stays open while it waits, so that a
// service can look its owner up even for a request that has no reply.
#include <winsock2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: datagram_ask PORT TEXT [SECONDS]\n");
        return 2;
    }
    // A start request waits for TessSvcB to connect to the manager.
    const int seconds = argc == 4 ? std::atoi(argv[3]) : 30;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 2;
    SOCKET peer = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (peer == INVALID_SOCKET) return 2;
    DWORD timeout = static_cast<DWORD>(seconds) * 1000;
    setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
               sizeof timeout);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<u_short>(std::atoi(argv[1])));
    const int length = static_cast<int>(std::strlen(argv[2]));
    if (sendto(peer, argv[2], length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
        length) {
        return 2;
    }
    char reply[2048];
    const int got = recv(peer, reply, sizeof reply, 0);
    closesocket(peer);
    WSACleanup();
    if (got <= 0) return 1;
    std::fwrite(reply, 1, static_cast<size_t>(got), stdout);
    return 0;
}
