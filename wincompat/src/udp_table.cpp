// GetExtendedUdpTable over the kernel's socket table (/proc/net/udp), which
// names each socket's owning user: the administrator is user id 0.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "wincompat/errors.h"
#include "wincompat/iphlpapi.h"

namespace {

constexpr ULONG kInet = 2;

// "  0: 0100007F:A1B2 00000000:0000 07 ... uid timeout inode": the local
// address is the raw network-order value printed in hex, the port in host
// order.
bool ParseRow(const std::string& line, MIB_UDPROW_OWNER_ACCOUNT* row) {
    unsigned slot = 0, address = 0, port = 0, remoteAddress = 0, remotePort = 0, state = 0;
    unsigned long txQueue = 0, rxQueue = 0, timerActive = 0, timerWhen = 0, retransmits = 0;
    unsigned long uid = 0;
    const int fields =
        std::sscanf(line.c_str(), " %u: %8X:%4X %8X:%4X %2X %8lX:%8lX %2lX:%8lX %8lX %lu", &slot,
                    &address, &port, &remoteAddress, &remotePort, &state, &txQueue, &rxQueue,
                    &timerActive, &timerWhen, &retransmits, &uid);
    if (fields != 12) return false;
    row->dwLocalAddr = address;
    const unsigned short networkPort =
        static_cast<unsigned short>(((port & 0xff) << 8) | ((port >> 8) & 0xff));
    row->dwLocalPort = networkPort;
    row->bOwnerIsAdministrator = uid == 0;
    return true;
}

std::vector<MIB_UDPROW_OWNER_ACCOUNT> ReadRows() {
    std::vector<MIB_UDPROW_OWNER_ACCOUNT> rows;
    std::ifstream table("/proc/net/udp");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        MIB_UDPROW_OWNER_ACCOUNT row{};
        if (ParseRow(line, &row)) rows.push_back(row);
    }
    return rows;
}

}  // namespace

DWORD GetExtendedUdpTable(LPVOID table, LPDWORD size, BOOL order, ULONG af,
                          UDP_TABLE_CLASS tableClass, ULONG /*reserved*/) {
    if (!size || af != kInet || tableClass != UDP_TABLE_OWNER_ACCOUNT) {
        return ERROR_INVALID_PARAMETER;
    }
    std::vector<MIB_UDPROW_OWNER_ACCOUNT> rows = ReadRows();
    if (order) {
        std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
            return a.dwLocalAddr != b.dwLocalAddr ? a.dwLocalAddr < b.dwLocalAddr
                                                  : a.dwLocalPort < b.dwLocalPort;
        });
    }
    const size_t needed = offsetof(MIB_UDPTABLE_OWNER_ACCOUNT, table) +
                          std::max<size_t>(rows.size(), 1) * sizeof(MIB_UDPROW_OWNER_ACCOUNT);
    if (!table || *size < needed) {
        *size = static_cast<DWORD>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    auto* out = static_cast<MIB_UDPTABLE_OWNER_ACCOUNT*>(table);
    out->dwNumEntries = static_cast<DWORD>(rows.size());
    std::copy(rows.begin(), rows.end(), out->table);
    return ERROR_SUCCESS;
}
