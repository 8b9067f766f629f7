// The install sequence, one function per stage.
#include "engine/install.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "common/components.h"
#include "common/error_box.h"
#include "common/log.h"
#include "common/shared_texts.h"
#include "engine/client_files.h"
#include "engine/exit_codes.h"
#include "engine/game_list.h"
#include "engine/installed_version.h"
#include "engine/kept_program.h"
#include "engine/previous_installation.h"
#include "engine/registration.h"
#include "engine/sequence_start.h"
#include "engine/service_record.h"
#include "engine/stop_and_delete.h"
#include "engine/system_directory_check.h"
#include "payload/tgpack.h"
#include "platform/authenticity.h"
#include "platform/firewall.h"
#include "platform/payload.h"
#include "platform/prescribed_waits.h"
#include "platform/service_control.h"
#include "site_settings.h"

namespace {

constexpr int kSettlePolls = 40;
constexpr unsigned long kSettlePollMs = 10;

// The working state of one run.
struct InstallRun {
    SequencePage& page;
    const SequenceOptions& options;
    wxTextCtrl* text;
    SC_HANDLE manager = nullptr;
    SC_HANDLE serviceA = nullptr;
    std::string servicePath;  // the system directory's TessSvcA.exe
    // The installation that this run replaces; found until the new service
    // runs, and then forgotten.
    PreviousInstallation previous;
    // What the run's exit code is made from, beside how it ends.
    InstallFindings findings;

    void NoteFailedStep(const wxString& what) { findings.failedSteps.push_back(what); }

    void CloseHandles() {
        CloseServiceHandle(serviceA);
        CloseServiceHandle(manager);
        serviceA = manager = nullptr;
    }
    // The end of a run that did not complete: what it removed is put back
    // first; a stopped run leaves only Back to lead on; a fatal one asks
    // nothing more of the page.
    SequenceEnd End(const SequenceEnd& end) {
        CloseHandles();
        if (previous.found) RestorePreviousInstallation(text, previous);
        if (!end.stopped()) return end;
        page.EnableNextAndBack(false, true);
        return SequenceEnd::Stopped(findings);
    }
};

// Stage 4 (no progress line): the copy of the program and the Uninstall key.
void RegisterForUninstall(InstallRun& run) {
    if (run.options.noUninstall) return;
    std::string directory = run.options.installDllsPath;
    if (run.options.uninstallerPathOption) directory = *run.options.uninstallerPathOption;
    // The administrator's uninstall runs the copy with full rights: it never
    // stays where another user could replace it.
    if (!directory.empty() && IsPathChangeableByOthersA(directory.c_str())) {
        LogText(run.text, "NOTE:  Other users can change " + wxString::FromUTF8(directory) +
                              ": the uninstaller is kept in " +
                              wxString::FromUTF8(components::SystemDirectory()) + " instead.\n");
        directory.clear();
    }
    if (!RegisterUninstaller(directory)) {
        const std::string shown = directory.empty() ? components::SystemDirectory() : directory;
        run.NoteFailedStep("the uninstaller copy could not be made in \"" +
                           wxString::FromUTF8(shown) +
                           "\", so the program is not registered for removal");
    }
}

// Stage 6: "Searching for TessSvcA". The driver and TessSvcB go silently.
// Empty when the run goes on; stopped before anything is removed when a
// service could not be looked at; fatal when the manager cannot be opened
// again.
std::optional<SequenceEnd> RemovePriorInstallation(InstallRun& run) {
    BeginStage(run.text, texts::kSearchingForServiceALabel);
    // What cannot be written would leave the machine without services: ask
    // before anything is stopped.
    if (const DWORD error = SystemDirectoryWriteError(); error != ERROR_SUCCESS) {
        EndStage(run.text, StageKind::kError,
                 wxString::Format("ERROR (Could not write to the system directory: error %lu)\n",
                                  static_cast<unsigned long>(error)));
        ShowSystemError(
            "Could not write to the system directory; the installed services were left as they are",
            error);
        return SequenceEnd::Stopped();
    }
    ServiceHandles prior;
    if (const ServiceOpenFailure failure = OpenTheThreeServices(run.manager, &prior);
        failure.name) {
        ReportServiceOpenFailure(run.text, failure);
        return SequenceEnd::Stopped();
    }
    // What is found is recorded before anything is stopped, so that a run
    // that cannot finish can put it back; a record that cannot be read stops
    // the run as a service that cannot be opened does.
    if (prior.a) {
        if (const DWORD error = RecordPreviousInstallation(prior.a, &run.previous)) {
            for (SC_HANDLE handle : {prior.a, prior.b, prior.k}) CloseServiceHandle(handle);
            ReportServiceOpenFailure(run.text, {components::kServiceA, error});
            return SequenceEnd::Stopped();
        }
    }
    if (prior.k) StopAndDeleteService(prior.k, nullptr);
    if (prior.b) StopAndDeleteService(prior.b, components::kServiceB);
    if (!prior.a) {
        LogText(run.text, "None Found - ");
        EndStage(run.text, StageKind::kOk, texts::kOkWord);
        return std::nullopt;
    }
    const StopOutcome outcome = StopAndDeleteService(prior.a, components::kServiceA);
    LogText(run.text, "Found - ");
    if (outcome.stopped) {
        EndStage(run.text, StageKind::kOk, texts::kOkWord);
    } else {
        EndStage(run.text, StageKind::kError, "ERROR (Could not stop TessSvcA)\n");
    }
    if (StageEnd fatal = ReopenServiceManager(&run.manager)) return SequenceEnd::Fatal(*fatal);
    return std::nullopt;
}

// Stage 7: the deleted services settle.
void SettleAfterDeletion() {
    for (int poll = 0; poll < kSettlePolls; ++poll) {
        PrescribedWait(kSettlePollMs);
        wxYield();
    }
}

// The previous program goes under its backup name before the new one is
// written, and stays there until the new service runs. False when it could
// not be kept (nothing was moved).
bool KeepPreviousProgram(InstallRun& run) {
    if (!run.previous.found) return true;
    const DWORD error = KeepProgramAside();
    run.previous.programKept = error == ERROR_SUCCESS;
    return run.previous.programKept || error == ERROR_FILE_NOT_FOUND;
}

// Stage 8: "Extracting TessSvcA service". No result word on failure.
bool ExtractServiceProgram(InstallRun& run) {
    BeginStage(run.text, "Extracting TessSvcA service");
    UseStyle(run.text, OkStyle);
    run.servicePath = components::ServiceImagePathA();
    if (KeepPreviousProgram(run) &&
        ExtractPayloadEntry(tgpack::TessSvcA_exe, run.servicePath.c_str()) == kPayloadWritten) {
        EndStage(run.text, StageKind::kOk, texts::kOkWord);
        return true;
    }
    ShowErrorBox("  ERROR:  Unpacking the Tessaguard service failed.");
    return false;
}

// Stage 9: "Verifying service authenticity". A program that fails is deleted.
bool VerifyServiceProgram(InstallRun& run) {
    BeginStage(run.text, "Verifying service authenticity");
    if (VerifyFileSignature(run.servicePath.c_str())) {
        EndStage(run.text, StageKind::kOk, texts::kOkWord);
        return true;
    }
    EndStage(run.text, StageKind::kError, texts::kErrorWord);
    // A file that a scanner held open fails once; a damaged or foreign
    // program fails every time.
    run.findings.serviceNotAuthentic = !VerifyFileSignature(run.servicePath.c_str());
    DeleteFileA(run.servicePath.c_str());
    ShowErrorBox("  **ERROR: The extract file failed an authenticity check.");
    return false;
}

// Stage 11: "Installing Tessaguard service". Ends the run with exit code 5
// when the service cannot be created, unless those errors are silenced.
StageEnd CreateTheService(InstallRun& run) {
    BeginStage(run.text, "Installing Tessaguard service");
    SC_HANDLE created = CreateServiceFromRecord(run.manager, InstalledServiceRecord());
    if (created) {
        EndStage(run.text, StageKind::kOk, texts::kOkWord);
        const wxString installedAt =
            wxString::Format("\tInstalled at \"%s\"\n", wxString::FromUTF8(run.servicePath));
        LogText(run.text, wxString::Format("%-35s", installedAt));
        CloseServiceHandle(created);
        return std::nullopt;
    }
    const DWORD error = GetLastError();
    if (run.options.noErrorsTga) return std::nullopt;
    EndStage(run.text, StageKind::kError, texts::kErrorWord);
    if (error == ERROR_SERVICE_EXISTS) {
        ShowErrorBox("  **ERROR:  Prior Tessaguard service failed to unload");
    } else {
        ShowSystemError("Failed to create Tessaguard service", error);
    }
    CloseServiceHandle(run.manager);
    run.manager = nullptr;
    return FatalEnd{kExitServiceNotCreated,
                    error == ERROR_SERVICE_EXISTS
                        ? wxString("Prior Tessaguard service failed to unload")
                        : "Failed to create Tessaguard service: " + SystemErrorText(error)};
}

// Stage 12: a new manager handle and the new service; whether its program
// file is there. Ends the run with exit code 3 when the manager cannot be
// opened again, and with 4 when the service cannot, unless those errors are
// silenced.
StageEnd ReopenServiceA(InstallRun& run) {
    if (StageEnd fatal = ReopenServiceManager(&run.manager)) return fatal;
    run.serviceA = OpenManagedService(run.manager, components::kServiceA);
    if (!run.serviceA) {
        const DWORD error = GetLastError();
        CloseServiceHandle(run.manager);
        run.manager = nullptr;
        if (!run.options.noErrorsTga) {
            ShowSystemError("Unable to open a handle to Tessaguard service.", error);
            return FatalEnd{
                kExitServiceNotReopened,
                "Unable to open a handle to Tessaguard service: " + SystemErrorText(error)};
        }
    }
    LogText(run.text, wxFileExists(wxString::FromUTF8(run.servicePath))
                          ? "serviceInstallFile does exist\n"
                          : "serviceInstallFile does *NOT* exist\n");
    return std::nullopt;
}

// Stage 13: "Checking Tessaguard service status". Without a service handle
// only the label is written.
void ShowServiceStatus(InstallRun& run) {
    BeginStage(run.text, "Checking Tessaguard service status");
    if (!run.serviceA) return;
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(run.serviceA, &status)) {
        const DWORD error = GetLastError();
        EndStage(run.text, StageKind::kError, texts::kErrorWord);
        ShowSystemError("Could not query the Tessaguard service", error);
        return;
    }
    wxString word;
    switch (status.dwCurrentState) {
        case SERVICE_RUNNING:
            word = texts::kRunningWord;
            break;
        case SERVICE_STOPPED:
            word = texts::kStoppedWord;
            break;
        default:
            word = texts::UnknownStatusWord(status.dwCurrentState);
    }
    EndStage(run.text, StageKind::kOk, word);
}

// Stage 14: "Starting Tessaguard service". A failed start stops the run.
bool StartTheService(InstallRun& run) {
    BeginStage(run.text, "Starting Tessaguard service");
    if (::StartServiceA(run.serviceA, 0, nullptr)) {
        EndStage(run.text, StageKind::kOk, texts::kOkWord);
        return true;
    }
    const DWORD error = GetLastError();
    EndStage(run.text, StageKind::kError, texts::kErrorWord);
    ShowSystemError("Failed to start Tessaguard service", error);
    return false;
}

void EndAuthorizeStage(InstallRun& run, HRESULT result, const char* service) {
    if (result < 0) {
        EndStage(run.text, StageKind::kError, texts::kErrorWord);
        run.NoteFailedStep(wxString::Format("%s could not be authorized in the firewall", service));
    } else {
        EndStage(run.text, StageKind::kOk, texts::kOkWord);
    }
}

// The TessSvcB half of stage 15: its program is written on the way.
void AuthorizeServiceB(InstallRun& run, INetFwProfile* profile) {
    BeginStage(run.text, "Adding firewall rule for TessSvcB");
    const std::string path = components::ServiceImagePathB();
    const int written = ExtractPayloadEntry(tgpack::TessSvcB_exe, path.c_str());
    if (written != kPayloadWritten) {
        EndStage(run.text, StageKind::kError, texts::kErrorWithReasonWord);
        LogText(run.text, texts::PayloadFailedLine(written));
        ShowErrorBox(texts::ServicesNotUnpackedBox());
        run.NoteFailedStep("TessSvcB.exe could not be written for the firewall");
        return;
    }
    if (!wxFileExists(wxString::FromUTF8(path))) {
        EndStage(run.text, StageKind::kError, texts::kErrorWithReasonWord);
        LogText(run.text, "TessSvcB file not found \n");
        ShowErrorBox(texts::UnpackedButNotFoundBox(components::kServiceB));
        run.NoteFailedStep("TessSvcB.exe could not be found for the firewall");
        return;
    }
    EndAuthorizeStage(run, FirewallAuthorizeApp(profile, path, components::kFirewallEntryB),
                      components::kServiceB);
}

// Stage 15: both service programs authorized in the firewall, unless the
// system has no such step. Without a firewall profile the stage ends at its
// first label.
void AuthorizeInFirewall(InstallRun& run) {
    if (wxGetOsDescription().Contains(texts::kSystemWithoutFirewallStep)) {
        LogText(run.text, "Skipping firewall setup\n");
        return;
    }
    BeginStage(run.text, "Adding firewall rule for TessSvcA");
    INetFwProfile* profile = nullptr;
    if (WindowsFirewallGetProfile(&profile) < 0) return;
    EndAuthorizeStage(run,
                      FirewallAuthorizeApp(profile, run.servicePath, components::kFirewallEntryA),
                      components::kServiceA);
    AuthorizeServiceB(run, profile);
    UseStyle(run.text, NormalStyle);
    profile->Release();
}

// The game that this install is for goes on the list of games that need the
// components; a list that cannot be written ends the run as a later step
// that failed.
void RecordTheGame(InstallRun& run) {
    if (!run.options.game) return;
    BeginStage(run.text, "Recording game " + wxString::FromUTF8(*run.options.game));
    if (const DWORD error = RecordGame(*run.options.game)) {
        EndStage(run.text, StageKind::kError, texts::kErrorWord);
        run.NoteFailedStep("the game could not be recorded as needing the services: " +
                           SystemErrorText(error));
        return;
    }
    EndStage(run.text, StageKind::kOk, texts::kOkWord);
}

void InstallGameFiles(InstallRun& run) {
    if (run.options.installDlls && !InstallClientFiles(run.text, run.options.installDllsPath,
                                                       run.options.installNoOverwrite)) {
        run.NoteFailedStep("the game client files were not all written to \"" +
                           wxString::FromUTF8(run.options.installDllsPath) + "\"");
    }
}

// Stage 16: the final text, the buttons and the done flag.
SequenceEnd FinishInstall(InstallRun& run) {
    wxYield();
    PauseBriefly(2);
    UseStyle(run.text, NormalStyle);
    LogText(run.text,
            "Installation Finished.\n\nPlease click \"Next\" to test the Tessaguard services.");
    run.page.EnableNextAndBack(true, true);
    run.CloseHandles();
    run.page.SetDone();
    return SequenceEnd::Completed(run.findings);
}

// Stage 6 when a newer version is installed: it is found and kept as it is,
// nothing stopped or replaced; the game's own files and its record are all
// that the run writes, and it ends as a completed install.
SequenceEnd KeepNewerInstallation(InstallRun& run, const std::string& newer) {
    BeginStage(run.text, texts::kSearchingForServiceALabel);
    LogText(run.text, "Found - ");
    EndStage(run.text, StageKind::kOk, texts::kOkWord);
    LogText(run.text, "NOTE:  A newer version (" + wxString::FromUTF8(newer) +
                          ") is installed: it is kept.\n");
    InstallGameFiles(run);
    RecordTheGame(run);
    return FinishInstall(run);
}

SequenceEnd InstallSequence(SequencePage& page, const SequenceOptions& options) {
    if (StageEnd declined = StartRun(page, options)) return SequenceEnd::Fatal(*declined);
    InstallRun run{page, options, page.ProgressText(), nullptr, nullptr, {}, {}, {}};
    CheckAdministrator(page);
    CheckPrivileges(page);
    // What an interrupted earlier run left where this one writes goes first.
    for (const std::string& directory :
         {components::SystemDirectory(), components::DriversDirectory()}) {
        RemoveLeftoverTemporaryFiles(directory);
    }
    // A backup that an interrupted re-install left is finished or rolled
    // back; whichever, this run writes its own program afterwards.
    DWORD settleError = ERROR_SUCCESS;
    SettleInterruptedReinstall(&settleError);
    // The newest installed version wins: a newer one keeps its own
    // registration and uninstaller copy too.
    const std::string newer = options.allowDowngrade ? "" : NewerVersionOnThisMachine();
    if (newer.empty()) RegisterForUninstall(run);
    if (StageEnd fatal = OpenServiceManagerStage(page, &run.manager)) {
        return SequenceEnd::Fatal(*fatal);
    }
    if (!newer.empty()) return KeepNewerInstallation(run, newer);
    if (auto end = RemovePriorInstallation(run)) return run.End(*end);
    SettleAfterDeletion();
    if (!ExtractServiceProgram(run) || !VerifyServiceProgram(run)) {
        return run.End(SequenceEnd::Stopped());
    }
    InstallGameFiles(run);
    if (StageEnd fatal = CreateTheService(run)) return run.End(SequenceEnd::Fatal(*fatal));
    if (StageEnd fatal = ReopenServiceA(run)) return run.End(SequenceEnd::Fatal(*fatal));
    ShowServiceStatus(run);
    if (run.serviceA && !StartTheService(run)) return run.End(SequenceEnd::Stopped());
    // The new service runs (or, with its errors silenced, the run goes on
    // as it would without one): the previous program is no longer needed.
    if (run.previous.programKept) DropKeptProgram();
    run.previous = PreviousInstallation{};
    AuthorizeInFirewall(run);
    RecordTheGame(run);
    return FinishInstall(run);
}

}  // namespace

SequenceEnd RunInstallSequence(SequencePage& page, const SequenceOptions& options) {
    StageRecording recording;
    SequenceEnd end = InstallSequence(page, options);
    end.KeepStages(recording.Take());
    return end;
}
