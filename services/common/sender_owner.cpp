// The machine's UDP table, and the look-ups of datagram senders' owners on
// a budget (see sender_owner.h).
#include "services/common/sender_owner.h"

#include <algorithm>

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

bool SenderOwners::Administrators(USHORT port, const PortHolders& holders) {
    const auto [verdict, added] = verdicts_.try_emplace(port, false);
    if (added) verdict->second = holders.rows == 1 && lookups_.isAdministrator(holders);
    return verdict->second;
}

bool SenderOwners::TakeFromBudget(DWORD now) {
    if (!budgetStarted_) {
        budgetStarted_ = true;
        budgetTick_ = now;
    }
    const DWORD grown = (now - budgetTick_) / kReadEveryMs;
    if (grown > 0) {
        budget_ = static_cast<unsigned>(std::min<DWORD>(kReadBurst, budget_ + grown));
        budgetTick_ += grown * kReadEveryMs;
    }
    if (budget_ == 0) return false;
    --budget_;
    return true;
}

bool SenderOwners::Read(DWORD now) {
    table_.clear();
    verdicts_.clear();
    haveTable_ = lookups_.read(&table_);
    tableTick_ = now;
    return haveTable_;
}

bool SenderOwners::SentByAdministrator(const sockaddr_in& sender, DWORD now) {
    // Requests come from 127.0.0.1 only: any other sender costs nothing.
    if (sender.sin_family != AF_INET || sender.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) {
        return false;
    }
    const bool recent = haveTable_ && now - tableTick_ < kRememberMs;
    const auto known = recent ? table_.find(sender.sin_port) : table_.end();
    const bool confirm = known != table_.end() && Administrators(known->first, known->second);
    if (known != table_.end() && !confirm) return false;
    if (!confirm && !TakeFromBudget(now)) return false;
    if (!Read(now)) return false;
    const auto found = table_.find(sender.sin_port);
    return found != table_.end() && Administrators(found->first, found->second);
}

}  // namespace services
