// Winsock over BSD sockets: start-up and clean-up, the sockets that this
// process opened (a SOCKET is the descriptor number, but only one that
// socket() handed out is taken), the checks that Windows makes before a
// call reaches the network, and the one errno-to-Winsock table.
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "socket_posix.h"
#include "wincompat/errors.h"
#include "wincompat/winsock.h"

namespace posix = wincompat::posix_socket;

namespace {

struct ErrnoRow {
    int errnoValue;
    int winsock;
};

// One row per errno value that a datagram socket can meet.
const ErrnoRow kWinsockFromErrno[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {ENOTSOCK, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    // A datagram's ICMP "port unreachable": Windows reports it on a
    // datagram socket as a reset, not as a refused connection.
    {ECONNREFUSED, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

int WinsockFromErrno(int errnoValue) {
    for (const ErrnoRow& row : kWinsockFromErrno) {
        if (row.errnoValue == errnoValue) return row.winsock;
    }
    return WSASYSCALLFAILURE;
}

constexpr WORD kHighestVersion = MAKEWORD(2, 2);
constexpr int kAddressSize = sizeof(sockaddr_in);

struct SocketState {
    bool nonBlocking = false;
    bool bound = false;  // by bind, or by the first send as Windows does
};

std::mutex stateMutex;
int startups = 0;                                 // guarded by stateMutex
std::unordered_map<SOCKET, SocketState> sockets;  // guarded by stateMutex

int Fail(int code) {
    SetLastError(static_cast<DWORD>(code));
    return SOCKET_ERROR;
}

int FailErrno(int errnoValue) {
    return Fail(WinsockFromErrno(errnoValue));
}

SOCKET FailSocket(int code) {
    SetLastError(static_cast<DWORD>(code));
    return INVALID_SOCKET;
}

// The checks every call on a socket begins with: Winsock is started and
// `s` is a socket of this process. 0, or the Winsock code to fail with.
int CheckSocket(SOCKET s, SocketState* state = nullptr) {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (startups == 0) return WSANOTINITIALISED;
    auto found = sockets.find(s);
    if (found == sockets.end()) return WSAENOTSOCK;
    if (state) *state = found->second;
    return 0;
}

template <class Change>
void UpdateSocket(SOCKET s, Change change) {
    std::lock_guard<std::mutex> lock(stateMutex);
    auto found = sockets.find(s);
    if (found != sockets.end()) change(found->second);
}

int Descriptor(SOCKET s) {
    return static_cast<int>(s);
}

void FillAddress(sockaddr* out, uint32_t address, uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = port;
    in.sin_addr.s_addr = address;
    memcpy(out, &in, sizeof in);
}

// The address of a call's sockaddr argument: 0, or the Winsock code.
int ReadAddress(const sockaddr* name, int length, sockaddr_in* in) {
    if (!name || length < kAddressSize) return WSAEFAULT;
    memcpy(in, name, sizeof *in);
    if (in->sin_family != AF_INET) return WSAEAFNOSUPPORT;
    return 0;
}

}  // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
    if (!data) return WSAEFAULT;
    memset(data, 0, sizeof *data);
    data->wHighVersion = kHighestVersion;
    snprintf(data->szDescription, sizeof data->szDescription, "WinSock 2.0");
    snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    const BYTE major = LOBYTE(versionRequested);
    const BYTE minor = HIBYTE(versionRequested);
    if (major == 0) return WSAVERNOTSUPPORTED;
    const bool aboveHighest = major > 2 || (major == 2 && minor > 2);
    data->wVersion = aboveHighest ? kHighestVersion : versionRequested;
    // Version 1 callers are told the old limits; later ones are told nothing.
    if (major == 1) {
        data->iMaxSockets = 32767;
        data->iMaxUdpDg = 65467;
    }
    std::lock_guard<std::mutex> lock(stateMutex);
    ++startups;
    return 0;
}

int WSACleanup() {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (startups == 0) return Fail(WSANOTINITIALISED);
    // The last clean-up closes the sockets that are still open, as on Windows.
    if (--startups == 0) {
        for (const auto& entry : sockets) posix::Close(Descriptor(entry.first));
        sockets.clear();
    }
    return 0;
}

int WSAGetLastError() {
    return static_cast<int>(GetLastError());
}

void WSASetLastError(int error) {
    SetLastError(static_cast<DWORD>(error));
}

SOCKET socket(int af, int type, int protocol) {
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        if (startups == 0) return FailSocket(WSANOTINITIALISED);
    }
    if (af != AF_INET) return FailSocket(WSAEAFNOSUPPORT);
    if (type != SOCK_DGRAM) return FailSocket(WSAESOCKTNOSUPPORT);
    if (protocol != 0 && protocol != IPPROTO_UDP) return FailSocket(WSAEPROTONOSUPPORT);
    int fd = -1;
    int error = posix::OpenDatagram(&fd);
    if (error) return FailSocket(WinsockFromErrno(error));
    const SOCKET s = static_cast<SOCKET>(fd);
    std::lock_guard<std::mutex> lock(stateMutex);
    sockets[s] = SocketState{};
    return s;
}

int closesocket(SOCKET s) {
    int check = CheckSocket(s);
    if (check) return Fail(check);
    {
        std::lock_guard<std::mutex> lock(stateMutex);
        sockets.erase(s);
    }
    int error = posix::Close(Descriptor(s));
    return error ? FailErrno(error) : 0;
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
    int check = CheckSocket(s);
    if (check) return Fail(check);
    sockaddr_in in;
    check = ReadAddress(name, nameLength, &in);
    if (check) return Fail(check);
    int error = posix::Bind(Descriptor(s), in.sin_addr.s_addr, in.sin_port);
    if (error) return FailErrno(error);
    UpdateSocket(s, [](SocketState& state) { state.bound = true; });
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
    SocketState state;
    int check = CheckSocket(s, &state);
    if (check) return Fail(check);
    if (!name || !nameLength || *nameLength < kAddressSize) return Fail(WSAEFAULT);
    // Linux names an unbound socket 0.0.0.0:0; Windows refuses.
    if (!state.bound) return Fail(WSAEINVAL);
    uint32_t address = 0;
    uint16_t port = 0;
    int error = posix::LocalName(Descriptor(s), &address, &port);
    if (error) return FailErrno(error);
    FillAddress(name, address, port);
    *nameLength = kAddressSize;
    return 0;
}

int ioctlsocket(SOCKET s, LONG command, ULONG* argument) {
    int check = CheckSocket(s);
    if (check) return Fail(check);
    if (!argument) return Fail(WSAEFAULT);
    if (command != FIONBIO) return Fail(WSAEINVAL);
    const bool nonBlocking = *argument != 0;
    int error = posix::SetNonBlocking(Descriptor(s), nonBlocking);
    if (error) return FailErrno(error);
    UpdateSocket(s, [nonBlocking](SocketState& state) { state.nonBlocking = nonBlocking; });
    return 0;
}

int setsockopt(SOCKET s, int level, int optionName, const char* optionValue, int optionLength) {
    int check = CheckSocket(s);
    if (check) return Fail(check);
    if (level != SOL_SOCKET) return Fail(WSAEINVAL);
    if (optionName != SO_REUSEADDR && optionName != SO_EXCLUSIVEADDRUSE &&
        optionName != SO_RCVBUF && optionName != SO_RCVTIMEO) {
        return Fail(WSAENOPROTOOPT);
    }
    if (!optionValue || optionLength < static_cast<int>(sizeof(DWORD))) return Fail(WSAEFAULT);
    DWORD value;
    memcpy(&value, optionValue, sizeof value);
    int error = 0;
    if (optionName == SO_REUSEADDR) {
        error = posix::SetReuseAddress(Descriptor(s), value != 0);
    } else if (optionName == SO_EXCLUSIVEADDRUSE) {
        // Windows refuses both on one socket; here the exclusive use is
        // what a socket without reuse already has.
        if (value != 0) error = posix::SetReuseAddress(Descriptor(s), false);
    } else if (optionName == SO_RCVBUF) {
        error = posix::SetReceiveBuffer(Descriptor(s), value);
    } else {
        error = posix::SetReceiveTimeout(Descriptor(s), value);
    }
    return error ? FailErrno(error) : 0;
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    int check = CheckSocket(s);
    if (check) return Fail(check);
    sockaddr_in in;
    check = ReadAddress(name, nameLength, &in);
    if (check) return Fail(check);
    if (in.sin_port == 0 || in.sin_addr.s_addr == INADDR_ANY) return Fail(WSAEADDRNOTAVAIL);
    int error = posix::Connect(Descriptor(s), in.sin_addr.s_addr, in.sin_port);
    if (error) return FailErrno(error);
    UpdateSocket(s, [](SocketState& state) { state.bound = true; });
    return 0;
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    int check = CheckSocket(s);
    if (check) return Fail(check);
    if (length < 0 || (!buffer && length > 0)) return Fail(WSAEFAULT);
    if (flags != 0) return Fail(WSAEOPNOTSUPP);
    sockaddr_in in;
    check = ReadAddress(to, toLength, &in);
    if (check) return Fail(check);
    if (in.sin_port == 0 || in.sin_addr.s_addr == INADDR_ANY) return Fail(WSAEADDRNOTAVAIL);
    size_t sent = 0;
    int error = posix::SendTo(Descriptor(s), buffer, static_cast<size_t>(length),
                              in.sin_addr.s_addr, in.sin_port, &sent);
    if (error) return FailErrno(error);
    UpdateSocket(s, [](SocketState& state) { state.bound = true; });
    return static_cast<int>(sent);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    SocketState state;
    int check = CheckSocket(s, &state);
    if (check) return Fail(check);
    if (length < 0 || (!buffer && length > 0)) return Fail(WSAEFAULT);
    if (from && (!fromLength || *fromLength < kAddressSize)) return Fail(WSAEFAULT);
    if (flags & ~MSG_PEEK) return Fail(WSAEOPNOTSUPP);
    if (!state.bound) return Fail(WSAEINVAL);
    posix::Datagram datagram;
    int error = posix::ReceiveFrom(Descriptor(s), buffer, static_cast<size_t>(length),
                                   (flags & MSG_PEEK) != 0, &datagram);
    if (error == EAGAIN || error == EWOULDBLOCK) {
        // Nothing queued: at once on a non-blocking socket, after the
        // receive time-out on a blocking one.
        return Fail(state.nonBlocking ? WSAEWOULDBLOCK : WSAETIMEDOUT);
    }
    if (error) return FailErrno(error);
    if (from) {
        FillAddress(from, datagram.address, datagram.port);
        *fromLength = kAddressSize;
    }
    // Linux cuts a long datagram silently; Windows fails the call.
    if (datagram.length > static_cast<size_t>(length)) return Fail(WSAEMSGSIZE);
    return static_cast<int>(datagram.length);
}

USHORT htons(USHORT hostShort) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap16(hostShort);
    return hostShort;
}

USHORT ntohs(USHORT netShort) {
    return htons(netShort);
}

ULONG htonl(ULONG hostLong) {
    if constexpr (std::endian::native == std::endian::little) return __builtin_bswap32(hostLong);
    return hostLong;
}

ULONG ntohl(ULONG netLong) {
    return htonl(netLong);
}

ULONG inet_addr(const char* text) {
    uint32_t address = 0;
    if (!text || !posix::ParseAddress(text, &address)) return INADDR_NONE;
    return address;
}

char* inet_ntoa(in_addr address) {
    thread_local char text[16];
    snprintf(text, sizeof text, "%u.%u.%u.%u", address.S_un.S_un_b.s_b1, address.S_un.S_un_b.s_b2,
             address.S_un.S_un_b.s_b3, address.S_un.S_un_b.s_b4);
    return text;
}
