// The TessSvcB service (see service_b.h).
#include "services/tess_svc_b/service_b.h"

#include "common/components.h"
#include "services/common/registry_values.h"
#include "services/tess_svc_b/load_driver.h"

namespace tess_svc_b {

ServiceB::ServiceB()
    : DatagramService(components::kServiceB, components::kServiceKeyB,
                      components::ServiceLogPathB()) {}

std::string ServiceB::OnListening() {
    DWORD previous = 0;
    services::ReadStrictServiceValue(components::kServiceKeyB, components::kInstanceValue,
                                     &previous);
    const DWORD instance = NextInstance(previous);
    WriteValue(components::kInstanceValue, instance);
    return "instance " + std::to_string(instance) + " ";
}

services::Action ServiceB::Decide(const services::Datagram& datagram, DWORD now) {
    return HandleDatagram(datagram, now, &gate_);
}

std::string ServiceB::CarryOut(const services::Action& action) {
    if (LoadDriverFrom(action.path, log_)) NoteDriverLoaded(&gate_, GetTickCount());
    return action.reply;
}

}  // namespace tess_svc_b
