// TessSvcA's requests, without sockets: the version request, and the start
// request with its reply codes. A start request passes the request gate
// (request_gate.h): it is ignored with "l2" when the previous one that was
// not answered "l2" came less than 3 s earlier, and with "l3" when TessSvcB
// was started less than 10 s earlier; otherwise TessSvcA carries it out and
// answers "l1" or "l0".
#pragma once

#include "services/common/request.h"
#include "services/common/request_gate.h"

namespace tess_svc_a {

inline constexpr char kReplyStarted[] = "l1";
inline constexpr char kReplyNotStarted[] = "l0";
inline constexpr char kReplyIgnoredRequest[] = "l2";
inline constexpr char kReplyIgnoredStart[] = "l3";

// The start requests' gate; its work is a start of TessSvcB.
using StartGate = services::RequestGate;

// What TessSvcA does with a datagram that arrived at `now`. A start request
// that is carried out (ActionKind::kRun) is recorded in `gate`.
services::Action HandleDatagram(const services::Datagram& datagram, DWORD now, StartGate* gate);

// TessSvcB was started at `now`.
void NoteServiceBStarted(StartGate* gate, DWORD now);

}  // namespace tess_svc_a
