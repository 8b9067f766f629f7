// The repair of an installed copy (see repair.h).
#include "health/repair.h"

#include <wx/utils.h>

#include <string>

#include "common/components.h"
#include "common/log.h"
#include "common/shared_texts.h"
#include "engine/kept_program.h"
#include "engine/registration.h"
#include "engine/service_record.h"
#include "payload/tgpack.h"
#include "platform/authenticity.h"
#include "platform/firewall.h"
#include "platform/payload.h"
#include "platform/service_control.h"
#include "platform/service_handle.h"
#include "platform/win32.h"

namespace {

bool Mendable(const std::vector<CheckResult>& results, CheckKind kind) {
    for (const CheckResult& result : results) {
        if (result.kind == kind) return result.repairable;
    }
    return false;
}

DWORD ServiceState(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

void EndWith(bool ok, const wxString& failure) {
    if (ok) {
        EndStage(nullptr, StageKind::kOk, texts::kOkWord);
    } else {
        EndStage(nullptr, StageKind::kError, "ERROR (" + failure + ")\n");
    }
}

bool IsAuthentic(const std::string& path) {
    return VerifyFileSignature(path.c_str()) == kFileAuthentic;
}

// An interrupted re-install's backup: finished or rolled back first, so that
// the checks below look at the program that stays.
bool SettleLeftover() {
    if (!KeptProgramIsThere()) return false;
    BeginStage(nullptr, "Settling an interrupted re-install");
    DWORD error = ERROR_SUCCESS;
    const LeftoverStep step = SettleInterruptedReinstall(&error);
    if (error != ERROR_SUCCESS) {
        EndWith(false, wxString::Format("error %lu", static_cast<unsigned long>(error)));
    } else if (step == LeftoverStep::kRollBack) {
        EndStage(nullptr, StageKind::kOk, "OK (the previous TessSvcA.exe put back)\n");
    } else {
        EndStage(nullptr, StageKind::kOk, "OK (the written TessSvcA.exe kept)\n");
    }
    return true;
}

bool RunsProgram(SC_HANDLE service, const std::string& path) {
    ServiceRecord record;
    return ReadServiceRecord(service, &record) == ERROR_SUCCESS && NamesProgram(record.image, path);
}

// The program is written again beside the old one and renamed over it; a
// service that runs is stopped for the swap and started again only when its
// record names this program and the written file passed the authenticity
// check (a record that names another program is the service check's to
// mend).
void RewriteProgram(const char* service, const PayloadEntry& entry, const std::string& path) {
    BeginStage(nullptr, wxString::Format("Rewriting %s.exe", service));
    ServiceHandle manager(OpenServiceManager());
    ServiceHandle handle(manager ? OpenManagedService(manager.get(), service) : nullptr);
    const bool wasRunning = handle && ServiceState(handle.get()) == SERVICE_RUNNING;
    if (wasRunning && !StopServiceAndWait(handle.get())) {
        return EndWith(false, wxString::Format("%s did not stop", service));
    }
    if (ExtractPayloadEntry(entry, path.c_str()) != kPayloadWritten) {
        return EndWith(false, "the payload could not be written");
    }
    if (!IsAuthentic(path)) return EndWith(false, "the written file failed an authenticity check");
    const bool restart = wasRunning && RunsProgram(handle.get(), path);
    EndWith(!restart || StartServiceAndWait(handle.get()),
            wxString::Format("%s did not start again", service));
}

// What TessSvcA's record needs: made anew, or set back to the install's
// configuration (stopped first: it may run another program).
void MendServiceRecord(SC_HANDLE manager, ServiceHandle* service) {
    const ServiceRecord wanted = InstalledServiceRecord();
    if (!*service) {
        BeginStage(nullptr, "Creating TessSvcA service");
        service->reset(CreateServiceFromRecord(manager, wanted));
        EndWith(static_cast<bool>(*service), SystemErrorText(GetLastError()));
        return;
    }
    ServiceRecord found;
    if (ReadServiceRecord(service->get(), &found) != ERROR_SUCCESS) return;
    if (NamesSystemImageA(found.image) && found.startType == wanted.startType) return;
    BeginStage(nullptr, "Correcting TessSvcA service");
    StopServiceAndWait(service->get());
    EndWith(ChangeServiceToRecord(service->get(), wanted), SystemErrorText(GetLastError()));
}

// The service, made or corrected as needed, then started: only ever from
// the system directory's TessSvcA.exe once it passed the authenticity check.
void MendServiceA() {
    ServiceHandle manager(OpenServiceManager());
    ServiceHandle service(manager ? OpenManagedService(manager.get(), components::kServiceA)
                                  : nullptr);
    if (manager) MendServiceRecord(manager.get(), &service);
    BeginStage(nullptr, texts::kStartingServiceALabel);
    if (!service) return EndWith(false, SystemErrorText(GetLastError()));
    if (!IsAuthentic(components::ServiceImagePathA())) {
        return EndWith(false, texts::kServiceANotAuthentic);
    }
    EndWith(StartServiceAndWait(service.get()), "it did not reach the running state");
}

void Authorize(const std::string& path, const char* name) {
    BeginStage(nullptr, wxString::Format("Authorizing %s in the firewall", name));
    INetFwProfile* profile = nullptr;
    HRESULT result = WindowsFirewallGetProfile(&profile);
    if (SUCCEEDED(result) && profile) {
        result = FirewallAuthorizeApp(profile, path, name);
        profile->Release();
    }
    EndWith(SUCCEEDED(result), wxString::Format("0x%08lx", static_cast<unsigned long>(result)));
}

// The copy stays where the entry named it, unless other users can change
// that place: then it goes to the system directory, as the install does.
void RewriteUninstallEntry() {
    BeginStage(nullptr, "Rewriting the uninstall entry");
    const std::string copy = RegisteredUninstallerCopy();
    std::string directory;
    const size_t separator = copy.rfind(PATH_SEP[0]);
    if (separator != std::string::npos && separator > 0) directory = copy.substr(0, separator);
    if (!directory.empty() && (directory == components::SystemDirectory() ||
                               IsPathChangeableByOthersA(directory.c_str()))) {
        directory.clear();
    }
    EndWith(RegisterUninstaller(directory), "the program could not be copied");
}

}  // namespace

bool AnythingToRepair(const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results) {
        if (result.repairable) return true;
    }
    return false;
}

StageRecords RepairInstallation(const std::vector<CheckResult>& found) {
    StageRecording recording;
    std::vector<CheckResult> results = found;
    if (SettleLeftover()) results = CheckInstallation();
    const std::string programA = components::ServiceImagePathA();
    const std::string programB = components::ServiceImagePathB();
    if (Mendable(results, CheckKind::kProgramA)) {
        RewriteProgram(components::kServiceA, tgpack::TessSvcA_exe, programA);
    }
    if (Mendable(results, CheckKind::kProgramB)) {
        RewriteProgram(components::kServiceB, tgpack::TessSvcB_exe, programB);
    }
    if (Mendable(results, CheckKind::kServiceA)) MendServiceA();
    if (Mendable(results, CheckKind::kFirewallA)) Authorize(programA, components::kFirewallEntryA);
    if (Mendable(results, CheckKind::kFirewallB)) Authorize(programB, components::kFirewallEntryB);
    if (Mendable(results, CheckKind::kUninstallEntry)) RewriteUninstallEntry();
    return recording.Take();
}
