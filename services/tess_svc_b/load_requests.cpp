// TessSvcB's request handling (see load_requests.h).
#include "services/tess_svc_b/load_requests.h"

#include "engine/components.h"
#include "services/common/service_version.h"

namespace tess_svc_b {

services::Action HandleDatagram(const services::Datagram& datagram) {
    const services::Screened screened = services::ScreenDatagram(datagram);
    if (!screened.accepted) return services::DropAction(datagram, screened.problem);
    const std::string from = services::SenderText(datagram.sender);
    services::Action action;
    switch (screened.request.kind) {
        case services::RequestKind::kVersion:
            action.kind = services::ActionKind::kReply;
            action.reply = services::VersionText(components::kServiceB);
            action.note = "version request from " + from;
            return action;
        case services::RequestKind::kLoad:
            action.kind = services::ActionKind::kRun;
            action.path = screened.request.path;
            action.note =
                "load request from " + from + " for \"" + services::Printable(action.path) + "\"";
            return action;
        case services::RequestKind::kStart:
            break;
    }
    return services::DropAction(datagram,
                                std::string("a start request is for ") + components::kServiceA);
}

DWORD NextInstance(DWORD previous) {
    const DWORD next = previous + 1;
    return next == 0 ? 1 : next;
}

}  // namespace tess_svc_b
