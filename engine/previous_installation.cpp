// Recording and putting back a re-install's previous installation (see
// previous_installation.h).
#include "engine/previous_installation.h"

#include <wx/string.h>

#include "common/components.h"
#include "common/log.h"
#include "common/shared_texts.h"
#include "engine/kept_program.h"
#include "platform/authenticity.h"
#include "platform/service_control.h"
#include "platform/service_handle.h"

namespace {

// A deleted record lasts until its service has stopped and nobody holds
// it: a new one is asked for a few times before the restoring step gives up.
constexpr int kCreateTries = 30;
constexpr DWORD kCreatePauseMs = 100;
constexpr char kRestoringLabel[] = "Restoring previous installation";

std::string ErrorText(const char* what, DWORD error) {
    return wxString::Format("%s: error %lu", what, static_cast<unsigned long>(error)).utf8_string();
}

// The record back as planned, through `service` when it is there; a record
// found marked for deletion counts as gone. Empty or what failed.
std::string PutRecordBack(SC_HANDLE manager, ServiceHandle service, const RestorePlan& plan) {
    if (!plan.createRecord) {
        if (ChangeServiceToRecord(service.get(), plan.record)) return "";
        if (GetLastError() != ERROR_SERVICE_MARKED_FOR_DELETE) {
            return ErrorText("the service record could not be changed back", GetLastError());
        }
    }
    service.reset();
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < kCreateTries; ++attempt) {
        if (attempt > 0) Sleep(kCreatePauseMs);
        if (ServiceHandle created{CreateServiceFromRecord(manager, plan.record)}) return "";
        error = GetLastError();
        if (error != ERROR_SERVICE_MARKED_FOR_DELETE) break;
    }
    return ErrorText("the service could not be created again", error);
}

std::string StartAgain() {
    const std::string program = components::ServiceImagePathA();
    if (VerifyFileSignature(program.c_str()) != kFileAuthentic) {
        return texts::kServiceANotAuthentic;
    }
    ServiceHandle manager(OpenServiceManager());
    ServiceHandle service(manager ? OpenManagedService(manager.get(), components::kServiceA)
                                  : nullptr);
    if (!service) return ErrorText("the service could not be opened", GetLastError());
    return StartServiceAndWait(service.get()) ? "" : "TessSvcA did not start again";
}

// Empty when everything went back, else what did not. A step that fails
// does not keep the next from being tried: a program that cannot be put
// back leaves the new one, which is started all the same once it passes
// the authenticity check.
std::string Restore(const PreviousInstallation& previous) {
    std::string failed;
    auto note = [&failed](std::string what) {
        if (failed.empty()) failed = std::move(what);
    };
    ServiceHandle manager(OpenServiceManager());
    if (!manager) note(ErrorText(texts::kServiceManagerUnopened, GetLastError()));
    ServiceHandle service(manager ? OpenManagedService(manager.get(), components::kServiceA)
                                  : nullptr);
    if (manager && !service && GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) {
        note(ErrorText("the service could not be opened", GetLastError()));
    }
    const RestorePlan plan = PlanRestore(previous, static_cast<bool>(service));
    // A new service is stopped before its program goes.
    if (service) StopServiceAndWait(service.get());
    if (plan.putBackProgram) {
        if (const DWORD error = PutKeptProgramBack(); error != ERROR_SUCCESS) {
            note(ErrorText("TessSvcA.exe could not be put back", error));
        }
    }
    if (!manager) return failed;
    note(PutRecordBack(manager.get(), std::move(service), plan));
    if (plan.start) note(StartAgain());
    return failed;
}

}  // namespace

DWORD RecordPreviousInstallation(SC_HANDLE service, PreviousInstallation* previous) {
    *previous = PreviousInstallation{};
    if (const DWORD error = ReadServiceRecord(service, &previous->record); error) return error;
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return GetLastError();
    previous->running =
        status.dwCurrentState == SERVICE_RUNNING || status.dwCurrentState == SERVICE_START_PENDING;
    previous->found = true;
    return ERROR_SUCCESS;
}

RestorePlan PlanRestore(const PreviousInstallation& previous, bool recordThere) {
    RestorePlan plan;
    plan.putBackProgram = previous.programKept;
    plan.createRecord = !recordThere;
    plan.record = previous.record;
    if (!NamesSystemImageA(plan.record.image)) plan.record.image = InstalledServiceRecord().image;
    plan.start = previous.running;
    return plan;
}

bool RestorePreviousInstallation(wxTextCtrl* text, const PreviousInstallation& previous) {
    const std::string failed = Restore(previous);
    const bool restored = failed.empty();
    LogStageAfterFailure(
        text, kRestoringLabel, restored ? StageKind::kOk : StageKind::kError,
        restored ? wxString(texts::kOkWord) : "ERROR (" + wxString::FromUTF8(failed) + ")\n");
    return restored;
}
