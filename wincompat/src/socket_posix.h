// Internal: the BSD socket calls under Winsock, behind plain types, so that
// winsock.cpp never meets the C library's socket declarations (they share
// names with Winsock's). Addresses and ports are in network byte order.
// Every call returns 0 or an errno value; Winsock's codes are made from it
// in winsock.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wincompat::posix_socket {

// An AF_INET datagram socket, close-on-exec, that collects the ICMP errors
// of its datagrams (IP_RECVERR), so that a send to a port where nobody
// listens is reported by a later receive, as Windows does.
int OpenDatagram(int* fd);
int Close(int fd);

int Bind(int fd, uint32_t address, uint16_t port);
int Connect(int fd, uint32_t address, uint16_t port);
int LocalName(int fd, uint32_t* address, uint16_t* port);

int SetNonBlocking(int fd, bool nonBlocking);
int SetReuseAddress(int fd, bool reuse);
// Linux keeps at most its maximum (net.core.rmem_max).
int SetReceiveBuffer(int fd, uint32_t bytes);
// 0 waits forever.
int SetReceiveTimeout(int fd, uint32_t milliseconds);

int SendTo(int fd, const void* bytes, size_t length, uint32_t address, uint16_t port, size_t* sent);

struct Datagram {
    size_t length = 0;  // the datagram's whole length, even when it did not fit
    uint32_t address = 0;
    uint16_t port = 0;
};
// One datagram into `buffer`; `received->length` may exceed `size`, in which
// case the rest is lost. ECONNREFUSED stands for an ICMP error that an
// earlier send met; it is reported once.
int ReceiveFrom(int fd, void* buffer, size_t size, bool peek, Datagram* received);

// The C library's reading of a dotted address ("a.b.c.d", and the shorter
// and octal or hex forms that Windows reads too). False when it is none.
bool ParseAddress(const char* text, uint32_t* address);

}  // namespace wincompat::posix_socket
