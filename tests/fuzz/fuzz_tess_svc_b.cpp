// fuzz_tess_svc_b: libFuzzer target for TessSvcB's datagram handling
// (screening, the version and load requests, the load gate) and its
// instance numbers, driven through a series of datagrams with their arrival
// times (see service_datagrams.h). Checked against a plain model:
//   - only a well-formed request from 127.0.0.1 is taken; everything else,
//     a start request included (TessSvcA's), is dropped with a one-line
//     note and no reply;
//   - "v" is answered with the version text;
//   - a load request is ignored (dropped, no reply) exactly when the last
//     one not ignored for that came less than 3000 ms before, or the last
//     load (record flag: the load succeeded) less than 10000 ms before, and
//     is otherwise carried out on exactly the bytes after "L", with no
//     reply;
//   - the instance after any number is another one, never 0.
// A mismatch aborts, so libFuzzer keeps the input.
//
//   fuzz_tess_svc_b -max_total_time=600 CORPUS_DIR
#include <cstdint>
#include <string>

#include "service_datagrams.h"
#include "services/tess_svc_b/load_requests.h"

namespace {

// The gate as the comment above describes it, kept apart from the code
// under test.
struct GateModel {
    bool hadRequest = false;
    uint32_t lastRequest = 0;
    bool hadLoad = false;
    uint32_t lastLoad = 0;

    bool Passes(uint32_t now) {
        if (hadRequest && now - lastRequest < 3000) return false;
        hadRequest = true;
        lastRequest = now;
        return !(hadLoad && now - lastLoad < 10000);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tess_svc_b::LoadGate gate;
    GateModel model;
    uint32_t now = 0xFFFF0000u;  // near the wrap of the tick count
    fuzzing::Record record;
    while (fuzzing::NextRecord(data, size, &record)) {
        now += record.delayMs;
        const services::Action action = tess_svc_b::HandleDatagram(record.datagram, now, &gate);
        fuzzing::CheckNote(action.note);

        std::string path;
        if (fuzzing::WellFormed(record, 'v', &path)) {
            fuzzing::Check(action.kind == services::ActionKind::kReply &&
                               action.reply == "TessSvcB version 1030",
                           "version reply", action.reply);
        } else if (fuzzing::WellFormed(record, 'L', &path) && model.Passes(now)) {
            fuzzing::Check(action.kind == services::ActionKind::kRun, "load carried out",
                           action.note);
            fuzzing::Check(action.path == path && action.reply.empty(), "load path", action.path);
            if (record.flag) {
                tess_svc_b::NoteDriverLoaded(&gate, now);
                model.hadLoad = true;
                model.lastLoad = now;
            }
        } else {
            fuzzing::Check(action.kind == services::ActionKind::kDrop && action.reply.empty(),
                           "drop", action.note);
        }

        const DWORD previous = record.delayMs << 16 | static_cast<DWORD>(record.bytes.size());
        const DWORD next = tess_svc_b::NextInstance(record.flag ? 0xFFFFFFFFu : previous);
        fuzzing::Check(next != 0 && next != (record.flag ? 0xFFFFFFFFu : previous), "new instance",
                       std::to_string(next));
    }
    return 0;
}
