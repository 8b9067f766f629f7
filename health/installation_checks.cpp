// The checks of an installed copy (see installation_checks.h). Each opens
// what it looks at for reading only.
#include "health/installation_checks.h"

#include <wx/filefn.h>

#include <algorithm>
#include <cstdio>

#include "common/components.h"
#include "common/service_values.h"
#include "common/service_version.h"
#include "common/shared_texts.h"
#include "engine/kept_program.h"
#include "engine/registration.h"
#include "engine/service_record.h"
#include "platform/authenticity.h"
#include "platform/firewall.h"
#include "platform/service_control.h"
#include "platform/service_handle.h"
#include "platform/win32.h"

namespace {

constexpr char kNoSystemDirectory[] = "the system directory cannot be had";
constexpr char kFirewallUnreadable[] = "the firewall cannot be read";

std::string ErrorText(const char* what, DWORD error) {
    char text[128];
    snprintf(text, sizeof text, "%s (error %lu)", what, static_cast<unsigned long>(error));
    return text;
}

// A problem, and whether a repair mends it.
struct Finding {
    std::string problem;  // empty: the check holds
    bool repairable = true;
};

CheckResult Result(CheckKind kind, const char* label, Finding finding) {
    const bool ok = finding.problem.empty();
    return CheckResult{kind, label, ok, std::move(finding.problem), !ok && finding.repairable};
}

// A service that cannot be looked at is no state a repair could start from.
Finding Unreadable(const char* what, DWORD error) {
    return {ErrorText(what, error), false};
}

// A missing service is made again from the program in the system directory
// (or the one an interrupted re-install kept); without either, it takes a
// new install.
Finding MissingService() {
    const bool image =
        wxFileExists(wxString::FromUTF8(components::ServiceImagePathA())) || KeptProgramIsThere();
    return {"the service is not installed", image};
}

Finding ServiceAProblem() {
    ServiceHandle manager(OpenServiceManager());
    if (!manager) return Unreadable(texts::kServiceManagerUnopened, GetLastError());
    ServiceHandle service(OpenManagedService(manager.get(), components::kServiceA));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) return MissingService();
        return Unreadable("the service cannot be opened", error);
    }
    ServiceRecord record;
    if (const DWORD error = ReadServiceRecord(service.get(), &record)) {
        return Unreadable("its configuration cannot be read", error);
    }
    // It runs as the machine's own account: a program other than the system
    // directory's would run with every right.
    if (!NamesSystemImageA(record.image)) {
        return {"it runs " + record.image + ", not " + components::ServiceImagePathA()};
    }
    if (record.startType != components::kStartTypeA) return {"it does not start automatically"};
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service.get(), &status)) {
        return Unreadable("its state cannot be read", GetLastError());
    }
    if (status.dwCurrentState != SERVICE_RUNNING) return {"it is not running"};
    return {};
}

std::string ProgramProblem(const std::string& path) {
    if (path.empty()) return kNoSystemDirectory;
    if (!wxFileExists(wxString::FromUTF8(path))) {
        return path + " is missing";
    }
    if (VerifyFileSignature(path.c_str()) != kFileAuthentic) {
        return path + " is not a file signed by the publisher";
    }
    return "";
}

// TessSvcA.exe, and the backup that an interrupted re-install left beside
// it (a repair finishes or rolls back that re-install).
std::string ProgramAProblem(const std::string& path) {
    if (KeptProgramIsThere()) return "an interrupted re-install left " + KeptProgramPathA();
    return ProgramProblem(path);
}

// An older version needs a new install.
Finding VersionFinding(std::string problem) {
    return {std::move(problem), false};
}

std::string VersionProblem() {
    DWORD version = 0;
    switch (
        ReadLenientServiceValue(components::kServiceKeyA, components::kVersionValue, &version)) {
        case ValueRead::kNoKey:
            return "the service's registry key is missing";
        case ValueRead::kNoValue:
            return "no Version is registered";
        case ValueRead::kRead:
            break;
    }
    // The running services are at least the ones this program carries: a
    // newer game's program finds an older game's services behind it.
    const DWORD wanted = std::max<DWORD>(kCurrentServiceVersion, services::kServiceVersion);
    if (version >= wanted) return "";
    char text[96];
    snprintf(text, sizeof text, "the registered Version %lu is older than %lu",
             static_cast<unsigned long>(version), static_cast<unsigned long>(wanted));
    return text;
}

std::string FirewallProblem(const std::string& path) {
    if (path.empty()) return kNoSystemDirectory;
    INetFwProfile* profile = nullptr;
    const HRESULT opened = WindowsFirewallGetProfile(&profile);
    if (FAILED(opened) || !profile) {
        return ErrorText(kFirewallUnreadable, static_cast<DWORD>(opened));
    }
    int enabled = 0;
    const HRESULT read = FirewallAppIsEnabled(profile, path, &enabled);
    profile->Release();
    if (FAILED(read)) return ErrorText(kFirewallUnreadable, static_cast<DWORD>(read));
    return enabled ? "" : path + " is not authorized";
}

std::string UninstallEntryProblem() {
    const std::string copy = RegisteredUninstallerCopy();
    if (copy.empty()) return "the uninstall entry is missing";
    if (!wxFileExists(wxString::FromUTF8(copy))) {
        return "the uninstall entry's program " + copy + " is missing";
    }
    // The administrator's uninstall runs it with every right.
    if (VerifyFileSignature(copy.c_str()) != kFileAuthentic) {
        return "the uninstall entry's program " + copy + " is not a file signed by the publisher";
    }
    return "";
}

}  // namespace

std::vector<CheckResult> CheckInstallation() {
    const std::string programA = components::ServiceImagePathA();
    const std::string programB = components::ServiceImagePathB();
    return {
        Result(CheckKind::kServiceA, "TessSvcA service", ServiceAProblem()),
        Result(CheckKind::kProgramA, "TessSvcA.exe", {ProgramAProblem(programA)}),
        Result(CheckKind::kProgramB, "TessSvcB.exe", {ProgramProblem(programB)}),
        Result(CheckKind::kVersion, "Registered version", VersionFinding(VersionProblem())),
        Result(CheckKind::kFirewallA, "Firewall authorization of TessSvcA.exe",
               {FirewallProblem(programA)}),
        Result(CheckKind::kFirewallB, "Firewall authorization of TessSvcB.exe",
               {FirewallProblem(programB)}),
        Result(CheckKind::kUninstallEntry, "Uninstall entry", {UninstallEntryProblem()}),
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
