// The connecting user from /proc/net/tcp: the row whose local address is the
// peer's and whose remote address is ours. Each connection's two ends are
// listed apart, each with the user that made its socket; both addresses
// together name one socket.
#include "connecting_user.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace tgstamp {

namespace {

// An address as the table prints it: the address's four bytes as stored,
// read as one number, and the port.
std::string TableAddress(const sockaddr_in& address) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X:%04X", static_cast<unsigned>(address.sin_addr.s_addr),
                  static_cast<unsigned>(ntohs(address.sin_port)));
    return text;
}

bool Address(int connection, bool peer, sockaddr_in* address) {
    socklen_t length = sizeof *address;
    sockaddr* raw = reinterpret_cast<sockaddr*>(address);
    const int got =
        peer ? getpeername(connection, raw, &length) : getsockname(connection, raw, &length);
    return got == 0 && address->sin_family == AF_INET;
}

}  // namespace

bool ConnectingUser(int connection, uid_t* user) {
    sockaddr_in ours{}, theirs{};
    if (!Address(connection, false, &ours) || !Address(connection, true, &theirs)) return false;
    // "sl: local remote state", then queues, timer, retransmits and the user;
    // 01 is an established connection.
    const std::string row = ": " + TableAddress(theirs) + " " + TableAddress(ours) + " 01 ";
    std::ifstream table("/proc/net/tcp");
    for (std::string line; std::getline(table, line);) {
        const size_t at = line.find(row);
        if (at == std::string::npos) continue;
        std::istringstream fields(line.substr(at + row.size()));
        std::string queues, timer, retransmits;
        unsigned long owner = 0;
        if (!(fields >> queues >> timer >> retransmits >> owner)) return false;
        *user = static_cast<uid_t>(owner);
        return true;
    }
    return false;
}

}  // namespace tgstamp
