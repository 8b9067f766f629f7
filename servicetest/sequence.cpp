// The test sequence: the order of its stages, and the stages that are
// neither datagram exchanges nor the driver check, one function per stage.
#include "servicetest/sequence.h"

#include <wx/app.h>
#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include <cstdio>

#include "common/components.h"
#include "common/log.h"
#include "common/program_version.h"
#include "common/service_values.h"
#include "common/service_version.h"
#include "common/shared_texts.h"
#include "payload/tgpack.h"
#include "platform/firewall.h"
#include "platform/process.h"
#include "platform/service_control.h"
#include "platform/service_handle.h"
#include "servicetest/datagram.h"
#include "servicetest/driver_check.h"
#include "servicetest/service_logs.h"
#include "servicetest/stages.h"
#include "site_settings.h"

namespace {

// A value that never comes costs 45 s: 15 looks, each followed by 30 slices of 100 ms, the last
// look included.
constexpr int kValueAttempts = 15;  // looks at a registry value, 3 s apart
constexpr int kSlicesBetweenAttempts = 30;
constexpr int kSlicesAfterServiceA = 40;  // stage 1's 4 s
constexpr int kSlicesAfterStop = 10;      // 1 s after stopping TessSvcB
// The registry value is a DWORD and can hold more than a port number's 16 bits, so the range has
// to be checked after reading.
constexpr DWORD kHighestPort = 65535;

// Stages 6 and 13: up to 15 looks at a service's "Port", until it is more
// than 0. A value that cannot be read ends the looks with a box; so does a
// value that is no port. Returns the port, 0 when none came.
DWORD WaitForServicePort(TestRun& run, const char* key, const char* boxText) {
    for (int attempt = 0; attempt < kValueAttempts; ++attempt) {
        DWORD port = 0;
        const ValueRead read = ReadLenientServiceValue(key, components::kPortValue, &port);
        // These two cases end the looks because waiting is not expected to mend them: 70000, for
        // example, is refused at once. A port of 0, or a read with another unsuccessful result, is
        // tried again after 3 s.
        if (read == ValueRead::kNoValue || (read == ValueRead::kRead && port > kHighestPort)) {
            ErrorBox(run, texts::ReinstallBox(boxText));
            // No result word is written on this path or after the last look; the callers write
            // "FAILED" for both when they see the 0.
            return 0;
        }
        if (read == ValueRead::kRead && port > 0) {
            Word(run, StageKind::kOk, wxString::Format("OK (%ld)\n", static_cast<long>(port)));
            return port;
        }
        PumpedWait(run, kSlicesBetweenAttempts);
    }
    return 0;
}

// Stage 4's question for one program: "YES" when the firewall lists it
// enabled, else "NO".
void AskFirewallAbout(TestRun& run, INetFwProfile* profile, const char* service,
                      const std::string& imagePath) {
    Write(run, wxString::Format("Is %s explicitly allowed?\n", service));
    Label(run, PathText(imagePath));
    // Starts as "not enabled", so a query that leaves it untouched is shown as "NO".
    int enabled = 0;
    FirewallAppIsEnabled(profile, imagePath, &enabled);
    if (enabled) {
        Word(run, StageKind::kOk, "YES\n");
    } else {
        Word(run, StageKind::kNotice, "NO\n");
    }
}

// No status query has succeeded.
constexpr DWORD kNoState = 0;

// The word after TessSvcB was asked to stop (stages 5 and 17): "STOPPED"
// only when it is known to have stopped, that is, the last status query
// that succeeded said so or, when none succeeded, no process of its name
// runs; otherwise "STILL RUNNING". No flag either way.
void ReportStopOfServiceB(TestRun& run, DWORD state) {
    // Windows numbers its service states from 1, so kNoState (0) cannot be mistaken for one. A
    // last state of SERVICE_STOP_PENDING still counts as running: the stop was accepted but had
    // not finished.
    const bool stopped =
        state == kNoState ? IsProcessRunning(components::kServiceB) == 0 : state == SERVICE_STOPPED;
    if (stopped) {
        Word(run, StageKind::kOk, texts::kStoppedWord);
    } else {
        Word(run, StageKind::kError, texts::kStillRunningWord);
    }
}

// Stage 1 step 4: the state word; true when TessSvcA runs. A failed query
// shows no state: the service then counts as running when a process of its
// name runs.
bool ReportServiceAState(TestRun& run, bool queried, DWORD state) {
    // The caller has already written the error word under this label, so no second word is added
    // here.
    if (!queried) return IsProcessRunning(components::kServiceA) != 0;
    if (state == SERVICE_RUNNING) {
        Word(run, StageKind::kOk, texts::kRunningWord);
        return true;
    }
    if (state == SERVICE_STOPPED) {
        Word(run, StageKind::kOk, texts::kStoppedWord);
    } else {
        Word(run, StageKind::kOk, texts::UnknownStatusWord(state));
    }
    // Every state other than SERVICE_RUNNING ends up here, and the caller answers it with a start
    // request.
    return false;
}

}  // namespace

// Has to run before the stages: CheckFirewall reads the firewallChecks set here, and the styles
// must exist before the first text is written.
void PrepareReport(TestRun& run) {
    run.firewallChecks = !wxGetOsDescription().Contains(texts::kSystemWithoutFirewallStep);
    BuildTextStyles();
    // The weak reference gives null once the control is gone, so it is tested before use.
    if (run.Text()) run.Text()->SetDefaultStyle(NormalStyle);
    Write(run, wxString::Format("Starting Tessaguard Service Tests (v%d.%d) (%s)\n", VersionMajor,
                                VersionMinor, wxDateTime::Now().Format("%c")));
    // With a null target the line goes to the log alone and does not appear in the dialog.
    LogText(nullptr, texts::kPayloadIncludedLine);
    Write(run, wxString::Format("%s\n", "Checking OS"));
    Write(run, wxString::Format("  %s %s\n", wxGetOsDescription(),
                                IsSystem64Bit() ? "64-bit" : "32-bit"));
    wxYield();
    run.startTick = GetTickCount();
}

// Stage 1. The run ends early when the manager or the service cannot be opened or the start is
// refused. A failed status query does not end it by itself: ReportServiceAState then decides by
// the process list whether a start is needed.
StageResult CheckServiceARunning(TestRun& run) {
    ServiceHandle manager(OpenServiceManager());
    if (!manager) {
        SystemErrorBox(run, texts::kNoServiceManager, GetLastError());
        return StageResult::kForcedClose;
    }
    ServiceHandle service(OpenManagedService(manager.get(), components::kServiceA));
    if (!service) {
        // Taken before the manager is closed, since closing a handle may replace the thread's last
        // error.
        const DWORD error = GetLastError();
        manager.reset();
        SystemErrorBox(run, "Unable to open a handle to TessSvcA service.", error);
        return StageResult::kForcedClose;
    }
    Label(run, "Checking TessSvcA service status");
    SERVICE_STATUS status{};
    const bool queried = QueryServiceStatus(service.get(), &status) != FALSE;
    if (!queried) {
        // Saved first, because writing the word to the report may change the last error before the
        // box needs it.
        const DWORD error = GetLastError();
        Word(run, StageKind::kError, texts::kErrorWord);
        SystemErrorBox(run, "Could not query the TessSvcA service", error);
    }
    if (!ReportServiceAState(run, queried, status.dwCurrentState)) {
        Label(run, texts::kStartingServiceALabel);
        if (!StartServiceA(service.get(), 0, nullptr)) {
            Word(run, StageKind::kError, texts::kErrorWord);
            service.reset();
            manager.reset();
            SystemErrorBox(run, "Failed to start TessSvcA service", GetLastError());
            return StageResult::kForcedClose;
        }
        // A start that was accepted writes no word.
    }
    service.reset();
    manager.reset();
    // The wait is made whether the service was already running or has just been asked to start, so
    // the later stages begin from the same point in both cases.
    PumpedWait(run, kSlicesAfterServiceA);
    return StageResult::kContinue;
}

// Stage 2 has three outcomes. A version that is new enough goes on, an older one ends the run with
// a box, and one that stays unreadable through all the looks sets testFailed but lets the run go
// on with installedVersion still 0.
StageResult CheckServiceAVersion(TestRun& run) {
    Label(run, "Checking TessSvcA Version");
    DWORD version = 0;
    for (int attempt = 0; attempt < kValueAttempts; ++attempt) {
        // Only a successful read ends the looks. Whatever else comes back, a missing value
        // included, is tried again, unlike in WaitForServicePort.
        if (ReadLenientServiceValue(components::kServiceKeyA, components::kVersionValue,
                                    &version) == ValueRead::kRead) {
            run.installedVersion = version;
            if (version >= kCurrentServiceVersion) {
                Word(run, StageKind::kOk,
                     wxString::Format("OK (%ld)\n", static_cast<long>(version)));
                return StageResult::kContinue;
            }
            Word(run, StageKind::kError,
                 wxString::Format("OUTDATED (%ld)\n", static_cast<long>(version)));
            ErrorBox(run, texts::ReinstallBox("The version of TessSvcA installed on your system is "
                                              "outdated."));
            return StageResult::kForcedClose;
        }
        PumpedWait(run, kSlicesBetweenAttempts);
    }
    // Never readable: no word, and the version test counts as failed (the
    // service never said which version it is).
    run.testFailed = true;
    return StageResult::kContinue;
}

StageResult ExtractServiceBTestCopy(TestRun& run) {
    // Kept in the run because RemoveServiceBTestCopy needs the same path at the end.
    run.testCopyPath = UserDataFile(components::kImageB);
    Write(run, wxString::Format("%-35s", "Extracting \"TessSvcB.exe\" to:\n   \"" +
                                             PathText(run.testCopyPath) + "\"\n"));
    // TessSvcA puts the copy in place of its TessSvcB: a newer installation
    // (one that an older setup program kept) is tested with its own.
    const std::string installed =
        run.installedVersion > services::kServiceVersion ? components::ServiceImagePathB() : "";
    // An empty `installed` makes WriteTestCopy unpack the program's own payload. That is also the
    // case when stage 2 never read a version, since installedVersion is then 0.
    if (!ExtractTestCopy(run, tgpack::TessSvcB_exe, run.testCopyPath, components::kServiceB,
                         installed)) {
        return StageResult::kForcedClose;
    }
    return StageResult::kContinue;
}

void CheckFirewall(TestRun& run) {
    if (!run.firewallChecks) {
        Write(run, "Skipping firewall checks\n");
        return;
    }
    Label(run, "Checking firewall settings");
    INetFwProfile* profile = nullptr;
    int on = 0;
    // An HRESULT of 0 or more means success. On failure `on` stays 0, so no word is written and
    // neither program is asked about.
    if (WindowsFirewallGetProfile(&profile) >= 0) {
        WindowsFirewallIsEnabled(profile, &on);
        Word(run, StageKind::kOk, on ? "ON" : "OFF");
    }
    // Ends the label's line in both cases: "ON" and "OFF" carry no line break, and without a
    // profile there is no word at all.
    Write(run, "\n");
    if (on) {
        AskFirewallAbout(run, profile, components::kServiceA, components::ServiceImagePathA());
        AskFirewallAbout(run, profile, components::kServiceB, components::ServiceImagePathB());
    }
    // The profile is a COM object whose reference this function holds; it is given back after the
    // last question, also when the firewall is off.
    if (profile) profile->Release();
}

// Stage 5. Only a missing service manager ends the run here. A service that cannot be opened, a
// failed query and a stop that did not take effect are reported, and the sequence goes on without
// setting a flag.
StageResult StopServiceBBeforehand(TestRun& run) {
    ServiceHandle manager(OpenServiceManager());
    if (!manager) {
        SystemErrorBox(run, texts::kNoServiceManager, GetLastError());
        return StageResult::kForcedClose;
    }
    Label(run, "Checking if TessSvcB is running");
    ServiceHandle service(OpenManagedService(manager.get(), components::kServiceB));
    SERVICE_STATUS status{};
    if (!service) {
        Word(run, StageKind::kOk, "NOT RUNNING\n");
    } else if (!QueryServiceStatus(service.get(), &status)) {
        const DWORD error = GetLastError();
        Word(run, StageKind::kError, texts::kErrorWord);
        SystemErrorBox(run, "Could not query the TessSvcB service", error);
    } else if (status.dwCurrentState == SERVICE_RUNNING) {
        Word(run, StageKind::kOk, texts::kRunningWord);
        Label(run, texts::kStoppingServiceBLabel);
        // The result of the request is not looked at; the word depends on the query made after the
        // wait, which also refills `status`.
        ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        PumpedWait(run, kSlicesAfterStop);
        // The word once the second has passed, by what the service says.
        const bool queried = QueryServiceStatus(service.get(), &status) != FALSE;
        ReportStopOfServiceB(run, queried ? status.dwCurrentState : kNoState);
    } else {
        Word(run, StageKind::kOk, texts::kStoppedWord);
    }
    return StageResult::kContinue;
}

void GetServiceAPort(TestRun& run) {
    Label(run, "Getting port for TessSvcA");
    run.portA = WaitForServicePort(run, components::kServiceKeyA,
                                   "Could not read TessSvcA port registry entry.");
    // WaitForServicePort writes the "OK" word itself, so only the failure is left to report. It
    // counts against the verdict, but the sequence goes on with portA at 0.
    if (run.portA == 0) {
        Word(run, StageKind::kError, texts::kFailedWord);
        run.testFailed = true;
    }
}

void GetServiceBInstance(TestRun& run) {
    Label(run, "Getting TessSvcB install instance");
    DWORD instance = 0;
    if (ReadLenientServiceValue(components::kServiceKeyB, components::kInstanceValue, &instance) ==
        ValueRead::kRead) {
        run.instanceB = instance;
        Word(run, StageKind::kOk, texts::kOkWord);
    } else {
        // A missing instance is no error, hence the kOk style. The 0 becomes the baseline against
        // which WatchForInstanceChange compares.
        run.instanceB = 0;
        Word(run, StageKind::kOk, texts::kNotFoundWord);
    }
}

// Stage 12. A change is any readable value that differs from the one stored before the start
// request. If none was found then, instanceB is 0, and the first value that appears, say 1, is
// reported as "CHANGED (1)".
void WatchForInstanceChange(TestRun& run) {
    Label(run, wxString::Format("Watching for TessSvcB instance change (%ld) ",
                                static_cast<long>(run.instanceB)));
    wxYield();
    for (int attempt = 0; attempt < kValueAttempts; ++attempt) {
        DWORD instance = 0;
        // An instance that cannot be read counts as "no change yet" and is looked for again,
        // because the value may not exist until the service has been started.
        if (ReadLenientServiceValue(components::kServiceKeyB, components::kInstanceValue,
                                    &instance) == ValueRead::kRead &&
            instance != run.instanceB) {
            Word(run, StageKind::kOk,
                 wxString::Format("CHANGED (%ld)\n", static_cast<long>(instance)));
            return;
        }
        PumpedWait(run, kSlicesBetweenAttempts);
    }
    // Sets no flag.
    Word(run, StageKind::kError, "TIMEOUT\n");
}

void GetServiceBPort(TestRun& run) {
    wxYield();
    Label(run, "Getting port for TessSvcB");
    run.portB = WaitForServicePort(run, components::kServiceKeyB,
                                   "Could not read TessSvcB port registry entry.");
    // Handled as for TessSvcA: the flag is set and the run goes on, so the exchange, the driver
    // check and the final stop still take place.
    if (run.portB == 0) {
        Word(run, StageKind::kError, texts::kFailedWord);
        run.testFailed = true;
    }
}

// Stage 17. Unlike StopServiceBBeforehand it sends the stop request without asking for the state
// first, and it polls instead of waiting a fixed second, so a quick stop is noticed early. The
// second's wait at the end is made even when there was no service handle.
StageResult StopServiceBAfterwards(TestRun& run) {
    Label(run, texts::kStoppingServiceBLabel);
    ServiceHandle manager(OpenServiceManager());
    if (!manager) {
        SystemErrorBox(run, texts::kNoServiceManager, GetLastError());
        return StageResult::kForcedClose;
    }
    ServiceHandle service(OpenManagedService(manager.get(), components::kServiceB));
    if (!service) {
        Word(run, StageKind::kError, "FAILED - no handle\n");
    } else {
        SERVICE_STATUS status{};
        ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        // StopPoll changes this only after a successful query. If it is still kNoState afterwards,
        // ReportStopOfServiceB looks for the process instead.
        DWORD state = kNoState;
        StopPoll(run, service.get(), &state);
        service.reset();
        ReportStopOfServiceB(run, state);
    }
    manager.reset();
    PumpedWait(run, kSlicesAfterStop);
    return StageResult::kContinue;
}

void RemoveServiceBTestCopy(TestRun& run) {
    Label(run, "Removing test TessSvcB file ");
    // With nothing to remove the label stays without a word, and no flag is set.
    if (run.testCopyPath.empty() || !wxFileExists(PathText(run.testCopyPath))) return;
    if (remove(run.testCopyPath.c_str()) == 0) {
        Word(run, StageKind::kOk, texts::kOkWord);
    } else {
        Word(run, StageKind::kError, texts::kFailedWord);
        // A copy that cannot be deleted is only the lesser problem: testWarning leads to the
        // middle verdict, while testFailed would also have the service logs dumped.
        run.testWarning = true;
    }
}

void DumpLogsOfFailedRun(TestRun& run) {
    if (!run.testFailed) return;
    DumpServiceLogA(run);
    DumpServiceLogB(run);
}

void FinishReport(TestRun& run) {
    Write(run, "\n----------------------------------\n");
    Write(run, "  Tests finished.\n");
}

// The order of the tests gives the failure precedence: with both flags set, only the first text is
// returned. ShowVerdict uses the same text for the box and for the log.
wxString VerdictText(bool testFailed, bool testWarning) {
    const wxString ticket = wxString("\n  \"") + troubleTicketUrl + "\".";
    if (testFailed) {
        return "  WARNING:  One or more tests failed.  Please copy the output from the test and "
               "open a trouble ticket at:" +
               ticket;
    }
    if (testWarning) {
        return "  WARNING:  Some of tests failed, however you may still be able to play without "
               "issue.  If you do have problems playing on a Tessaguard enabled server, please "
               "copy the output from the test and open a trouble ticket at:" +
               ticket;
    }
    return "  Tests completed successfully without error.";
}

void ShowVerdict(TestRun& run) {
    // A run without a display has nobody to close a box: no-display counts
    // as no-prompts here, as it does on the command line; its log keeps the
    // verdict instead.
    if (run.options.noDisplay) {
        LogSuppressedBox(VerdictText(run.testFailed, run.testWarning));
        return;
    }
    // Only the box is left out here; the caller still gets both flags in the TestRunResult.
    if (run.options.noPrompts) return;
    wxMessageBox(VerdictText(run.testFailed, run.testWarning), "Message", wxOK | wxCENTRE);
}

void EnableDialogButtons(TestRun& run) {
    run.host.EnableButtons();
}

namespace {

// Stages 1 to 15, up to the first early end.
StageResult RunStages(TestRun& run) {
    // Each stage runs only if the one before it returned kContinue, so `result` holds the first
    // early end when it is tested below.
    StageResult result = CheckServiceARunning(run);
    if (result == StageResult::kContinue) result = CheckServiceAVersion(run);
    if (result == StageResult::kContinue) result = ExtractServiceBTestCopy(run);
    if (result != StageResult::kContinue) return result;
    // The stages called without a test return nothing: whatever they find goes into the report and
    // the run's flags, and cannot end the sequence.
    CheckFirewall(run);
    if ((result = StopServiceBBeforehand(run)) != StageResult::kContinue) return result;
    GetServiceAPort(run);
    if ((result = OpenClientSocket(run)) != StageResult::kContinue) return result;
    if ((result = ExchangeVersionWithServiceA(run)) != StageResult::kContinue) return result;
    // Has to come before the start request. Read afterwards, the baseline could already be the new
    // instance, and the watch would then run into its timeout although the service had started.
    GetServiceBInstance(run);
    RequestStartOfServiceB(run);
    WatchForInstanceChange(run);
    GetServiceBPort(run);
    ExchangeVersionWithServiceB(run);
    return CheckKernelDriver(run);
}

// The run keeps references to the host and the options, so both must outlive this call.
// CloseDialog and EnableButtons are alternatives: one run calls at most one of them.
TestRunResult RunTests(TestHost& host, const TestOptions& options, WaitTally* tally) {
    TestRun run(host, options, tally);
    PrepareReport(run);
    StageResult result = RunStages(run);
    // The socket is closed and TessSvcB is stopped only after all stages went through. This last
    // stop can itself turn the run into a forced close, which is why `result` is tested again
    // below.
    if (result == StageResult::kContinue) {
        CloseClientSocket(run);
        result = StopServiceBAfterwards(run);
    }
    // These are the flags as they stand for an early end, which returns before the verdict; the
    // normal end reads them again.
    TestRunResult ended{TestRunEnd::kNormal, run.testFailed, run.testWarning, {}};
    // ClientSocket::Close does nothing when no socket is open, so this also suits an end before
    // stage 7 or after stage 16.
    if (result != StageResult::kContinue) {
        // An early end closes the socket too.
        run.socket.Close();
        // An abandoned run returns before CloseDialog: the dialog is not asked to close, and its
        // buttons are not enabled either.
        if (result == StageResult::kAbandon) {
            ended.end = TestRunEnd::kAbandoned;
            return ended;
        }
        host.CloseDialog();
        ended.end = TestRunEnd::kForcedClose;
        return ended;
    }
    // The removal comes before the dump and the verdict because it may still set testWarning,
    // which the verdict has to take into account.
    RemoveServiceBTestCopy(run);
    DumpLogsOfFailedRun(run);
    FinishReport(run);
    ShowVerdict(run);
    EnableDialogButtons(run);
    // Copied once more because RemoveServiceBTestCopy may have set testWarning after `ended` was
    // filled.
    ended.testFailed = run.testFailed;
    ended.testWarning = run.testWarning;
    return ended;
}

}  // namespace

TestRunResult RunServiceTests(TestHost& host, const TestOptions& options, WaitTally* tally) {
    // Created before the run and emptied after it, so that the stages of early ends are handed
    // over as well: each return path of RunTests comes back through here.
    StageRecording recording;
    TestRunResult result = RunTests(host, options, tally);
    result.stages = recording.Take();
    return result;
}
