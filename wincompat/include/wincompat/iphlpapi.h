// IP helper (iphlpapi): the table of the machine's UDP endpoints, as
// GetExtendedUdpTable gives it, so that a service can tell who holds the
// socket that a datagram came from.
#pragma once

#include "wincompat/types.h"

typedef enum _UDP_TABLE_CLASS {
    UDP_TABLE_BASIC = 0,
    UDP_TABLE_OWNER_PID = 1,
    UDP_TABLE_OWNER_MODULE = 2,
    // This layer's own class: each row names the owning account instead of
    // a process. Windows code asks UDP_TABLE_OWNER_PID and then the
    // process's token; here the system's socket table holds the account.
    UDP_TABLE_OWNER_ACCOUNT = 0x100,
} UDP_TABLE_CLASS;

// One endpoint; address and port in network byte order (the port in the
// low 16 bits), as Windows stores them.
struct MIB_UDPROW_OWNER_ACCOUNT {
    DWORD dwLocalAddr;
    DWORD dwLocalPort;
    BOOL bOwnerIsAdministrator;  // the socket belongs to the administrator
};

struct MIB_UDPTABLE_OWNER_ACCOUNT {
    DWORD dwNumEntries;
    MIB_UDPROW_OWNER_ACCOUNT table[1];
};

// Fills `table` (of *size bytes) with the machine's IPv4 UDP endpoints.
// Only AF_INET (2) with UDP_TABLE_OWNER_ACCOUNT is provided (else
// ERROR_INVALID_PARAMETER). When the buffer is too small (or null) returns
// ERROR_INSUFFICIENT_BUFFER and sets *size to what is needed. `order` sorts
// the rows by address and port. Returns the error; the last error is left.
DWORD GetExtendedUdpTable(LPVOID table, LPDWORD size, BOOL order, ULONG af,
                          UDP_TABLE_CLASS tableClass, ULONG reserved);
