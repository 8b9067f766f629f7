// The control channel: one seqpacket socket per running service.
#include "services_channel.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "last_error.h"
#include "unique_fd.h"
#include "wincompat/machine.h"

namespace wincompat {
namespace {

constexpr uint32_t kRequestMagic = 0x57435351;  // "QSCW"
constexpr uint32_t kReplyMagic = 0x57435352;    // "RSCW"
constexpr unsigned kRequestTimeoutMs = 2000;

struct ControlRequest {
    uint32_t magic;
    uint32_t control;
};

struct ControlReply {
    uint32_t magic;
    uint32_t result;
    SERVICE_STATUS status;
};

std::string SocketDirectory() {
    return SystemDirectory() + "/config/services";
}

std::string SocketName(long long serviceId) {
    return "svc-" + std::to_string(serviceId) + ".sock";
}

// A socket address for the service's socket. A machine root can be longer
// than a socket address holds; the address then goes through an open
// descriptor of the directory, which must stay open while the address is used.
bool MakeAddress(long long serviceId, sockaddr_un* address, UniqueFd* directoryFd) {
    memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    const std::string path = ControlSocketPath(serviceId);
    if (path.size() < sizeof address->sun_path) {
        memcpy(address->sun_path, path.c_str(), path.size() + 1);
        return true;
    }
    directoryFd->reset(open(SocketDirectory().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!*directoryFd) return false;
    snprintf(address->sun_path, sizeof address->sun_path, "/proc/self/fd/%d/%s", directoryFd->get(),
             SocketName(serviceId).c_str());
    return true;
}

void SetTimeout(int fd, int option, unsigned milliseconds) {
    timeval limit{static_cast<time_t>(milliseconds / 1000),
                  static_cast<suseconds_t>(milliseconds % 1000) * 1000};
    setsockopt(fd, SOL_SOCKET, option, &limit, sizeof limit);
}

}  // namespace

std::string ControlSocketPath(long long serviceId) {
    return SocketDirectory() + "/" + SocketName(serviceId);
}

void RemoveControlSocket(long long serviceId) {
    unlink(ControlSocketPath(serviceId).c_str());
}

DWORD ListenForControls(long long serviceId, UniqueFd* listener) {
    if (mkdir(SocketDirectory().c_str(), 0700) != 0 && errno != EEXIST) {
        return Win32FromErrno(errno);
    }
    UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd) return Win32FromErrno(errno);
    sockaddr_un address;
    UniqueFd directoryFd;
    if (!MakeAddress(serviceId, &address, &directoryFd)) return Win32FromErrno(errno);
    RemoveControlSocket(serviceId);  // a stale one from a process that was killed
    if (bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd.get(), 8) != 0) {
        return Win32FromErrno(errno);
    }
    *listener = std::move(fd);
    return ERROR_SUCCESS;
}

bool ReceiveControl(int connection, DWORD* control) {
    SetTimeout(connection, SO_RCVTIMEO, kRequestTimeoutMs);
    ControlRequest request{};
    ssize_t got = recv(connection, &request, sizeof request, 0);
    if (got != static_cast<ssize_t>(sizeof request) || request.magic != kRequestMagic) return false;
    *control = request.control;
    return true;
}

void SendControlReply(int connection, DWORD result, const SERVICE_STATUS& status) {
    ControlReply reply{kReplyMagic, result, status};
    SetTimeout(connection, SO_SNDTIMEO, kRequestTimeoutMs);
    send(connection, &reply, sizeof reply, MSG_NOSIGNAL);
}

DWORD SendControl(long long serviceId, DWORD control, unsigned replyTimeoutMs, DWORD* result,
                  SERVICE_STATUS* status) {
    UniqueFd fd(socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0));
    if (!fd) return Win32FromErrno(errno);
    {
        sockaddr_un address;
        UniqueFd directoryFd;
        if (!MakeAddress(serviceId, &address, &directoryFd) ||
            connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            return ERROR_SERVICE_NOT_ACTIVE;
        }
    }
    ControlRequest request{kRequestMagic, control};
    if (send(fd.get(), &request, sizeof request, MSG_NOSIGNAL) != sizeof request) {
        return ERROR_BROKEN_PIPE;
    }
    SetTimeout(fd.get(), SO_RCVTIMEO, replyTimeoutMs);
    ControlReply reply{};
    ssize_t got = recv(fd.get(), &reply, sizeof reply, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ERROR_SERVICE_REQUEST_TIMEOUT;
    if (got != static_cast<ssize_t>(sizeof reply) || reply.magic != kReplyMagic) {
        return ERROR_BROKEN_PIPE;
    }
    *result = reply.result;
    *status = reply.status;
    return ERROR_SUCCESS;
}

}  // namespace wincompat
