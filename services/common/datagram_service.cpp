// The datagram service's start, serve loop and stop (see datagram_service.h).
#include "services/common/datagram_service.h"

#include "common/components.h"
#include "common/service_version.h"
#include "services/common/registry_values.h"

namespace services {

DatagramService::DatagramService(const char* name, const char* key, std::string logPath)
    : log_(std::move(logPath)), name_(name), key_(key), port_(log_) {}

void DatagramService::WriteValue(const char* valueName, DWORD value) {
    LSTATUS status = WriteServiceValue(key_, valueName, value);
    if (status != ERROR_SUCCESS) {
        log_.Write(std::string("cannot write ") + valueName + " (error " + std::to_string(status) +
                   ")");
    }
}

DWORD DatagramService::Start() {
    log_.Write(VersionText(name_) + " starting");
    // A port left by an instance that did not stop cleanly is gone now.
    WriteValue(components::kPortValue, 0);
    OnStarting();
    const int error = port_.Open();
    if (error != 0) {
        log_.Write("cannot open the datagram port (Winsock error " + std::to_string(error) + ")");
        return static_cast<DWORD>(error);
    }
    WriteValue(components::kPortValue, port_.Port());
    const std::string prefix = OnListening();
    log_.Write(prefix + "listening on 127.0.0.1 port " + std::to_string(port_.Port()));
    return ERROR_SUCCESS;
}

void DatagramService::Serve(const std::atomic<bool>& stop) {
    port_.Serve(stop, [this](const Datagram& datagram) { return OnDatagram(datagram); });
}

std::string DatagramService::OnDatagram(const Datagram& datagram) {
    const Action action = Decide(datagram, GetTickCount());
    if (action.kind != ActionKind::kRun) {
        // The sender decides how often this line comes.
        log_.WriteThrottled(action.note);
        return action.reply;
    }
    log_.Write(action.note);
    return CarryOut(action);
}

void DatagramService::Stop() {
    port_.Close();
    WriteValue(components::kPortValue, 0);
    log_.Write(std::string(name_) + " stopped");
}

}  // namespace services
