// The TessSvcA service (see service_a.h).
#include "services/tess_svc_a/service_a.h"

#include "common/components.h"
#include "services/common/registry_values.h"
#include "services/common/service_version.h"
#include "services/tess_svc_a/start_service_b.h"

namespace tess_svc_a {

ServiceA::ServiceA() : log_(components::ServiceLogPathA()), port_(log_) {}

void ServiceA::WriteValue(const char* valueName, DWORD value) {
    LSTATUS status = services::WriteServiceValue(components::kServiceKeyA, valueName, value);
    if (status != ERROR_SUCCESS) {
        log_.Write(std::string("cannot write ") + valueName + " (error " + std::to_string(status) +
                   ")");
    }
}

DWORD ServiceA::Start() {
    log_.Write(services::VersionText(components::kServiceA) + " starting");
    WriteValue(components::kPortValue, 0);
    WriteValue(components::kVersionValue, services::kServiceVersion);
    const int error = port_.Open();
    if (error != 0) {
        log_.Write("cannot open the datagram port (Winsock error " + std::to_string(error) + ")");
        return static_cast<DWORD>(error);
    }
    WriteValue(components::kPortValue, port_.Port());
    log_.Write("listening on 127.0.0.1 port " + std::to_string(port_.Port()));
    return ERROR_SUCCESS;
}

void ServiceA::Serve(const std::atomic<bool>& stop) {
    port_.Serve(stop, [this](const services::Datagram& datagram) { return OnDatagram(datagram); });
}

std::string ServiceA::OnDatagram(const services::Datagram& datagram) {
    services::Action action = HandleDatagram(datagram, GetTickCount(), &gate_);
    if (action.kind != services::ActionKind::kRun) {
        log_.WriteThrottled(action.note);
        return action.reply;
    }
    log_.Write(action.note);
    const std::string reply = StartServiceBFrom(action.path, log_);
    if (reply == kReplyStarted) NoteServiceBStarted(&gate_, GetTickCount());
    return reply;
}

void ServiceA::Stop() {
    port_.Close();
    WriteValue(components::kPortValue, 0);
    log_.Write(std::string(components::kServiceA) + " stopped");
}

}  // namespace tess_svc_a
