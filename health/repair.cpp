// The repair of an installed copy (see repair.h).
#include "health/repair.h"

#include <wx/utils.h>

#include <string>

#include "common/components.h"
#include "common/log.h"
#include "engine/registration.h"
#include "payload/tgpack.h"
#include "platform/authenticity.h"
#include "platform/firewall.h"
#include "platform/payload.h"
#include "platform/service_control.h"
#include "platform/service_handle.h"
#include "platform/win32.h"

namespace {

// How long a started TessSvcA is given to report that it runs.
constexpr int kStartPolls = 50;
constexpr DWORD kStartPollMs = 200;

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

bool StartAndWait(SC_HANDLE service) {
    // A stop still under way ends first: a stopping service takes no start.
    if (ServiceState(service) == SERVICE_STOP_PENDING) WaitForServiceStop(service);
    if (!StartServiceA(service, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING) {
        return false;
    }
    for (int poll = 0; poll < kStartPolls; ++poll) {
        const DWORD state = ServiceState(service);
        if (state == SERVICE_RUNNING) return true;
        if (state == SERVICE_STOPPED && poll > 0) return false;
        Sleep(kStartPollMs);
    }
    return false;
}

void EndWith(bool ok, const wxString& failure) {
    if (ok) {
        EndStage(nullptr, OkStyle, "OK\n");
    } else {
        EndStage(nullptr, ErrorStyle, "ERROR (" + failure + ")\n");
    }
}

// The program is written again beside the old one and renamed over it; a
// service that runs from it is stopped for the swap and started again.
void RewriteProgram(const char* service, const PayloadEntry& entry, const std::string& path) {
    BeginStage(nullptr, wxString::Format("Rewriting %s.exe", service));
    ServiceHandle manager(OpenServiceManager());
    ServiceHandle handle(manager ? OpenManagedService(manager.get(), service) : nullptr);
    const bool wasRunning = handle && ServiceState(handle.get()) == SERVICE_RUNNING;
    if (wasRunning && !StopServiceAndWait(handle.get())) {
        return EndWith(false, wxString::Format("%s did not stop", service));
    }
    const bool written = ExtractPayloadEntry(entry, path.c_str()) == kPayloadWritten;
    const bool authentic = written && VerifyFileSignature(path.c_str()) == kFileAuthentic;
    const bool restarted = !wasRunning || StartAndWait(handle.get());
    if (!written) return EndWith(false, "the payload could not be written");
    if (!authentic) return EndWith(false, "the written file failed an authenticity check");
    EndWith(restarted, wxString::Format("%s did not start again", service));
}

void StartServiceA() {
    BeginStage(nullptr, "Starting TessSvcA service");
    ServiceHandle manager(OpenServiceManager());
    ServiceHandle service(manager ? OpenManagedService(manager.get(), components::kServiceA)
                                  : nullptr);
    if (!service) return EndWith(false, SystemErrorText(GetLastError()));
    EndWith(StartAndWait(service.get()), "it did not reach the running state");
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

void RepairInstallation(const std::vector<CheckResult>& results) {
    const std::string programA = components::ServiceImagePathA();
    const std::string programB = components::ServiceImagePathB();
    if (Mendable(results, CheckKind::kProgramA)) {
        RewriteProgram(components::kServiceA, tgpack::TessSvcA_exe, programA);
    }
    if (Mendable(results, CheckKind::kProgramB)) {
        RewriteProgram(components::kServiceB, tgpack::TessSvcB_exe, programB);
    }
    if (Mendable(results, CheckKind::kServiceA)) StartServiceA();
    if (Mendable(results, CheckKind::kFirewallA)) Authorize(programA, components::kFirewallEntryA);
    if (Mendable(results, CheckKind::kFirewallB)) Authorize(programB, components::kFirewallEntryB);
    if (Mendable(results, CheckKind::kUninstallEntry)) RewriteUninstallEntry();
}
