// The TessSvcA service (see service_a.h).
#include "services/tess_svc_a/service_a.h"

#include "common/components.h"
#include "common/service_version.h"
#include "services/tess_svc_a/start_service_b.h"

namespace tess_svc_a {

ServiceA::ServiceA()
    : DatagramService(components::kServiceA, components::kServiceKeyA,
                      components::ServiceLogPathA()) {}

void ServiceA::OnStarting() {
    WriteValue(components::kVersionValue, services::kServiceVersion);
}

services::Action ServiceA::Decide(const services::Datagram& datagram, DWORD now) {
    return HandleDatagram(datagram, now, &gate_);
}

std::string ServiceA::CarryOut(const services::Action& action) {
    const std::string reply = StartServiceBFrom(action.path, log_);
    if (reply == kReplyStarted) NoteServiceBStarted(&gate_, GetTickCount());
    return reply;
}

}  // namespace tess_svc_a
