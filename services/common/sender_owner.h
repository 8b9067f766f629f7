// Who sent a datagram: whether the socket that it came from belongs to the
// administrator, from the machine's table of UDP endpoints.
#pragma once

#include <memory>
#include <unordered_map>

#include "platform/win32.h"

namespace services {

// False when the sender's endpoint belongs to another user, or cannot be
// found (it closed meanwhile): only what is known to be the
// administrator's counts as such. The machine's own look-up:
// sender_lookup.cpp, windows/sender_lookup.cpp.
bool SentByAdministrator(const sockaddr_in& sender);

// The machine's table of IPv4 UDP endpoints of class `tableClass`, in a
// buffer of its own; null when it cannot be had.
std::unique_ptr<BYTE[]> ReadUdpTable(UDP_TABLE_CLASS tableClass);

// The row of a UDP table (MIB_UDPTABLE_OWNER_...) for the sender's
// endpoint; null when there is none (the socket closed meanwhile).
template <typename Table>
const auto* FindSenderRow(const Table& table, const sockaddr_in& sender) {
    for (DWORD i = 0; i < table.dwNumEntries; ++i) {
        const auto& row = table.table[i];
        // A socket bound to every address also sends from 127.0.0.1.
        const bool address =
            row.dwLocalAddr == sender.sin_addr.s_addr || row.dwLocalAddr == htonl(INADDR_ANY);
        if (address && row.dwLocalPort == sender.sin_port) return &row;
    }
    return static_cast<decltype(&table.table[0])>(nullptr);
}

// The same, remembering for a moment the ports that were found not to be
// the administrator's, so that a flood from one socket costs one look-up
// and the service drains its queue faster than the flood fills it. Only
// refusals are remembered: a port that another user held is never taken
// for the administrator's, at worst the other way round for that moment.
class SenderOwners {
  public:
    bool SentByAdministrator(const sockaddr_in& sender, DWORD now);

  private:
    static constexpr DWORD kRememberMs = 1000;
    static constexpr size_t kMaxRemembered = 4096;
    std::unordered_map<ULONGLONG, DWORD> refused_;  // address and port -> tick of the look-up
};

}  // namespace services
