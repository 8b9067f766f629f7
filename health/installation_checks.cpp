// The checks of an installed copy (see installation_checks.h). Each opens
// what it looks at for reading only.
#include "health/installation_checks.h"

#include <wx/filefn.h>

#include <cstdio>

#include "common/components.h"
#include "engine/registration.h"
#include "platform/authenticity.h"
#include "platform/firewall.h"
#include "platform/service_control.h"
#include "platform/service_handle.h"
#include "platform/win32.h"
#include "servicetest/run_state.h"
#include "servicetest/stages.h"

namespace {

std::string ErrorText(const char* what, DWORD error) {
    char text[128];
    snprintf(text, sizeof text, "%s (error %lu)", what, static_cast<unsigned long>(error));
    return text;
}

constexpr char kNotRunning[] = "it is not running";

CheckResult Result(CheckKind kind, const char* label, std::string problem) {
    const bool ok = problem.empty();
    // A stopped service can be started; one that is missing or does not
    // start by itself, and an older version, need a new install.
    const bool repairable = !ok && kind != CheckKind::kVersion &&
                            (kind != CheckKind::kServiceA || problem == kNotRunning);
    return CheckResult{kind, label, ok, std::move(problem), repairable};
}

std::string ServiceAProblem() {
    ServiceHandle manager(OpenServiceManager());
    if (!manager) return ErrorText("the service manager cannot be opened", GetLastError());
    ServiceHandle service(OpenManagedService(manager.get(), components::kServiceA));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) return "the service is not installed";
        return ErrorText("the service cannot be opened", error);
    }
    alignas(QUERY_SERVICE_CONFIGA) BYTE buffer[8192];
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer);
    DWORD needed = 0;
    if (!QueryServiceConfigA(service.get(), config, sizeof buffer, &needed)) {
        return ErrorText("its configuration cannot be read", GetLastError());
    }
    if (config->dwStartType != components::kStartTypeA) return "it does not start automatically";
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service.get(), &status)) {
        return ErrorText("its state cannot be read", GetLastError());
    }
    if (status.dwCurrentState != SERVICE_RUNNING) return kNotRunning;
    return "";
}

std::string ProgramProblem(const std::string& path) {
    if (path.empty()) return "the system directory cannot be had";
    if (!wxFileExists(wxString::FromUTF8(path))) {
        return path + " is missing";
    }
    if (VerifyFileSignature(path.c_str()) != kFileAuthentic) {
        return path + " is not a file signed by the publisher";
    }
    return "";
}

std::string VersionProblem() {
    DWORD version = 0;
    switch (ReadServiceValue(components::kServiceKeyA, components::kVersionValue, &version)) {
        case ValueRead::kNoKey:
            return "the service's registry key is missing";
        case ValueRead::kNoValue:
            return "no Version is registered";
        case ValueRead::kRead:
            break;
    }
    if (version >= kCurrentServiceVersion) return "";
    char text[96];
    snprintf(text, sizeof text, "the registered Version %lu is older than %lu",
             static_cast<unsigned long>(version),
             static_cast<unsigned long>(kCurrentServiceVersion));
    return text;
}

std::string FirewallProblem(const std::string& path) {
    if (path.empty()) return "the system directory cannot be had";
    INetFwProfile* profile = nullptr;
    const HRESULT opened = WindowsFirewallGetProfile(&profile);
    if (FAILED(opened) || !profile) {
        return ErrorText("the firewall cannot be read", static_cast<DWORD>(opened));
    }
    int enabled = 0;
    const HRESULT read = FirewallAppIsEnabled(profile, path, &enabled);
    profile->Release();
    if (FAILED(read)) return ErrorText("the firewall cannot be read", static_cast<DWORD>(read));
    return enabled ? "" : path + " is not authorized";
}

std::string UninstallEntryProblem() {
    const std::string copy = RegisteredUninstallerCopy();
    if (copy.empty()) return "the uninstall entry is missing";
    if (!wxFileExists(wxString::FromUTF8(copy))) {
        return "the uninstall entry's program " + copy + " is missing";
    }
    return "";
}

}  // namespace

std::vector<CheckResult> CheckInstallation() {
    const std::string programA = components::ServiceImagePathA();
    const std::string programB = components::ServiceImagePathB();
    return {
        Result(CheckKind::kServiceA, "TessSvcA service", ServiceAProblem()),
        Result(CheckKind::kProgramA, "TessSvcA.exe", ProgramProblem(programA)),
        Result(CheckKind::kProgramB, "TessSvcB.exe", ProgramProblem(programB)),
        Result(CheckKind::kVersion, "Registered version", VersionProblem()),
        Result(CheckKind::kFirewallA, "Firewall authorization of TessSvcA.exe",
               FirewallProblem(programA)),
        Result(CheckKind::kFirewallB, "Firewall authorization of TessSvcB.exe",
               FirewallProblem(programB)),
        Result(CheckKind::kUninstallEntry, "Uninstall entry", UninstallEntryProblem()),
    };
}

bool AllHold(const std::vector<CheckResult>& results) {
    for (const CheckResult& result : results) {
        if (!result.ok) return false;
    }
    return true;
}

std::string CheckLine(const CheckResult& result) {
    return result.label + ": " + (result.ok ? "OK" : "PROBLEM: " + result.problem);
}
