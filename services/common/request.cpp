// Screening datagrams into requests (see request.h).
#include "services/common/request.h"

#include <cstring>

#include "common/request_codes.h"
#include "services/common/full_path.h"

namespace services {
namespace {

constexpr size_t kMaxPrintable = 300;

bool FromLoopback(const sockaddr_in& sender) {
    return sender.sin_family == AF_INET && sender.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
}

// The path after a one-byte code, or the reason it cannot be one.
bool ReadPath(const BYTE* bytes, size_t size, std::string* path, std::string* problem) {
    if (size == 0) {
        *problem = "no path";
        return false;
    }
    if (size > kMaxRequestPath) {
        *problem = "path longer than " + std::to_string(kMaxRequestPath) + " bytes";
        return false;
    }
    if (memchr(bytes, 0, size)) {
        *problem = "zero byte in the path";
        return false;
    }
    path->assign(reinterpret_cast<const char*>(bytes), size);
    if (!IsFullPath(*path)) {
        *problem = "not a full path";
        return false;
    }
    return true;
}

Screened Dropped(std::string problem) {
    Screened screened;
    screened.problem = std::move(problem);
    return screened;
}

}  // namespace

Screened ScreenDatagram(const Datagram& datagram) {
    if (!FromLoopback(datagram.sender)) return Dropped("not from 127.0.0.1");
    if (datagram.oversized) {
        return Dropped("longer than " + std::to_string(kReceiveBufferSize) + " bytes");
    }
    if (datagram.size == 0) return Dropped("empty");

    Screened screened;
    const char code = static_cast<char>(datagram.bytes[0]);
    const BYTE* rest = datagram.bytes + 1;
    const size_t restSize = datagram.size - 1;
    if (code == kVersionRequestCode) {
        if (restSize != 0) return Dropped("bytes after the version request");
        screened.request.kind = RequestKind::kVersion;
    } else if (code == kStartRequestCode || code == kLoadRequestCode) {
        if (!datagram.fromAdministrator) {
            return Dropped(std::string(code == kStartRequestCode ? "start" : "load") +
                           " request from a socket that is not the administrator's");
        }
        std::string problem;
        if (!ReadPath(rest, restSize, &screened.request.path, &problem)) {
            return Dropped(std::string(code == kStartRequestCode ? "start" : "load") +
                           " request: " + problem);
        }
        screened.request.kind =
            code == kStartRequestCode ? RequestKind::kStart : RequestKind::kLoad;
    } else {
        return Dropped("unknown request");
    }
    screened.accepted = true;
    return screened;
}

Action DropAction(const Datagram& datagram, const std::string& problem) {
    Action action;
    action.kind = ActionKind::kDrop;
    action.note = "dropped " + std::string(datagram.oversized ? "more than " : "") +
                  std::to_string(datagram.size) + " bytes from " + SenderText(datagram.sender) +
                  ": " + problem;
    return action;
}

std::string SenderText(const sockaddr_in& sender) {
    return std::string(inet_ntoa(sender.sin_addr)) + ":" + std::to_string(ntohs(sender.sin_port));
}

std::string Printable(const std::string& text) {
    std::string shown;
    for (char c : text.substr(0, kMaxPrintable)) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            shown.push_back(c);
        } else {
            static const char kHex[] = "0123456789ABCDEF";
            shown += "\\x";
            shown.push_back(kHex[byte >> 4]);
            shown.push_back(kHex[byte & 15]);
        }
    }
    if (text.size() > kMaxPrintable) shown += "...";
    return shown;
}

}  // namespace services
