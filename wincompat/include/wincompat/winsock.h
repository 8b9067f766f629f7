// Winsock (ws2_32/wsock32): the datagram subset that the setup program's
// tests and the services use, thin over BSD sockets. Types and constants
// have the Windows values and layouts (a sockaddr_in is 16 bytes, FIONBIO is
// 0x8004667E); the last error is the thread's last error, as on Windows.
//
// Deliberately absent: select and fd_set, timeval, and the u_short/u_long
// family of names. The C library declares its own under those names in
// headers that nearly every file includes (its u_long is 64 bits wide):
// write USHORT and ULONG where Windows code writes u_short and u_long.
#pragma once

#include "wincompat/types.h"

typedef UINT_PTR SOCKET;

#define INVALID_SOCKET ((SOCKET)(~(SOCKET)0))
#define SOCKET_ERROR (-1)

#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))
#endif
#ifndef LOBYTE
#define LOBYTE(w) ((BYTE)((w)&0xff))
#define HIBYTE(w) ((BYTE)(((w) >> 8) & 0xff))
#endif

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

// The 64-bit layout: the two counts come before the vendor pointer.
struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
typedef WSADATA* LPWSADATA;

// Address families, socket types, protocols.
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_UDP 17

// Addresses, in network byte order once stored.
#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7f000001)
#define INADDR_NONE ((ULONG)0xffffffff)

struct in_addr {
    union {
        struct {
            BYTE s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            USHORT s_w1, s_w2;
        } S_un_w;
        ULONG S_addr;
    } S_un;
};
#define s_addr S_un.S_addr
typedef in_addr IN_ADDR;

struct sockaddr {
    USHORT sa_family;
    CHAR sa_data[14];
};
typedef sockaddr SOCKADDR;
typedef sockaddr* PSOCKADDR;
typedef sockaddr* LPSOCKADDR;

struct sockaddr_in {
    short sin_family;
    USHORT sin_port;
    in_addr sin_addr;
    CHAR sin_zero[8];
};
typedef sockaddr_in SOCKADDR_IN;
typedef sockaddr_in* PSOCKADDR_IN;

// ioctlsocket commands.
#define FIONBIO ((LONG)0x8004667EUL)

// Socket options.
#define SOL_SOCKET 0xffff
#define SO_REUSEADDR 0x0004
// A port that no other socket may share, whatever it asks for.
#define SO_EXCLUSIVEADDRUSE ((int)(~SO_REUSEADDR))
#define SO_RCVBUF 0x1002
#define SO_RCVTIMEO 0x1006

// recvfrom flags.
#define MSG_PEEK 0x2

// The Winsock error codes.
#define WSABASEERR 10000
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAEALREADY 10037L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEPFNOSUPPORT 10046L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTDOWN 10064L
#define WSAEHOSTUNREACH 10065L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L
#define WSASYSCALLFAILURE 10107L

// Start-up and clean-up: WSAStartup returns its error (it does not set the
// last error); every other call fails with WSANOTINITIALISED until it ran.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

// Sockets: AF_INET datagram sockets only.
SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
// FIONBIO only: a non-zero value makes calls return WSAEWOULDBLOCK instead
// of waiting.
int ioctlsocket(SOCKET s, LONG command, ULONG* argument);
// SOL_SOCKET with SO_REUSEADDR or SO_EXCLUSIVEADDRUSE (BOOLs; a bound port
// is exclusive here unless both sockets asked for reuse, so the exclusive
// use only switches reuse off), SO_RCVBUF (a DWORD of bytes queued for
// receiving; the system may keep less) or SO_RCVTIMEO (a DWORD of
// milliseconds; a blocking receive then fails with WSAETIMEDOUT).
int setsockopt(SOCKET s, int level, int optionName, const char* optionValue, int optionLength);

// Fixes the datagram socket's peer: sends without an address go there, and
// only its datagrams are received (the others are dropped by the system).
// Binds an unbound socket. Port 0 or INADDR_ANY: WSAEADDRNOTAVAIL.
int connect(SOCKET s, const sockaddr* name, int nameLength);

// A datagram to `to`; flags 0. A destination with port 0 or address
// INADDR_ANY fails with WSAEADDRNOTAVAIL.
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength);
// One datagram. One longer than the buffer fills the buffer, is dropped, and
// fails with WSAEMSGSIZE. An earlier datagram sent to a port where nobody
// listened shows up once as WSAECONNRESET, as on Windows.
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength);

// Byte order and dotted-decimal text.
USHORT htons(USHORT hostShort);
USHORT ntohs(USHORT netShort);
ULONG htonl(ULONG hostLong);
ULONG ntohl(ULONG netLong);
// INADDR_NONE for text that is not an address.
ULONG inet_addr(const char* text);
// A buffer of the calling thread, valid until its next call.
char* inet_ntoa(in_addr address);
