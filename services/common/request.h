// The services' datagrams as requests, without sockets: where a datagram
// came from, whether it is one that a service takes at all, and which
// request it holds. Everything here works on the bytes alone, so a fuzzer
// can drive it.
//
// Requests (no terminating zero byte):
//   "v"         version request, to either service
//   "l" PATH    start request, to TessSvcA: start TessSvcB from PATH
//   "L" PATH    load request, to TessSvcB: load the driver at PATH
// PATH is a full path of at most kMaxRequestPath bytes without zero bytes.
#pragma once

#include <cstddef>
#include <string>

#include "platform/win32.h"

namespace services {

// A datagram as the service's socket gave it.
struct Datagram {
    const BYTE* bytes = nullptr;
    size_t size = 0;         // the bytes kept (at most the receive buffer)
    bool oversized = false;  // longer than the receive buffer; the rest is lost
    sockaddr_in sender{};
    // The sending socket belongs to the administrator. Start and load
    // requests are taken only then; anyone may ask for the version.
    bool fromAdministrator = false;
};

enum class RequestKind { kVersion, kStart, kLoad };

struct Request {
    RequestKind kind = RequestKind::kVersion;
    std::string path;  // kStart and kLoad
};

// Paths are built in buffers of 1024 bytes with their terminator.
inline constexpr size_t kMaxRequestPath = 1023;
// The services' receive buffer: room for the longest request and more, so
// that an oversized datagram is told from a long path.
inline constexpr size_t kReceiveBufferSize = 2048;

// The outcome of screening: a request, or the reason to drop the datagram.
struct Screened {
    bool accepted = false;
    Request request;
    std::string problem;  // why it was dropped, for the log
};

// Takes only datagrams from 127.0.0.1 that hold a well-formed request, and
// start and load requests only from the administrator's sockets.
Screened ScreenDatagram(const Datagram& datagram);

// What a service does with a datagram.
enum class ActionKind {
    kDrop,   // nothing but the log line
    kReply,  // send `reply` back
    kRun,    // carry out the request on `path` (start TessSvcB, load the driver)
};

struct Action {
    ActionKind kind = ActionKind::kDrop;
    std::string reply;
    std::string path;
    std::string note;  // for the log
};

// The drop of a datagram that screening refused, or that the service does
// not take (`problem`).
Action DropAction(const Datagram& datagram, const std::string& problem);

// "127.0.0.1:5000"
std::string SenderText(const sockaddr_in& sender);

// `text` as it may stand in a log line: printable ASCII as it is, every
// other byte as \xNN, and a long text cut (with
// "..." at the end), so that a datagram can neither forge log lines, nor
// drive a terminal, nor flood the log.
std::string Printable(const std::string& text);

}  // namespace services
