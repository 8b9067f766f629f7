// The senders' sockets on Windows: the UDP table names each socket's owning
// process and when the socket was made; the process's token names its
// user (see sender_owner.h).
#include "platform/windows/process_owner.h"
#include "services/common/sender_owner.h"
#include "services/common/socket_maker.h"

namespace services {
namespace {

ULONGLONG Ticks(const FILETIME& time) {
    return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
}

}  // namespace

bool ReadPortTable(PortTable* ports) {
    const std::unique_ptr<BYTE[]> table = ReadUdpTable(UDP_TABLE_OWNER_MODULE);
    if (!table) return false;
    CollectPorts(*reinterpret_cast<const MIB_UDPTABLE_OWNER_MODULE*>(table.get()), ports,
                 [](const MIB_UDPROW_OWNER_MODULE& row, PortHolders* holders) {
                     holders->pid = row.dwOwningPid;
                     holders->socketCreated =
                         static_cast<ULONGLONG>(row.liCreateTimestamp.QuadPart);
                 });
    return true;
}

// The process is looked at through one handle: its creation time and its
// token are those of the same process, even if the pid is handed out
// again meanwhile.
bool HolderIsAdministrator(const PortHolders& holders) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, holders.pid);
    if (!process) return false;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool administrator =
        GetProcessTimes(process, &created, &exited, &kernel, &user) &&
        ProcessMadeSocket(holders.pid, Ticks(created), holders.socketCreated) &&
        windows_calls::ProcessHandleRunsAsAdministrator(process);
    CloseHandle(process);
    return administrator;
}

}  // namespace services
