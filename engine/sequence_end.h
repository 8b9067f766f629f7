// How a stage and a whole install or uninstall sequence end. A sequence
// never ends the process: a fatal end travels up as a value, with the exit
// code and the reason that standard error and the log will give, and the
// shell ends the process with it once, at the top.
#pragma once

#include <wx/string.h>

#include <optional>

#include "engine/exit_codes.h"

// A fatal end: what the process ends with.
struct FatalEnd {
    int exitCode = kExitDone;
    wxString reason;  // without "tgsvc: " and without a line end
};

// A stage that either lets the run go on (empty) or ends it fatally.
using StageEnd = std::optional<FatalEnd>;

// How a run of a sequence ended.
class SequenceEnd {
  public:
    // Completed: Next and Back enabled, the page's done flag set.
    static SequenceEnd Completed() { return SequenceEnd(Kind::kCompleted, {}); }
    // Stopped before it completed: only Back leads on.
    static SequenceEnd Stopped() { return SequenceEnd(Kind::kStopped, {}); }
    // Ended fatally: nothing more of the run is done.
    static SequenceEnd Fatal(const FatalEnd& end) { return SequenceEnd(Kind::kFatal, end); }

    bool completed() const { return kind_ == Kind::kCompleted; }
    bool stopped() const { return kind_ == Kind::kStopped; }
    bool fatal() const { return kind_ == Kind::kFatal; }
    // Meaningful only when fatal().
    const FatalEnd& fatalEnd() const { return fatalEnd_; }

  private:
    enum class Kind { kCompleted, kStopped, kFatal };
    SequenceEnd(Kind kind, const FatalEnd& end) : kind_(kind), fatalEnd_(end) {}

    Kind kind_;
    FatalEnd fatalEnd_;
};
