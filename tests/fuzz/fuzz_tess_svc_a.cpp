// fuzz_tess_svc_a: libFuzzer target for TessSvcA's datagram handling
// (screening, the version and start requests, the start gate's "l2" and
// "l3"), driven through a series of datagrams with their arrival times
// (see service_datagrams.h). Every outcome is checked against a plain model:
//   - only a well-formed request from 127.0.0.1 is taken; everything else is
//     dropped with a one-line note, never answered;
//   - "v" is answered with the version text;
//   - a start request is answered "l2" exactly when the last one not
//     answered "l2" came less than 3000 ms before, "l3" exactly when the
//     last start (record flag: the start succeeded) was less than 10000 ms
//     before, and is otherwise carried out on exactly the bytes after "l".
// A mismatch aborts, so libFuzzer keeps the input.
//
//   fuzz_tess_svc_a -max_total_time=600 CORPUS_DIR
#include <cstdint>
#include <string>

#include "service_datagrams.h"
#include "services/tess_svc_a/start_requests.h"

namespace {

// The gate as the reply codes describe it, kept apart from the code under test.
struct GateModel {
    bool hadRequest = false;
    uint32_t lastRequest = 0;
    bool hadStart = false;
    uint32_t lastStart = 0;

    // "l2", "l3" or "" (carried out).
    std::string Decide(uint32_t now) {
        if (hadRequest && now - lastRequest < 3000) return "l2";
        hadRequest = true;
        lastRequest = now;
        if (hadStart && now - lastStart < 10000) return "l3";
        return "";
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tess_svc_a::StartGate gate;
    GateModel model;
    uint32_t now = 0xFFFF0000u;  // near the wrap of the tick count
    fuzzing::Record record;
    while (fuzzing::NextRecord(data, size, &record)) {
        now += record.delayMs;
        const services::Action action = tess_svc_a::HandleDatagram(record.datagram, now, &gate);
        fuzzing::CheckNote(action.note);

        std::string path;
        if (fuzzing::WellFormed(record, 'v', &path)) {
            fuzzing::Check(action.kind == services::ActionKind::kReply &&
                               action.reply == "TessSvcA version 1030",
                           "version reply", action.reply);
        } else if (fuzzing::WellFormed(record, 'l', &path)) {
            const std::string expected = model.Decide(now);
            if (expected.empty()) {
                fuzzing::Check(action.kind == services::ActionKind::kRun, "start carried out",
                               action.note);
                fuzzing::Check(action.path == path, "start path", action.path);
                if (record.flag) {
                    tess_svc_a::NoteServiceBStarted(&gate, now);
                    model.hadStart = true;
                    model.lastStart = now;
                }
            } else {
                fuzzing::Check(
                    action.kind == services::ActionKind::kReply && action.reply == expected,
                    "ignored start", expected + " vs " + action.reply);
            }
        } else {
            fuzzing::Check(action.kind == services::ActionKind::kDrop, "drop", action.note);
            fuzzing::Check(action.reply.empty(), "no reply to a drop", action.reply);
            fuzzing::Check(action.note.rfind("dropped ", 0) == 0, "drop note", action.note);
        }
    }
    return 0;
}
