// What the test sequence takes from the dialog that runs it: the report
// target, the run options it reads, and the two things it asks of the
// dialog (enable its buttons at a normal end, close it on a forced close).
// The sequence knows nothing else of the shell, so a test or a benchmark can
// drive it with a host of its own.
#pragma once

#include "common/stage_record.h"

class wxTextCtrl;

struct TestOptions {
    bool noDisplay = false;  // the sequence shows none of its own boxes
    bool noPrompts = false;  // no verdict box
};

class TestHost {
  public:
    virtual ~TestHost() = default;

    // Where every piece of the report goes (besides the program's log).
    virtual wxTextCtrl* ReportTarget() = 0;
    // The normal end: the Copy and OK buttons become usable.
    virtual void EnableButtons() = 0;
    // The forced close: the dialog is asked to close (wxWindow::Close(true)).
    virtual void CloseDialog() = 0;
};

// How a run ended.
enum class TestRunEnd {
    kNormal,       // separator, "  Tests finished.", verdict, buttons enabled
    kForcedClose,  // the dialog was asked to close; nothing after the failure
    kAbandoned,    // the socket could not be set up or the first send failed
};

// How a run ended, with its verdict's flags.
struct TestRunResult {
    TestRunEnd end = TestRunEnd::kNormal;
    bool testFailed = false;   // the strongest verdict
    bool testWarning = false;  // the middle verdict
    StageRecords stages;       // the stages the run showed, in order
    // The tests failed: a test failed, or the run ended before its verdict.
    bool Failed() const { return testFailed || end != TestRunEnd::kNormal; }
};

// What the sequence's own waits add up to: every pumped wait (its slices of
// 100 ms) and every plain pause it prescribes, as the run made them. The
// benchmark sets the run's wall time against it.
struct WaitTally {
    unsigned long long prescribedMs = 0;
    unsigned pumpedSlices = 0;  // slices of pumped waits
    unsigned plainPauses = 0;   // 10 ms stop-poll pauses and the 500 ms pause
};
