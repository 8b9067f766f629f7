// TessSvcB's requests, without sockets: the version request, answered, and
// the load request, carried out without a reply. Also the instance number
// that each start of TessSvcB stores.
#pragma once

#include "services/common/request.h"

namespace tess_svc_b {

// What TessSvcB does with a datagram.
services::Action HandleDatagram(const services::Datagram& datagram);

// The instance number after `previous`: a different one, never 0 (which the
// setup program reads as "no instance").
DWORD NextInstance(DWORD previous);

}  // namespace tess_svc_b
