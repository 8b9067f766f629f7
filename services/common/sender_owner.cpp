// The machine's UDP table, and the look-ups of datagram senders' owners
// remembered for a moment (see sender_owner.h).
#include "services/common/sender_owner.h"

namespace services {

std::unique_ptr<BYTE[]> ReadUdpTable(UDP_TABLE_CLASS tableClass) {
    DWORD size = 0;
    std::unique_ptr<BYTE[]> buffer;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the two calls: a few rounds at most.
    for (int round = 0; round < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++round) {
        buffer.reset(size ? new BYTE[size] : nullptr);
        result = GetExtendedUdpTable(buffer.get(), &size, FALSE, AF_INET, tableClass, 0);
    }
    if (result != ERROR_SUCCESS) buffer.reset();
    return buffer;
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
