// The senders' sockets from this machine layer's UDP table, whose rows name
// whether the owning account is the administrator (see sender_owner.h).
#include "services/common/sender_owner.h"

namespace services {

bool ReadPortTable(PortTable* ports) {
    const std::unique_ptr<BYTE[]> table = ReadUdpTable(UDP_TABLE_OWNER_ACCOUNT);
    if (!table) return false;
    CollectPorts(*reinterpret_cast<const MIB_UDPTABLE_OWNER_ACCOUNT*>(table.get()), ports,
                 [](const MIB_UDPROW_OWNER_ACCOUNT& row, PortHolders* holders) {
                     holders->administrator = row.bOwnerIsAdministrator;
                 });
    return true;
}

bool HolderIsAdministrator(const PortHolders& holders) {
    return holders.administrator;
}

}  // namespace services
