// Replacing and starting a dependent service (see dependent_service.h).
#include "services/common/dependent_service.h"

#include "services/common/file_replace.h"

namespace services {
namespace {

// How long a running dependant gets to stop before its image is replaced.
constexpr DWORD kStopWaitMs = 10000;
constexpr DWORD kStopPollMs = 50;

class ServiceHandle {
  public:
    explicit ServiceHandle(SC_HANDLE handle = nullptr) : handle_(handle) {}
    ~ServiceHandle() { CloseServiceHandle(handle_); }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    void Reset(SC_HANDLE handle) {
        CloseServiceHandle(handle_);
        handle_ = handle;
    }
    SC_HANDLE get() const { return handle_; }

  private:
    SC_HANDLE handle_;
};

DWORD StopAndWait(SC_HANDLE service) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return GetLastError();
    if (status.dwCurrentState == SERVICE_STOPPED) return ERROR_SUCCESS;
    // A refused control (one still starting) is waited out all the same.
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    for (DWORD waited = 0;; waited += kStopPollMs) {
        if (!QueryServiceStatus(service, &status)) return GetLastError();
        if (status.dwCurrentState == SERVICE_STOPPED) return ERROR_SUCCESS;
        if (waited >= kStopWaitMs) return ERROR_SERVICE_REQUEST_TIMEOUT;
        Sleep(kStopPollMs);
    }
}

// The last error of a failed call; never 0, which would read as success.
DWORD Fail(const char* step, std::string* failedStep) {
    const DWORD error = GetLastError();
    *failedStep = step;
    return error == ERROR_SUCCESS ? ERROR_INVALID_FUNCTION : error;
}

}  // namespace

DWORD ReplaceAndStart(const DependentService& dependant, const std::vector<BYTE>& image,
                      std::string* failedStep) {
    ServiceHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager.get()) return Fail("open the service manager", failedStep);

    ServiceHandle service(OpenServiceA(manager.get(), dependant.name, SERVICE_ALL_ACCESS));
    if (!service.get() && GetLastError() != ERROR_SERVICE_DOES_NOT_EXIST) {
        return Fail("open the service", failedStep);
    }
    if (service.get()) {
        DWORD error = StopAndWait(service.get());
        if (error != ERROR_SUCCESS) {
            *failedStep = "stop the service";
            return error;
        }
    }

    DWORD error = ReplaceFileContents(dependant.imagePath, image);
    if (error != ERROR_SUCCESS) {
        *failedStep = "copy the image to " + dependant.imagePath;
        return error;
    }

    // Quoted, so that a path with blanks names one file.
    const std::string commandLine = "\"" + dependant.imagePath + "\"";
    if (service.get()) {
        if (!ChangeServiceConfigA(service.get(), dependant.type, SERVICE_DEMAND_START,
                                  SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr,
                                  nullptr, nullptr, nullptr, nullptr)) {
            return Fail("update the service", failedStep);
        }
    } else {
        service.Reset(CreateServiceA(manager.get(), dependant.name, dependant.name,
                                     SERVICE_ALL_ACCESS, dependant.type, SERVICE_DEMAND_START,
                                     SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr,
                                     nullptr, nullptr, nullptr));
        if (!service.get()) return Fail("create the service", failedStep);
    }
    if (!StartServiceA(service.get(), 0, nullptr)) return Fail("start the service", failedStep);
    return ERROR_SUCCESS;
}

}  // namespace services
