// The uninstall sequence, one function per step.
#include "engine/uninstall.h"

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/textctrl.h>

#include "common/components.h"
#include "common/log.h"
#include "common/shared_texts.h"
#include "engine/game_list.h"
#include "engine/kept_program.h"
#include "engine/registration.h"
#include "engine/sequence_start.h"
#include "engine/stop_and_delete.h"
#include "platform/firewall.h"
#include "platform/payload.h"
#include "platform/prescribed_waits.h"

namespace {

// The last words of an uninstall that completed, whether or not it removed
// the services.
constexpr char kFinishedText[] = "Finished!  ";

struct UninstallRun {
    SequencePage& page;
    const SequenceOptions& options;
    wxTextCtrl* text;
    SC_HANDLE manager = nullptr;
    ServiceHandles services;

    // A fatal end: the handles that are still open go with it.
    SequenceEnd End(const FatalEnd& fatal) {
        for (SC_HANDLE handle : {services.a, services.b, services.k, manager}) {
            CloseServiceHandle(handle);
        }
        services = ServiceHandles{};
        manager = nullptr;
        return SequenceEnd::Fatal(fatal);
    }
};

// "Searching for TessSvcA": the label, then TessSvcA's outcome. Ends the
// run when the manager cannot be opened again (the stage is left open).
StageEnd RemoveServiceA(UninstallRun& run) {
    if (run.services.a) {
        const StopOutcome outcome = StopAndDeleteService(run.services.a, components::kServiceA);
        run.services.a = nullptr;
        if (StageEnd fatal = ReopenServiceManager(&run.manager)) return fatal;
        LogText(run.text, "Found - ");
        if (outcome.stopped) {
            EndStage(run.text, StageKind::kOk, "OK (stopped)\n");
        } else {
            EndStage(run.text, StageKind::kError, "ERROR (Could not stop service)\n");
        }
    } else {
        LogText(run.text, "Not Found - ");
        EndStage(run.text, StageKind::kOk, texts::kOkWord);
    }
    wxYield();
    PauseBriefly(1);
    return std::nullopt;
}

// TessSvcB goes silently.
StageEnd RemoveServiceB(UninstallRun& run) {
    if (run.services.b) {
        StopAndDeleteService(run.services.b, components::kServiceB);
        run.services.b = nullptr;
        if (StageEnd fatal = ReopenServiceManager(&run.manager)) return fatal;
    }
    wxYield();
    PrescribedWait(1);
    return std::nullopt;
}

// The driver has a line of its own only when it does not stop.
StageEnd RemoveDriver(UninstallRun& run) {
    if (run.services.k) {
        const StopOutcome outcome = StopAndDeleteService(run.services.k, nullptr);
        run.services.k = nullptr;
        if (!outcome.reportedStopped) {
            EndStage(run.text, StageKind::kError, "ERROR (Could not stop TessSvcK.sys)\n");
        }
        UseStyle(run.text, NormalStyle);
        if (StageEnd fatal = ReopenServiceManager(&run.manager)) return fatal;
    }
    wxYield();
    PauseBriefly(2);
    return std::nullopt;
}

// Results are not looked at: a file that is already gone is no failure.
void RemoveFiles(wxTextCtrl* text, const char* label, std::initializer_list<std::string> paths) {
    BeginStage(text, label);
    for (const std::string& path : paths) {
        if (!path.empty()) _unlink(path.c_str());
    }
    EndStage(text, StageKind::kOk, texts::kOkWord);
}

// The maker's key goes with its last subkey and value: what another of its
// products keeps there stays.
void RemoveVendorKeyWhenEmpty() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, components::kVendorKey, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return;
    }
    DWORD subkeys = 0, values = 0;
    const LSTATUS read = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, nullptr,
                                          nullptr, &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (read == ERROR_SUCCESS && subkeys == 0 && values == 0) {
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, components::kVendorKey);
    }
}

void RemoveRegistryEntries(wxTextCtrl* text) {
    BeginStage(text, "Removing registry entries");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, components::kUninstallKey);
    if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, components::kServiceKeyA) == ERROR_SUCCESS) {
        EndStage(text, StageKind::kOk, texts::kOkWord);
    } else {
        EndStage(text, StageKind::kError, texts::kErrorWord);
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, components::kServiceKeyB);
    RemoveVendorKeyWhenEmpty();
}

// The log directory stays while the program's own log is in it.
void RemoveLogDirectory(wxTextCtrl* text) {
    BeginStage(text, "Removing log directory");
    const std::string directory = components::LogDirectory();
    if (!directory.empty()) RemoveDirectoryA((directory + PATH_SEP).c_str());
    EndStage(text, StageKind::kOk, texts::kOkWord);
}

// The two firewall authorizations that the install added go with the
// programs they name: a rule for a deleted program is one nobody wants left
// behind. No line of its own; a firewall that cannot be read keeps them.
void RemoveFirewallAuthorizations() {
    INetFwProfile* profile = nullptr;
    if (FAILED(WindowsFirewallGetProfile(&profile)) || !profile) return;
    for (const std::string& path :
         {components::ServiceImagePathA(), components::ServiceImagePathB()}) {
        if (!path.empty()) FirewallRemoveApp(profile, path);
    }
    profile->Release();
}

// Started as the uninstaller: the copy that the Uninstall key named goes at
// the next restart, which is the running program when it runs from there.
// Any other file is left alone: a "-u" run from a game's own folder never
// marks a program that the game still ships.
void MarkUninstallerCopyForDeletion(const std::string& registeredCopy) {
    if (registeredCopy.empty() || !wxFileExists(wxString::FromUTF8(registeredCopy))) return;
    MoveFileExA(registeredCopy.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

SequenceEnd FinishUninstall(UninstallRun& run) {
    wxYield();
    PauseBriefly(2);
    UseStyle(run.text, NormalStyle);
    if (run.options.uninstallSwitch) {
        LogText(run.text,
                "NOTE:  A reboot may be necessary to completely remove the service files.\n");
    }
    LogText(run.text, kFinishedText);
    run.page.EnableNextAndBack(true, true);
    CloseServiceHandle(run.manager);
    run.manager = nullptr;
    run.page.SetDone();
    return SequenceEnd::Completed();
}

// A stopped run: nothing was removed, and only Back leads on.
SequenceEnd StopUninstall(UninstallRun& run) {
    CloseServiceHandle(run.manager);
    run.manager = nullptr;
    run.page.EnableNextAndBack(false, true);
    return SequenceEnd::Stopped();
}

// With a game, its claim goes first, and the components only with the last
// one: while another game needs them, nothing else is removed and the run
// completes saying which games those are. A list that cannot be read or
// written removes nothing. Empty when the uninstall goes on.
std::optional<SequenceEnd> ReleaseTheGame(UninstallRun& run) {
    if (!run.options.game) return std::nullopt;
    BeginStage(run.text, "Removing game " + wxString::FromUTF8(*run.options.game));
    std::vector<std::string> remaining;
    if (const DWORD error = ForgetGame(*run.options.game, &remaining)) {
        EndStage(run.text, StageKind::kError,
                 wxString::Format("ERROR (error %lu)\n", static_cast<unsigned long>(error)));
        return StopUninstall(run);
    }
    EndStage(run.text, StageKind::kOk, texts::kOkWord);
    if (remaining.empty()) return std::nullopt;
    LogText(run.text, "NOTE:  Still needed by " + wxString::FromUTF8(JoinGames(remaining)) +
                          ": the services are kept.\n");
    LogText(run.text, kFinishedText);
    run.page.EnableNextAndBack(true, true);
    run.page.SetDone();
    return SequenceEnd::Completed();
}

SequenceEnd UninstallSequence(SequencePage& page, const SequenceOptions& options) {
    if (StageEnd declined = StartRun(page, options)) return SequenceEnd::Fatal(*declined);
    UninstallRun run{page, options, page.ProgressText(), nullptr, {}};
    CheckAdministrator(page);
    CheckPrivileges(page);
    if (auto end = ReleaseTheGame(run)) return *end;
    // What an interrupted earlier run left where this one writes goes first.
    RemoveLeftoverTemporaryFiles(components::SystemDirectory());
    if (StageEnd fatal = OpenServiceManagerStage(page, &run.manager)) return run.End(*fatal);
    BeginStage(run.text, texts::kSearchingForServiceALabel);
    if (const ServiceOpenFailure failure = OpenTheThreeServices(run.manager, &run.services);
        failure.name) {
        // A look that failed finds nothing absent: stop before removing.
        ReportServiceOpenFailure(run.text, failure);
        return StopUninstall(run);
    }
    for (StageEnd (*remove)(UninstallRun&) : {RemoveServiceA, RemoveServiceB, RemoveDriver}) {
        if (StageEnd fatal = remove(run)) return run.End(*fatal);
    }
    RemoveFiles(run.text, "Removing Service/Driver files",
                {components::ServiceImagePathA(), components::ServiceImagePathB(),
                 components::DriverImagePath(), KeptProgramPathA()});
    RemoveFirewallAuthorizations();
    PauseBriefly(4);
    // Read before the key goes.
    const std::string registeredCopy = options.uninstallSwitch ? RegisteredUninstallerCopy() : "";
    RemoveRegistryEntries(run.text);
    RemoveFiles(run.text, "Removing logs",
                {components::ServiceLogPathA(), components::ServiceLogPathB()});
    RemoveLogDirectory(run.text);
    if (options.uninstallSwitch) MarkUninstallerCopyForDeletion(registeredCopy);
    return FinishUninstall(run);
}

}  // namespace

SequenceEnd RunUninstallSequence(SequencePage& page, const SequenceOptions& options) {
    StageRecording recording;
    SequenceEnd end = UninstallSequence(page, options);
    end.KeepStages(recording.Take());
    return end;
}
