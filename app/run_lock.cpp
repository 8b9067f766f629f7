// The machine-wide lock of a setup run.
#include "app/run_lock.h"

#include <wx/app.h>

#include <cstdio>
#include <cstdlib>

#include "app/report_session.h"
#include "common/log.h"
#include "engine/exit_codes.h"
#include "platform/win32.h"

namespace {

constexpr char kRunMutexName[] = "Global\\TessaguardSetupRun";
constexpr DWORD kWaitSliceMs = 100;

constexpr char kAnotherRunReason[] =
    "another Tessaguard setup run is in progress on this machine; run this one again once it "
    "has ended";

// The log is the other run's: this one says why it ended on standard error
// and in its report only.
[[noreturn]] void EndForAnotherRun() {
    std::fprintf(stderr, "tgsvc: %s\n", kAnotherRunReason);
    FinishRunReport(kExitAnotherRun, {{"Checking for another setup run", "ERROR",
                                       StageKindName(StageKind::kError), kAnotherRunReason}});
    std::exit(kExitAnotherRun);
}

}  // namespace

bool TakeRunLock(RunLockWait how) {
    // Held until the process ends: the system releases it then, whichever
    // way the run ends.
    static HANDLE runMutex = nullptr;
    runMutex = CreateMutexA(nullptr, TRUE, kRunMutexName);
    if (!runMutex || GetLastError() != ERROR_ALREADY_EXISTS) return false;
    if (how == RunLockWait::kEndAtOnce) EndForAnotherRun();
    // Slices, so that the window stays drawn while the other run goes on.
    while (WaitForSingleObject(runMutex, kWaitSliceMs) == WAIT_TIMEOUT) {
        if (wxTheApp) wxTheApp->Yield(true);
    }
    return true;
}

void NoteWaitForAnotherRun() {
    LogText(nullptr,
            "\nNOTE:  Another Tessaguard setup run was in progress; this run waited "
            "for it to end.\n");
}
