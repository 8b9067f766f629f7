// The kernel driver check (see driver_check.h).
#include "servicetest/driver_check.h"

#include <wx/app.h>

#include "common/components.h"
#include "common/log.h"
#include "common/shared_texts.h"
#include "payload/tgpack.h"
#include "platform/service_control.h"
#include "platform/service_handle.h"
#include "servicetest/datagram.h"
#include "servicetest/driver_loading.h"

namespace {

constexpr unsigned long kPauseBeforeDeleteMs = 500;
constexpr int kSettleSlices = 40;      // 4 s after a delete and after the load request
constexpr int kLoadAttempts = 40;      // looks for the loaded driver's entry
constexpr int kSlicesPerAttempt = 10;  // 1 s after each look

// Which colour a stop that did not take effect is reported in: red after
// the first pass's stop, blue after the second's.
enum class Pass { kFirst, kSecond };

// The manager for one step of the check; null after its box (a forced close).
SC_HANDLE OpenManagerForCheck(TestRun& run) {
    SC_HANDLE manager = OpenServiceManager();
    if (!manager) SystemErrorBox(run, texts::kNoServiceManager, GetLastError());
    return manager;
}

void ReportStateAfterStop(TestRun& run, DWORD state, Pass pass) {
    const StageKind notStopped = pass == Pass::kFirst ? StageKind::kError : StageKind::kNotice;
    if (state == SERVICE_STOPPED) {
        Word(run, StageKind::kOk, texts::kStoppedWord);
    } else if (state == SERVICE_RUNNING) {
        Word(run, notStopped, texts::kStillRunningWord);
    } else {
        Word(run, notStopped, texts::UnknownStatusWord(state));
    }
}

// "Stopping TessSvcK": the stop request and the stop poll; returns the state
// last read.
DWORD StopDriver(TestRun& run, SC_HANDLE driver, DWORD state) {
    Label(run, "Stopping TessSvcK");
    SERVICE_STATUS status{};
    ControlService(driver, SERVICE_CONTROL_STOP, &status);
    wxYield();
    StopPoll(run, driver, &state);
    return state;
}

// "Deleting TessSvcK".
void DeleteDriver(TestRun& run, SC_HANDLE driver) {
    Label(run, "Deleting TessSvcK");
    wxYield();
    if (DeleteService(driver)) {
        Word(run, StageKind::kOk, texts::kOkWord);
        return;
    }
    const DWORD error = GetLastError();
    Word(run, StageKind::kError, texts::kErrorWord);
    SystemErrorBox(run, "Could not delete the TessSvcK service.", error);
}

// "Checking TessSvcK driver status" after a delete: "DELETED", or "STILL
// FOUND" (no flag).
StageResult RecheckDriverDeleted(TestRun& run) {
    Label(run, texts::kDriverStatusLabel);
    ServiceHandle manager(OpenManagerForCheck(run));
    if (!manager) return StageResult::kForcedClose;
    ServiceHandle driver(OpenManagedService(manager.get(), components::kServiceK));
    if (!driver) {
        Word(run, StageKind::kOk, "DELETED\n");
    } else {
        SERVICE_STATUS status{};
        if (QueryServiceStatus(driver.get(), &status)) {
            Word(run, StageKind::kError,
                 wxString::Format("STILL FOUND (driver status %ld)\n",
                                  static_cast<long>(status.dwCurrentState)));
        } else {
            Word(run, StageKind::kError, "STILL FOUND (no status)\n");
        }
    }
    return StageResult::kContinue;
}

// The copy of the driver in the user's application-data directory.
bool ExtractDriverCopy(TestRun& run, const std::string& path) {
    Write(run, "Extracting new TessSvcK to:\n   \"" + PathText(path) + "\"\n");
    return ExtractTestCopy(run, tgpack::TessSvcK_sys, path, components::kServiceK);
}

// Up to 40 looks, one second apart, for the entry that TessSvcB makes when
// it loads the driver. Null when it never came.
SC_HANDLE WaitForLoadedDriver(TestRun& run, SC_HANDLE manager) {
    for (int attempt = 0; attempt < kLoadAttempts; ++attempt) {
        SC_HANDLE driver = OpenManagedService(manager, components::kServiceK);
        PumpedWait(run, kSlicesPerAttempt);
        if (driver) return driver;
    }
    return nullptr;
}

// The driver's state; a failed query writes ERROR, shows its box and closes
// `driver`.
bool QueryDriverState(TestRun& run, ServiceHandle& driver, DWORD* state) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(driver.get(), &status)) {
        const DWORD error = GetLastError();
        Word(run, StageKind::kError, texts::kErrorWord);
        SystemErrorBox(run, "Could not query the TessSvcK driver", error);
        driver.reset();
        return false;
    }
    *state = status.dwCurrentState;
    return true;
}

// "Checking TessSvcK driver status" after the load request: the loaded
// driver found, stopped and deleted.
StageResult RemoveLoadedDriver(TestRun& run) {
    Label(run, texts::kDriverStatusLabel);
    ServiceHandle manager(OpenManagerForCheck(run));
    if (!manager) return StageResult::kForcedClose;
    ServiceHandle driver(WaitForLoadedDriver(run, manager.get()));
    manager.reset();
    if (!driver) {
        Word(run, StageKind::kError, texts::kNotFoundWord);
        run.testFailed = true;
        return StageResult::kContinue;
    }
    DWORD state = 0;
    if (!QueryDriverState(run, driver, &state)) return StageResult::kContinue;
    if (state == SERVICE_RUNNING) {
        Word(run, StageKind::kOk, texts::kRunningWord);
        ReportStateAfterStop(run, StopDriver(run, driver.get(), state), Pass::kSecond);
    } else {
        ReportStateAfterStop(run, state, Pass::kSecond);
    }
    PumpedWait(run, kSettleSlices);
    DeleteDriver(run, driver.get());
    driver.reset();  // the entry goes once no handle holds it
    PumpedWait(run, kSettleSlices);
    return RecheckDriverDeleted(run);
}

}  // namespace

StageResult RemoveExistingDriver(TestRun& run) {
    Label(run, texts::kDriverStatusLabel);
    ServiceHandle manager(OpenManagerForCheck(run));
    if (!manager) return StageResult::kForcedClose;
    ServiceHandle driver(OpenManagedService(manager.get(), components::kServiceK));
    manager.reset();
    if (!driver) {
        Word(run, StageKind::kOk, texts::kNotFoundWord);
        return StageResult::kContinue;
    }
    DWORD state = 0;
    if (!QueryDriverState(run, driver, &state)) return StageResult::kContinue;
    if (state == SERVICE_RUNNING) {
        Word(run, StageKind::kOk, texts::kRunningWord);
        state = StopDriver(run, driver.get(), state);
    }
    // When the driver was not running, this word stands after the status
    // label.
    ReportStateAfterStop(run, state, Pass::kFirst);
    StopPoll(run, driver.get(), &state);
    PlainPause(run, kPauseBeforeDeleteMs);
    DeleteDriver(run, driver.get());
    driver.reset();  // the entry goes once no handle holds it
    wxYield();
    PumpedWait(run, kSettleSlices);
    return RecheckDriverDeleted(run);
}

StageResult ReloadDriverThroughServiceB(TestRun& run) {
    const std::string path = UserDataFile(components::kImageK);
    if (!ExtractDriverCopy(run, path)) return StageResult::kForcedClose;
    RequestDriverLoad(run, path);
    wxYield();
    PumpedWait(run, kSettleSlices);
    return RemoveLoadedDriver(run);
}

StageResult CheckKernelDriver(TestRun& run) {
    if (RemoveExistingDriver(run) != StageResult::kContinue) return StageResult::kForcedClose;
    // Where the driver cannot be loaded (under WOW64, or on 64-bit Windows
    // without the platform's signature or test-signing mode) the check ends
    // here: a refused load would say nothing about the services.
    if (!CanLoadDriver(ReadDriverLoading())) return StageResult::kContinue;
    return ReloadDriverThroughServiceB(run);
}
