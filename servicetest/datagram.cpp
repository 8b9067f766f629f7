// The datagram exchange with the services (see datagram.h).
#include "servicetest/datagram.h"

#include <wx/app.h>

#include "common/log.h"
#include "common/shared_texts.h"
#include "servicetest/service_logs.h"

namespace {

// What the report says of each reply that did not start TessSvcB.
constexpr char kNotStartedLine[] = "TessSvcB DID NOT start.\n";

constexpr char kLoopback[] = "127.0.0.1";
constexpr int kSlicesAfterVersionReply = 10;
constexpr int kSlicesAfterClose = 10;

sockaddr_in LoopbackAddress(DWORD port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<USHORT>(port));
    address.sin_addr.s_addr = inet_addr(kLoopback);
    return address;
}

// "Received %d bytes from %s:%d\n  Response = %ld (ms) " and what follows.
wxString ReceivedLine(const AwaitResult& reply, const wxString& rest) {
    return wxString::Format(
               "Received %d bytes from %s:%d\n  Response = %ld (ms) ",
               static_cast<int>(reply.bytes.size()), wxString::FromUTF8(reply.senderAddress),
               static_cast<int>(reply.senderPort), static_cast<long>(reply.responseMs)) +
           rest;
}

wxString ReplyText(const AwaitResult& reply) {
    return DatagramAsText(reply.bytes.data(), reply.bytes.size());
}

// The three outcomes of a version request's wait, written alike for both
// services. Returns whether a reply came.
bool ReportVersionReply(TestRun& run, const AwaitResult& reply) {
    switch (reply.kind) {
        case AwaitResult::kReply:
            Word(run, StageKind::kOk, texts::kOkWord);
            Write(run, ReceivedLine(reply, "Version = " + ReplyText(reply) + "\n"));
            return true;
        case AwaitResult::kTimeout:
            Word(run, StageKind::kError, "TIMEOUT\n");
            run.testFailed = true;
            return false;
        case AwaitResult::kReceiveError:
            // No word: the stage ended without its result, which counts as
            // failed.
            run.testFailed = true;
            SystemErrorBox(run, "Receive on client socket failed",
                           static_cast<DWORD>(reply.winsockError));
            return false;
    }
    return false;
}

}  // namespace

StartReply ClassifyStartReply(const std::string& reply) {
    if (reply.size() < 2 || reply[0] != kStartRequestCode) return StartReply::kUnknown;
    switch (reply[1]) {
        case '1':
            return StartReply::kStarted;
        case '0':
            return StartReply::kNotStarted;
        case '2':
            return StartReply::kIgnoredRequest;
        case '3':
            return StartReply::kIgnoredStart;
        default:
            return StartReply::kUnknown;
    }
}

StageResult OpenClientSocket(TestRun& run) {
    Label(run, "Opening socket for packet send");
    WSADATA data;
    // WSAStartup returns its error rather than setting the last error.
    if (const int error = WSAStartup(MAKEWORD(1, 1), &data); error != 0) {
        SystemErrorBox(run, "Failed to create client socket", static_cast<DWORD>(error));
        return StageResult::kAbandon;
    }
    run.socket.Reset(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    if (!run.socket.IsOpen()) {
        SystemErrorBox(run, "Failed to create client socket", GetLastError());
        return StageResult::kAbandon;
    }
    ULONG nonBlocking = 1;
    if (ioctlsocket(run.socket.Get(), FIONBIO, &nonBlocking) != 0) {
        SystemErrorBox(run, "Failed to enable non-blocking on the socket", GetLastError());
        return StageResult::kAbandon;
    }
    // The port is this run's alone: no other socket may share it and so
    // receive the services' replies or send requests from it.
    const BOOL exclusive = TRUE;
    setsockopt(run.socket.Get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
               reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
    const sockaddr_in local = LoopbackAddress(0);
    if (bind(run.socket.Get(), reinterpret_cast<const sockaddr*>(&local), sizeof local) ==
        SOCKET_ERROR) {
        SystemErrorBox(run, "Failed to bind to a port", GetLastError());
        return StageResult::kAbandon;
    }
    Word(run, StageKind::kOk, texts::kOkWord);
    return StageResult::kContinue;
}

bool SendRequest(TestRun& run, DWORD port, const std::string& request, const wxString& label,
                 DWORD* error) {
    const sockaddr_in destination = LoopbackAddress(port);
    Label(run, label);
    // Connected to the service, the socket receives nothing from anyone
    // else: another user's datagrams cannot take the wait's polls.
    const auto* to = reinterpret_cast<const sockaddr*>(&destination);
    const bool sent = connect(run.socket.Get(), to, sizeof destination) != SOCKET_ERROR &&
                      sendto(run.socket.Get(), request.data(), static_cast<int>(request.size()), 0,
                             to, sizeof destination) != SOCKET_ERROR;
    if (!sent) {
        if (error) *error = GetLastError();
        Word(run, StageKind::kError, texts::kFailedWord);
        return false;
    }
    Word(run, StageKind::kOk, "SENT\n");
    return true;
}

AwaitResult AwaitReply(TestRun& run, DWORD expectedPort, DWORD startTick) {
    AwaitResult result;
    const ULONG loopback = inet_addr(kLoopback);
    for (int poll = 0; poll < kReplyPolls; ++poll) {
        char buffer[kReceiveBufferSize];
        sockaddr_in sender{};
        int senderLength = sizeof sender;
        int received = recvfrom(run.socket.Get(), buffer, sizeof buffer, 0,
                                reinterpret_cast<sockaddr*>(&sender), &senderLength);
        const bool fromService =
            ntohs(sender.sin_port) == expectedPort && sender.sin_addr.s_addr == loopback;
        if (received == SOCKET_ERROR) {
            const int error = WSAGetLastError();
            if (error == WSAEMSGSIZE && !fromService) {
                // Too long, and from anyone but the service: another
                // sender's datagram like any other, never the end of the wait.
                received = static_cast<int>(sizeof buffer);
            } else if (error != WSAEWOULDBLOCK && error != WSAECONNRESET) {
                result.kind = AwaitResult::kReceiveError;
                result.winsockError = error;
                return result;
            } else {
                // Nothing queued, or the notice that an earlier datagram
                // found no listener: an empty poll.
                received = 0;
            }
        }
        const DWORD responseMs = GetTickCount() - startTick;
        if (received > 0) {
            const unsigned senderPort = ntohs(sender.sin_port);
            const std::string senderAddress = inet_ntoa(sender.sin_addr);
            if (fromService) {
                result.kind = AwaitResult::kReply;
                result.bytes.assign(buffer, static_cast<size_t>(received));
                result.senderAddress = senderAddress;
                result.senderPort = senderPort;
                result.responseMs = responseMs;
                return result;
            }
            Write(run,
                  wxString::Format("ERROR:  Received %d UNKNOWN bytes from %s:%d\n  Response "
                                   "= %ld (ms) Response unknown (",
                                   received, wxString::FromUTF8(senderAddress),
                                   static_cast<int>(senderPort), static_cast<long>(responseMs)) +
                      DatagramAsText(buffer, static_cast<size_t>(received)) + ").\n");
        }
        PumpedWait(run, kSlicesBetweenPolls);
    }
    result.kind = AwaitResult::kTimeout;
    return result;
}

StageResult ExchangeVersionWithServiceA(TestRun& run) {
    DWORD error = 0;
    if (!SendRequest(run, run.portA, kVersionRequest, "Sending version packet to TessSvcA",
                     &error)) {
        SystemErrorBox(run, "Send on client socket failed", error);
        return StageResult::kAbandon;
    }
    Label(run, "Receiving version from TessSvcA");
    wxYield();
    if (ReportVersionReply(run, AwaitReply(run, run.portA, run.startTick))) {
        PumpedWait(run, kSlicesAfterVersionReply);
    }
    return StageResult::kContinue;
}

void RequestStartOfServiceB(TestRun& run) {
    const std::string request = kStartRequestCode + run.testCopyPath;
    if (!SendRequest(run, run.portA, request, "Sending start packet to TessSvcA")) {
        run.testFailed = true;
    }
    wxYield();
    Label(run, "Waiting for packet from TessSvcA");
    const AwaitResult reply = AwaitReply(run, run.portA, run.startTick);
    if (reply.kind == AwaitResult::kTimeout) {
        Word(run, StageKind::kError, "TIMEOUT\n");
        run.testFailed = true;
        return;
    }
    if (reply.kind == AwaitResult::kReceiveError) {
        run.testFailed = true;  // no word: the stage ended without its result
        SystemErrorBox(run, "Receive on client socket failed",
                       static_cast<DWORD>(reply.winsockError));
        return;
    }
    Word(run, StageKind::kOk, texts::kOkWord);
    const StartReply meaning = ClassifyStartReply(reply.bytes);
    switch (meaning) {
        case StartReply::kStarted:
            Write(run, ReceivedLine(reply, "TessSvcB started.\n"));
            Write(run, "  Load SUCCESSFUL.\n");
            break;
        case StartReply::kNotStarted:
            Write(run, ReceivedLine(reply, kNotStartedLine));
            Write(run, "  Load FAILED.\n");
            run.testFailed = true;
            break;
        case StartReply::kIgnoredRequest:
            Write(run, ReceivedLine(reply, kNotStartedLine));
            Write(run, "  Load IGNORED. (3 seconds)\n");
            break;
        case StartReply::kIgnoredStart:
            Write(run, ReceivedLine(reply, kNotStartedLine));
            Write(run, "  Load IGNORED. (10 seconds)\n");
            break;
        case StartReply::kUnknown:
            Write(run, ReceivedLine(reply, "Response unknown (" + ReplyText(reply) + ").\n"));
            Write(run, "  ERROR: Unknown packet returned.\n");
            run.testWarning = true;
            break;
    }
    if (meaning == StartReply::kUnknown || run.testFailed) DumpServiceLogA(run);
}

void ExchangeVersionWithServiceB(TestRun& run) {
    if (!SendRequest(run, run.portB, kVersionRequest, "Sending version packet to TessSvcB")) {
        run.testFailed = true;
    }
    const DWORD startTick = GetTickCount();
    Label(run, "Receiving version from TessSvcB");
    wxYield();
    ReportVersionReply(run, AwaitReply(run, run.portB, startTick));
}

void RequestDriverLoad(TestRun& run, const std::string& driverCopyPath) {
    const std::string request = kLoadRequestCode + driverCopyPath;
    if (!SendRequest(run, run.portB, request, "Sending load packet to TessSvcB")) {
        run.testFailed = true;
    }
}

void CloseClientSocket(TestRun& run) {
    run.socket.Close();
    PumpedWait(run, kSlicesAfterClose);
}
