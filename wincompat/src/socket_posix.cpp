// The BSD socket side of Winsock (see socket_posix.h).
#include "socket_posix.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace wincompat::posix_socket {
namespace {

// Must wrap the system call directly: errno is read straight after it, before another call can
// overwrite it.
int ErrnoOr0(int result) {
    return result == 0 ? 0 : errno;
}

// Address and port are stored as given, so both must already be in network byte order; port 80 is
// passed as htons(80).
sockaddr_in InetAddress(uint32_t address, uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = address;
    in.sin_port = port;
    return in;
}

// Reads and drops the ICMP errors queued on the socket. The pending error
// that came with them has just been reported; the queued copies would
// otherwise fill the receive buffer.
void DropQueuedErrors(int fd) {
    for (;;) {
        // The contents are never looked at, so small buffers do: each recvmsg takes one error off
        // the queue even if its data is cut short.
        char data[64];
        char control[512];
        iovec part{data, sizeof data};
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        // MSG_DONTWAIT keeps this from blocking on a blocking socket; once the queue is empty the
        // call fails, which ends the loop.
        ssize_t got = recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return;
    }
}

}  // namespace

int OpenDatagram(int* fd) {
    int created = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (created < 0) return errno;
    int on = 1;
    // With IP_RECVERR, Linux reports ICMP errors on an unconnected UDP socket too, and queues a
    // copy of each; SendTo and ReceiveFrom empty that queue.
    if (setsockopt(created, IPPROTO_IP, IP_RECVERR, &on, sizeof on) != 0) {
        // Saved first, because close may change errno. `*fd` is written only on success.
        int error = errno;
        ::close(created);
        return error;
    }
    *fd = created;
    return 0;
}

// Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
// hit one that another thread has just opened.
int Close(int fd) {
    return ErrnoOr0(::close(fd));
}

int Bind(int fd, uint32_t address, uint16_t port) {
    sockaddr_in in = InetAddress(address, port);
    return ErrnoOr0(::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in));
}

// On a datagram socket connect only sets the peer, so repeating it after a signal does no harm.
int Connect(int fd, uint32_t address, uint16_t port) {
    sockaddr_in in = InetAddress(address, port);
    for (;;) {
        if (::connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) == 0) return 0;
        if (errno != EINTR) return errno;
    }
}

// Both values are returned in network byte order, and are left untouched on failure.
int LocalName(int fd, uint32_t* address, uint16_t* port) {
    sockaddr_in in{};
    socklen_t length = sizeof in;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length) != 0) return errno;
    *address = in.sin_addr.s_addr;
    *port = in.sin_port;
    return 0;
}

// The current flags are read first so that only O_NONBLOCK changes.
int SetNonBlocking(int fd, bool nonBlocking) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return errno;
    flags = nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    return ErrnoOr0(fcntl(fd, F_SETFL, flags));
}

int SetReuseAddress(int fd, bool reuse) {
    int value = reuse ? 1 : 0;
    return ErrnoOr0(::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &value, sizeof value));
}

int SetReceiveBuffer(int fd, uint32_t bytes) {
    // Values above INT32_MAX would turn negative in the cast, and Linux doubles the size it is
    // given, hence half the maximum: 0xFFFFFFFF becomes 1073741823.
    const int value = static_cast<int>(std::min<uint32_t>(bytes, INT32_MAX / 2));
    return ErrnoOr0(::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &value, sizeof value));
}

int SetReceiveTimeout(int fd, uint32_t milliseconds) {
    // 1500 ms becomes 1 s and 500000 µs. Zero means no limit, so a blocking receive then waits for
    // as long as it takes.
    timeval limit{static_cast<time_t>(milliseconds / 1000),
                  static_cast<suseconds_t>(milliseconds % 1000) * 1000};
    return ErrnoOr0(::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit));
}

int SendTo(int fd, const void* bytes, size_t length, uint32_t address, uint16_t port,
           size_t* sent) {
    sockaddr_in to = InetAddress(address, port);
    // A send meets the pending error of an earlier datagram's ICMP error
    // first; Windows' sendto knows nothing of it, so it is dropped and the
    // send made again once.
    bool retried = false;
    for (;;) {
        ssize_t n = ::sendto(fd, bytes, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (n >= 0) {
            *sent = static_cast<size_t>(n);
            return 0;
        }
        const int error = errno;
        if (error == EINTR) continue;
        // Only the first refusal is swallowed; a second one is returned to the caller. Retries
        // after EINTR do not count towards this.
        if (error == ECONNREFUSED && !retried) {
            DropQueuedErrors(fd);
            retried = true;
            continue;
        }
        return error;
    }
}

int ReceiveFrom(int fd, void* buffer, size_t size, bool peek, Datagram* received) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_TRUNC makes recvfrom return the datagram's full length: 1500 bytes arriving in a
    // 512-byte buffer give a length of 1500 with 512 stored, so a length above `size` means
    // truncation.
    const int flags = MSG_TRUNC | (peek ? MSG_PEEK : 0);
    for (;;) {
        ssize_t n =
            ::recvfrom(fd, buffer, size, flags, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n >= 0) {
            received->length = static_cast<size_t>(n);
            received->address = from.sin_addr.s_addr;
            received->port = from.sin_port;
            return 0;
        }
        const int error = errno;
        if (error == EINTR) continue;
        // Unlike in SendTo, the error is still returned; only its queued copies are dropped.
        if (error == ECONNREFUSED) DropQueuedErrors(fd);
        return error;
    }
}

bool ParseAddress(const char* text, uint32_t* address) {
    in_addr parsed{};
    if (inet_aton(text, &parsed) == 0) return false;
    *address = parsed.s_addr;
    return true;
}

}  // namespace wincompat::posix_socket
