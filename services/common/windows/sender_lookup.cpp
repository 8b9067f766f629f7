// Whether a sending socket is the administrator's, on Windows: the UDP
// table names the owning process, whose token names its user (see
// sender_owner.h).
#include "services/common/sender_owner.h"

#include "platform/windows/process_owner.h"

namespace services {

bool SentByAdministrator(const sockaddr_in& sender) {
    const std::unique_ptr<BYTE[]> table = ReadUdpTable(UDP_TABLE_OWNER_PID);
    if (!table) return false;
    const auto* row =
        FindSenderRow(*reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(table.get()), sender);
    return row && windows_calls::ProcessRunsAsAdministrator(row->dwOwningPid);
}

}  // namespace services
