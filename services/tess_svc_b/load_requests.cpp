// TessSvcB's request handling (see load_requests.h).
#include "services/tess_svc_b/load_requests.h"

#include "common/components.h"
#include "common/service_version.h"

namespace tess_svc_b {
namespace {

using services::Action;
using services::ActionKind;

Action HandleLoad(const services::Request& request, const std::string& from, DWORD now,
                  LoadGate* gate) {
    const std::string asked =
        "load request from " + from + " for \"" + services::Printable(request.path) + "\"";
    Action action;
    DWORD since = 0;
    switch (services::PassGate(gate, now, &since)) {
        case services::GateVerdict::kTooSoonAfterRequest:
            action.kind = ActionKind::kDrop;
            action.note =
                asked + " ignored: the previous one came " + std::to_string(since) + " ms ago";
            return action;
        case services::GateVerdict::kTooSoonAfterRun:
            action.kind = ActionKind::kDrop;
            action.note = asked + " ignored: " + components::kServiceK + " was loaded " +
                          std::to_string(since) + " ms ago";
            return action;
        case services::GateVerdict::kPass:
            break;
    }
    action.kind = ActionKind::kRun;
    action.path = request.path;
    action.note = asked;
    return action;
}

}  // namespace

Action HandleDatagram(const services::Datagram& datagram, DWORD now, LoadGate* gate) {
    const services::Screened screened = services::ScreenDatagram(datagram);
    if (!screened.accepted) return services::DropAction(datagram, screened.problem);
    const std::string from = services::SenderText(datagram.sender);
    switch (screened.request.kind) {
        case services::RequestKind::kVersion: {
            Action action;
            action.kind = ActionKind::kReply;
            action.reply = services::VersionText(components::kServiceB);
            action.note = "version request from " + from;
            return action;
        }
        case services::RequestKind::kLoad:
            return HandleLoad(screened.request, from, now, gate);
        case services::RequestKind::kStart:
            break;
    }
    return services::DropAction(datagram,
                                std::string("a start request is for ") + components::kServiceA);
}

void NoteDriverLoaded(LoadGate* gate, DWORD now) {
    services::NoteRun(gate, now);
}

DWORD NextInstance(DWORD previous) {
    const DWORD next = previous + 1;
    return next == 0 ? 1 : next;
}

}  // namespace tess_svc_b
