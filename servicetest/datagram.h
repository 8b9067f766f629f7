// The loopback datagram exchange with the two services: the run's socket
// (stage 7), the version exchanges with TessSvcA (stage 8) and TessSvcB
// (stage 14), the start request and its reply (stages 10 and 11), the load
// request (part of the driver check), and AwaitReply, which polls the
// non-blocking socket 15 times, three seconds apart.
#pragma once

#include <string>

#include "common/request_codes.h"
#include "platform/win32.h"
#include "servicetest/run_state.h"

// The version request as a string (sent without its terminating zero).
inline constexpr char kVersionRequest[] = {kVersionRequestCode, '\0'};

inline constexpr int kReceiveBufferSize = 1500;
inline constexpr int kReplyPolls = 15;
inline constexpr int kSlicesBetweenPolls = 30;

// What a wait for a reply came to.
struct AwaitResult {
    enum Kind { kReply, kTimeout, kReceiveError } kind = kTimeout;
    std::string bytes;          // the reply's bytes, as received
    std::string senderAddress;  // dotted decimal
    unsigned senderPort = 0;
    DWORD responseMs = 0;  // the tick of the poll that received it minus the start tick
    int winsockError = 0;  // for kReceiveError
};

// The start reply's meaning, by its first two bytes.
enum class StartReply {
    kStarted,         // "l1"
    kNotStarted,      // "l0"
    kIgnoredRequest,  // "l2": a start request less than 3 s before
    kIgnoredStart,    // "l3": TessSvcB started less than 10 s before
    kUnknown,         // anything else
};
StartReply ClassifyStartReply(const std::string& reply);

// Stage 7: "Opening socket for packet send". Abandons on any failure.
StageResult OpenClientSocket(TestRun& run);

// Sends `request` to 127.0.0.1:`port` (a port of 0 is used as it is) under
// `label`: "SENT", or "FAILED" with the sendto error in *error.
bool SendRequest(TestRun& run, DWORD port, const std::string& request, const wxString& label,
                 DWORD* error = nullptr);

// Polls for a datagram from 127.0.0.1:`expectedPort`; datagrams from any
// other sender are reported and skipped; an empty datagram is an empty poll.
AwaitResult AwaitReply(TestRun& run, DWORD expectedPort, DWORD startTick);

// Stage 8: "Sending version packet to TessSvcA", "Receiving version from
// TessSvcA". A failed send abandons the run.
StageResult ExchangeVersionWithServiceA(TestRun& run);

// Stages 10 and 11: "Sending start packet to TessSvcA", "Waiting for packet
// from TessSvcA".
void RequestStartOfServiceB(TestRun& run);

// Stage 14: "Sending version packet to TessSvcB", "Receiving version from
// TessSvcB".
void ExchangeVersionWithServiceB(TestRun& run);

// Part of the driver check: "Sending load packet to TessSvcB" with the
// driver copy's path. A failed send sets testFailed.
void RequestDriverLoad(TestRun& run, const std::string& driverCopyPath);

// Stage 16: the socket is closed; a pumped wait of one second.
void CloseClientSocket(TestRun& run);
