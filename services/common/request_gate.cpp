// The gate of costly requests (see request_gate.h).
#include "services/common/request_gate.h"

namespace services {
namespace {

bool Within(bool happened, DWORD since, DWORD now, DWORD spacing) {
    return happened && now - since < spacing;
}

}  // namespace

GateVerdict PassGate(RequestGate* gate, DWORD now, DWORD* since) {
    if (Within(gate->hadRequest, gate->lastRequestTick, now, kRequestSpacingMs)) {
        *since = now - gate->lastRequestTick;
        return GateVerdict::kTooSoonAfterRequest;
    }
    gate->hadRequest = true;
    gate->lastRequestTick = now;
    if (Within(gate->hadRun, gate->lastRunTick, now, kRunSpacingMs)) {
        *since = now - gate->lastRunTick;
        return GateVerdict::kTooSoonAfterRun;
    }
    *since = 0;
    return GateVerdict::kPass;
}

void NoteRun(RequestGate* gate, DWORD now) {
    gate->hadRun = true;
    gate->lastRunTick = now;
}

}  // namespace services
