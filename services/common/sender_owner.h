// Who sent a datagram: whether the socket that it came from is the
// administrator's alone, from the machine's table of UDP endpoints, at a
// bounded cost however many sockets of other users send.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/win32.h"

namespace services {

// The sockets on one local port that can send from 127.0.0.1 (bound to it or
// to every address). Only a port with one such socket, and that the
// administrator's, passes: a second socket on it (another user's, sharing
// the port through address reuse) could have sent the datagram and would
// receive the reply.
struct PortHolders {
    DWORD rows = 0;
    // The first row's owner, as the machine's table names it: this machine
    // layer's table says whether it is the administrator's; the Windows
    // table names the process and the time that the socket was made.
    bool administrator = false;
    DWORD pid = 0;
    ULONGLONG socketCreated = 0;
};

// Network-order port -> its holders.
using PortTable = std::unordered_map<USHORT, PortHolders>;

// The machine's own look-up (linux/sender_lookup.cpp, windows/sender_lookup.cpp):
// every port's holders; false when the table cannot be had.
bool ReadPortTable(PortTable* ports);
// Whether the one holder of a port is the administrator.
bool HolderIsAdministrator(const PortHolders& holders);

// The machine's table of IPv4 UDP endpoints of class `tableClass`, in a
// buffer of its own; null when it cannot be had.
std::unique_ptr<BYTE[]> ReadUdpTable(UDP_TABLE_CLASS tableClass);

// Adds a table's rows (MIB_UDPTABLE_OWNER_...) to `ports`, each through
// `fill`, which copies the row's owner into the port's holders.
template <typename Table, typename Fill>
void CollectPorts(const Table& table, PortTable* ports, Fill fill) {
    for (DWORD i = 0; i < table.dwNumEntries; ++i) {
        const auto& row = table.table[i];
        // A socket bound to every address also sends from 127.0.0.1.
        if (row.dwLocalAddr != htonl(INADDR_LOOPBACK) && row.dwLocalAddr != htonl(INADDR_ANY)) {
            continue;
        }
        PortHolders& holders = (*ports)[static_cast<USHORT>(row.dwLocalPort)];
        if (holders.rows++ == 0) fill(row, &holders);
    }
}

// The owner look-up of the start and load requests, with a bounded cost.
// Reading the table costs in proportion to the machine's sockets, so it is
// read on a budget; what one reading shows serves every sender for a while:
// - a port of another user, or a shared one, is refused from the last
//   table for a second without a new look-up;
// - a port that the last table does not know (a new socket) costs a new
//   table only while the budget lasts (a few per second); past it, it is
//   refused without a look-up;
// - a port that the last table gave to the administrator alone is taken
//   only after a new table says so again, so that a socket closed and
//   taken by another user since is never taken for the administrator's.
//   Other users cannot send from the administrator's sockets, so they
//   cannot spend these look-ups.
// So a flood from any number of ports costs a few tables a second, and the
// administrator's socket, made well before its first request, is in a
// table by the time the request comes, whatever the flood spent.
class SenderOwners {
  public:
    struct Lookups {
        std::function<bool(PortTable*)> read = ReadPortTable;
        std::function<bool(const PortHolders&)> isAdministrator = HolderIsAdministrator;
    };
    static constexpr DWORD kRememberMs = 1000;  // a refusal holds this long
    static constexpr DWORD kReadEveryMs = 250;  // the budget grows one table so often
    static constexpr unsigned kReadBurst = 8;   // up to this many at once

    SenderOwners() = default;
    explicit SenderOwners(Lookups lookups) : lookups_(std::move(lookups)) {}

    bool SentByAdministrator(const sockaddr_in& sender, DWORD now);

  private:
    bool Administrators(USHORT port, const PortHolders& holders);
    bool TakeFromBudget(DWORD now);
    bool Read(DWORD now);

    Lookups lookups_;
    PortTable table_;
    // The ports of table_ asked about so far: whether they are the
    // administrator's (on Windows an answer costs a look at the process).
    std::unordered_map<USHORT, bool> verdicts_;
    bool haveTable_ = false;
    DWORD tableTick_ = 0;  // GetTickCount when table_ was read
    unsigned budget_ = kReadBurst;
    DWORD budgetTick_ = 0;  // when the budget last grew
    bool budgetStarted_ = false;
};

}  // namespace services
