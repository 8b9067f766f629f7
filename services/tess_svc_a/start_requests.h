// TessSvcA's requests, without sockets: the version request, and the start
// request with its reply codes. A start request is ignored with "l2" when
// the previous one that was not answered "l2" came less than 3 s earlier,
// and with "l3" when TessSvcB was started less than 10 s earlier; otherwise
// TessSvcA carries it out and answers "l1" or "l0". So a flood of requests
// costs at most one check of a file every 3 s, and cannot shut out the
// next request that keeps its distance.
#pragma once

#include "services/common/request.h"

namespace tess_svc_a {

inline constexpr char kReplyStarted[] = "l1";
inline constexpr char kReplyNotStarted[] = "l0";
inline constexpr char kReplyIgnoredRequest[] = "l2";
inline constexpr char kReplyIgnoredStart[] = "l3";

inline constexpr DWORD kRequestSpacingMs = 3000;
inline constexpr DWORD kStartSpacingMs = 10000;

// When the last start request that was not answered "l2" came, and when
// TessSvcB was last started, as GetTickCount gave them (wrapping, so compared by
// difference).
struct StartGate {
    bool hadRequest = false;
    DWORD lastRequestTick = 0;
    bool hadStart = false;
    DWORD lastStartTick = 0;
};

// What TessSvcA does with a datagram that arrived at `now`. A start request
// that is carried out (ActionKind::kRun) is recorded in `gate`.
services::Action HandleDatagram(const services::Datagram& datagram, DWORD now, StartGate* gate);

// TessSvcB was started at `now`.
void NoteServiceBStarted(StartGate* gate, DWORD now);

}  // namespace tess_svc_a
