// The machine-wide lock of a setup run.
#include "app/run_lock.h"

#include <wx/app.h>

#include <cstdio>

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

}  // namespace

int EndForAnotherRun() {
    std::fprintf(stderr, "tgsvc: %s\n", kAnotherRunReason);
    FinishRunReport(kExitAnotherRun, {{"Checking for another setup run", "ERROR", StageKind::kError,
                                       kAnotherRunReason}});
    return kExitAnotherRun;
}

RunLock TakeRunLock(RunLockWait how) {
    // Held until the process ends: the system releases it then, whichever
    // way the run ends.
    static HANDLE runMutex = nullptr;
    runMutex = CreateMutexA(nullptr, TRUE, kRunMutexName);
    if (!runMutex || GetLastError() != ERROR_ALREADY_EXISTS) return RunLock::kTaken;
    if (how == RunLockWait::kEndAtOnce) return RunLock::kHeldByAnotherRun;
    // Slices, so that the window stays drawn while the other run goes on.
    while (WaitForSingleObject(runMutex, kWaitSliceMs) == WAIT_TIMEOUT) {
        if (wxTheApp) wxTheApp->Yield(true);
    }
    return RunLock::kTakenAfterWait;
}

void NoteWaitForAnotherRun() {
    LogText(nullptr,
            "\nNOTE:  Another Tessaguard setup run was in progress; this run waited "
            "for it to end.\n");
}
