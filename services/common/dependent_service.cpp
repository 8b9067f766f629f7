// Replacing and starting a dependent service (see dependent_service.h).
#include "services/common/dependent_service.h"

#include "platform/service_handle.h"
#include "platform/service_stop.h"
#include "platform/system_facts.h"
#include "services/common/file_replace.h"

namespace services {
namespace {

// How long a running dependant gets to stop before its image is replaced:
// 200 looks, 50 ms apart.
constexpr int kStopLooks = 200;
constexpr DWORD kStopPollMs = 50;

// `wasActive`: whether there was anything to stop.
DWORD StopAndWait(SC_HANDLE service, bool* wasActive) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return GetLastError();
    *wasActive = status.dwCurrentState != SERVICE_STOPPED;
    if (!*wasActive) return ERROR_SUCCESS;
    // A refused control (one still starting) is waited out all the same.
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    const StopWaitPlan plan{kStopLooks, kStopPollMs, [](unsigned long ms) { Sleep(ms); }, {}};
    const StopWaitResult waited = WaitForStop(service, plan);
    if (waited.stopped) return ERROR_SUCCESS;
    return waited.anyAnswer ? ERROR_SERVICE_REQUEST_TIMEOUT : waited.lastError;
}

// The last error of a failed call; never 0, which would read as success.
DWORD Fail(const char* step, std::string* failedStep) {
    const DWORD error = GetLastError();
    *failedStep = step;
    return error == ERROR_SUCCESS ? ERROR_INVALID_FUNCTION : error;
}

// The image that ran before, kept beside it until the new one has started.
std::string PreviousPath(const std::string& imagePath) {
    return SiblingPath(imagePath, "old");
}

// Renames the prepared image into place; the previous image, when there is
// one (`keptPrevious`), goes aside first.
DWORD SwapIn(const std::string& imagePath, bool* keptPrevious, std::string* failedStep) {
    *keptPrevious =
        MoveFileExA(imagePath.c_str(), PreviousPath(imagePath).c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!*keptPrevious && GetLastError() != ERROR_FILE_NOT_FOUND) {
        return Fail("keep the previous image", failedStep);
    }
    if (!MoveFileExA(IncomingPath(imagePath).c_str(), imagePath.c_str(),
                     MOVEFILE_REPLACE_EXISTING)) {
        return Fail("put the image in place", failedStep);
    }
    return ERROR_SUCCESS;
}

// What the service's record holds as its image: quoted, so that a path
// with blanks names one file. On Windows a kernel driver's path is no
// command line and is read as it stands, quotes and all (a quoted one does
// not load: error 1114 under Wine), so there it goes in bare.
std::string RecordedPath(const DependentService& dependant) {
    if (kDriverPathRecordedBare && dependant.type == SERVICE_KERNEL_DRIVER) {
        return dependant.imagePath;
    }
    return "\"" + dependant.imagePath + "\"";
}

// Points the record at the image (making it when there is none) and starts
// the service.
DWORD ConfigureAndStart(SC_HANDLE manager, const DependentService& dependant,
                        ServiceHandle* service, std::string* failedStep) {
    const std::string commandLine = RecordedPath(dependant);
    if (service->get()) {
        if (!ChangeServiceConfigA(service->get(), dependant.type, SERVICE_DEMAND_START,
                                  SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr)) {
            return Fail("update the service", failedStep);
        }
    } else {
        service->reset(CreateServiceA(manager, dependant.name, dependant.name, SERVICE_ALL_ACCESS,
                                      dependant.type, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                      commandLine.c_str(), nullptr, nullptr, nullptr, nullptr,
                                      nullptr));
        if (!service->get()) return Fail("create the service", failedStep);
    }
    if (!StartServiceA(service->get(), 0, nullptr)) return Fail("start the service", failedStep);
    return ERROR_SUCCESS;
}

// After a failure past the stop: the previous image back in place, and
// running again when it ran before.
void RestorePrevious(const DependentService& dependant, SC_HANDLE service, bool keptPrevious,
                     bool wasActive, std::string* failedStep) {
    DeleteFileA(IncomingPath(dependant.imagePath).c_str());
    if (keptPrevious && !MoveFileExA(PreviousPath(dependant.imagePath).c_str(),
                                     dependant.imagePath.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        *failedStep += "; the previous image could not be put back (error " +
                       std::to_string(GetLastError()) + ")";
        return;
    }
    if (!wasActive) return;
    if (StartServiceA(service, 0, nullptr)) {
        *failedStep += "; the previous image runs again";
    } else {
        *failedStep += "; the previous image did not start again (error " +
                       std::to_string(GetLastError()) + ")";
    }
}

}  // namespace

DWORD ReplaceAndStart(const DependentService& dependant, const std::vector<BYTE>& image,
                      std::string* failedStep) {
    ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager.get()) return Fail("open the service manager", failedStep);

    // The new image is ready before anything stops: a copy that fails
    // leaves the running service alone.
    const std::string incoming = IncomingPath(dependant.imagePath);
    DWORD error = WriteNewFile(incoming, image.data(), image.size());
    if (error != ERROR_SUCCESS) {
        *failedStep = "copy the image to " + incoming;
        return error;
    }

    ServiceHandle service(OpenServiceA(manager.get(), dependant.name, SERVICE_ALL_ACCESS));
    bool wasActive = false;
    if (!service.get() && GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) {
        error = Fail("open the service", failedStep);
    } else if (service.get()) {
        error = StopAndWait(service.get(), &wasActive);
        if (error != ERROR_SUCCESS) *failedStep = "stop the service";
    }
    if (error != ERROR_SUCCESS) {
        DeleteFileA(incoming.c_str());
        return error;
    }

    bool keptPrevious = false;
    error = SwapIn(dependant.imagePath, &keptPrevious, failedStep);
    if (error == ERROR_SUCCESS) {
        error = ConfigureAndStart(manager.get(), dependant, &service, failedStep);
    }
    if (error != ERROR_SUCCESS) {
        RestorePrevious(dependant, service.get(), keptPrevious, wasActive, failedStep);
        return error;
    }
    if (keptPrevious) DeleteFileA(PreviousPath(dependant.imagePath).c_str());
    return ERROR_SUCCESS;
}

}  // namespace services
