// How a stage and a whole install or uninstall sequence end. A sequence
// never ends the process: a fatal end travels up as a value, with the exit
// code and the reason that standard error and the log will give, and the
// shell ends the process with it once, at the top.
#pragma once

#include <wx/string.h>

#include <optional>
#include <utility>
#include <vector>

#include "common/stage_record.h"
#include "engine/exit_codes.h"

// A fatal end: what the process ends with.
struct FatalEnd {
    int exitCode = kExitDone;
    wxString reason;  // without "tgsvc: " and without a line end
};

// A stage that either lets the run go on (empty) or ends it fatally.
using StageEnd = std::optional<FatalEnd>;

// What an install found on its way that the run's exit code is made from,
// beside how it ended.
struct InstallFindings {
    // The steps after which the services still got installed but that
    // failed, in order, each saying which for the end's reason ("the
    // uninstaller copy could not be made ...").
    std::vector<wxString> failedSteps;
    // The written TessSvcA.exe failed its authenticity check for a lasting
    // cause (it failed a second check as well, so no locked or busy file
    // made it fail): running the same setup program again cannot help.
    bool serviceNotAuthentic = false;
};

// How a run of a sequence ended, with what it found on the way and the
// stages it showed.
class SequenceEnd {
  public:
    // Completed: Next and Back enabled, the page's done flag set.
    static SequenceEnd Completed(const InstallFindings& findings = {}) {
        return SequenceEnd(Kind::kCompleted, {}, findings);
    }
    // Stopped before it completed: only Back leads on.
    static SequenceEnd Stopped(const InstallFindings& findings = {}) {
        return SequenceEnd(Kind::kStopped, {}, findings);
    }
    // Ended fatally: nothing more of the run is done.
    static SequenceEnd Fatal(const FatalEnd& end) { return SequenceEnd(Kind::kFatal, end, {}); }

    bool completed() const { return kind_ == Kind::kCompleted; }
    bool stopped() const { return kind_ == Kind::kStopped; }
    bool fatal() const { return kind_ == Kind::kFatal; }
    // Meaningful only when fatal().
    const FatalEnd& fatalEnd() const { return fatalEnd_; }
    // Empty for an uninstall and for a fatal end (whose exit code wins).
    const InstallFindings& findings() const { return findings_; }
    // The stages the sequence showed, in order, for the run's report.
    const StageRecords& stages() const { return stages_; }
    void KeepStages(StageRecords stages) { stages_ = std::move(stages); }

  private:
    enum class Kind { kCompleted, kStopped, kFatal };
    SequenceEnd(Kind kind, const FatalEnd& end, const InstallFindings& findings)
        : kind_(kind), fatalEnd_(end), findings_(findings) {}

    Kind kind_;
    FatalEnd fatalEnd_;
    InstallFindings findings_;
    StageRecords stages_;
};
