// The owner of a datagram's sending socket (see sender_owner.h).
#include "services/common/sender_owner.h"

#include <memory>

namespace services {

bool SentByAdministrator(const sockaddr_in& sender) {
    DWORD size = 0;
    std::unique_ptr<BYTE[]> buffer;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the two calls: a few rounds at most.
    for (int round = 0; round < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++round) {
        buffer.reset(size ? new BYTE[size] : nullptr);
        result =
            GetExtendedUdpTable(buffer.get(), &size, FALSE, AF_INET, UDP_TABLE_OWNER_ACCOUNT, 0);
    }
    if (result != ERROR_SUCCESS) return false;
    const auto* table = reinterpret_cast<const MIB_UDPTABLE_OWNER_ACCOUNT*>(buffer.get());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_UDPROW_OWNER_ACCOUNT& row = table->table[i];
        // A socket bound to every address also sends from 127.0.0.1.
        const bool address =
            row.dwLocalAddr == sender.sin_addr.s_addr || row.dwLocalAddr == htonl(INADDR_ANY);
        if (address && row.dwLocalPort == sender.sin_port) return row.bOwnerIsAdministrator;
    }
    return false;
}

bool SenderOwners::SentByAdministrator(const sockaddr_in& sender, DWORD now) {
    const ULONGLONG key = static_cast<ULONGLONG>(sender.sin_addr.s_addr) << 16 | sender.sin_port;
    const auto found = refused_.find(key);
    if (found != refused_.end() && now - found->second < kRememberMs) return false;
    if (services::SentByAdministrator(sender)) {
        refused_.erase(key);
        return true;
    }
    if (refused_.size() >= kMaxRemembered) refused_.clear();
    refused_[key] = now;
    return false;
}

}  // namespace services
