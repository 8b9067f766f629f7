// Whether a process made a socket (see socket_maker.h).
#include "services/common/socket_maker.h"

namespace services {

bool ProcessMadeSocket(DWORD pid, ULONGLONG processCreated, ULONGLONG socketCreated) {
    // Pid 0 is the idle process: a socket whose owner is not known.
    if (pid == 0 || processCreated == 0) return false;
    if (socketCreated == 0) return true;
    return processCreated <= socketCreated;
}

}  // namespace services
