// The TessSvcB service (see service_b.h).
#include "services/tess_svc_b/service_b.h"

#include "common/components.h"
#include "services/common/registry_values.h"
#include "services/common/service_version.h"
#include "services/tess_svc_b/load_driver.h"
#include "services/tess_svc_b/load_requests.h"

namespace tess_svc_b {

ServiceB::ServiceB() : log_(components::ServiceLogPathB()), port_(log_) {}

void ServiceB::WriteValue(const char* valueName, DWORD value) {
    LSTATUS status = services::WriteServiceValue(components::kServiceKeyB, valueName, value);
    if (status != ERROR_SUCCESS) {
        log_.Write(std::string("cannot write ") + valueName + " (error " + std::to_string(status) +
                   ")");
    }
}

DWORD ServiceB::Start() {
    log_.Write(services::VersionText(components::kServiceB) + " starting");
    // A port left by an instance that did not stop cleanly is gone now.
    WriteValue(components::kPortValue, 0);
    const int error = port_.Open();
    if (error != 0) {
        log_.Write("cannot open the datagram port (Winsock error " + std::to_string(error) + ")");
        return static_cast<DWORD>(error);
    }
    WriteValue(components::kPortValue, port_.Port());
    DWORD previous = 0;
    services::ReadServiceValue(components::kServiceKeyB, components::kInstanceValue, &previous);
    const DWORD instance = NextInstance(previous);
    WriteValue(components::kInstanceValue, instance);
    log_.Write("instance " + std::to_string(instance) + " listening on 127.0.0.1 port " +
               std::to_string(port_.Port()));
    return ERROR_SUCCESS;
}

void ServiceB::Serve(const std::atomic<bool>& stop) {
    port_.Serve(stop, [this](const services::Datagram& datagram) { return OnDatagram(datagram); });
}

std::string ServiceB::OnDatagram(const services::Datagram& datagram) {
    services::Action action = HandleDatagram(datagram, GetTickCount(), &gate_);
    if (action.kind != services::ActionKind::kRun) {
        log_.WriteThrottled(action.note);
        return action.reply;
    }
    log_.Write(action.note);
    if (LoadDriverFrom(action.path, log_)) NoteDriverLoaded(&gate_, GetTickCount());
    return action.reply;
}

void ServiceB::Stop() {
    port_.Close();
    WriteValue(components::kPortValue, 0);
    log_.Write(std::string(components::kServiceB) + " stopped");
}

}  // namespace tess_svc_b
