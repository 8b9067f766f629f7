// Whether a sending socket is the administrator's, from this machine layer's
// UDP table, whose rows name the owning account (see sender_owner.h).
#include "services/common/sender_owner.h"

namespace services {

bool SentByAdministrator(const sockaddr_in& sender) {
    const std::unique_ptr<BYTE[]> table = ReadUdpTable(UDP_TABLE_OWNER_ACCOUNT);
    if (!table) return false;
    const auto* row =
        FindSenderRow(*reinterpret_cast<const MIB_UDPTABLE_OWNER_ACCOUNT*>(table.get()), sender);
    return row && row->bOwnerIsAdministrator;
}

}  // namespace services
