// TessSvcB's requests, without sockets: the version request, answered, and
// the load request, carried out without a reply when it passes the request
// gate (request_gate.h: ignored when the previous one came less than 3 s
// earlier or the driver was loaded less than 10 s earlier). Also the
// instance number that each start of TessSvcB stores.
#pragma once

#include "services/common/request.h"
#include "services/common/request_gate.h"

namespace tess_svc_b {

// The load requests' gate; its work is a load of the driver.
using LoadGate = services::RequestGate;

// What TessSvcB does with a datagram that arrived at `now`. A load request
// that is carried out (ActionKind::kRun) is recorded in `gate`; one that is
// ignored is a kDrop with its note.
services::Action HandleDatagram(const services::Datagram& datagram, DWORD now, LoadGate* gate);

// The driver was loaded at `now`.
void NoteDriverLoaded(LoadGate* gate, DWORD now);

// The instance number after `previous`: a different one, never 0 (which the
// setup program reads as "no instance").
DWORD NextInstance(DWORD previous);

}  // namespace tess_svc_b
