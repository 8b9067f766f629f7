// The service manager of Windows (under Wine here) with the kernel driver,
// call by call as the install, the driver check and the uninstall make them:
// each call with its expected result and last error, a sentinel set before
// it. The same calls that wincompat answers on Linux, so the two can be held
// side by side.
//
// TG_DRIVER names the built TessSvcK.sys (a Windows path; Wine maps the
// build machine's root to Z:). Each test copies it into the drivers
// directory and works on a service of its own name, deleted before and after.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

constexpr DWORD kSentinel = 0xdeadbeef;

struct ServiceHandle {
    SC_HANDLE handle = nullptr;
    explicit ServiceHandle(SC_HANDLE h) : handle(h) {}
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    ~ServiceHandle() {
        if (handle) CloseServiceHandle(handle);
    }
    explicit operator bool() const { return handle != nullptr; }
};

std::string DriversDirectory() {
    char system[MAX_PATH] = "";
    GetSystemDirectoryA(system, MAX_PATH);
    return std::string(system) + "\\drivers";
}

DWORD StateOf(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

class DriverServiceCalls : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* driver = std::getenv("TG_DRIVER");
        ASSERT_NE(driver, nullptr) << "TG_DRIVER names the built TessSvcK.sys";
        image_ = DriversDirectory() + "\\" + name_ + ".sys";
        ASSERT_TRUE(CopyFileA(driver, image_.c_str(), FALSE)) << GetLastError();
        ASSERT_TRUE(manager_) << GetLastError();
        DeleteIfThere();
    }
    void TearDown() override { DeleteIfThere(); }

    void DeleteIfThere() {
        ServiceHandle old(OpenServiceA(manager_.handle, name_.c_str(), SERVICE_ALL_ACCESS));
        if (!old) return;
        SERVICE_STATUS status{};
        ControlService(old.handle, SERVICE_CONTROL_STOP, &status);
        DeleteService(old.handle);
    }

    SC_HANDLE Create(const std::string& image) {
        return CreateServiceA(manager_.handle, name_.c_str(), name_.c_str(), SERVICE_ALL_ACCESS,
                              SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                              image.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    }

    ServiceHandle manager_{OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS)};
    std::string name_ =
        "TgTest" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::string image_;
};

TEST_F(DriverServiceCalls, CreateStartStopDelete) {
    SetLastError(kSentinel);
    ServiceHandle service(Create(image_));
    ASSERT_TRUE(service) << GetLastError();
    EXPECT_EQ(StateOf(service.handle), static_cast<DWORD>(SERVICE_STOPPED));

    SetLastError(kSentinel);
    ServiceHandle again(Create(image_));
    EXPECT_FALSE(again);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_EXISTS));

    ASSERT_TRUE(StartServiceA(service.handle, 0, nullptr)) << GetLastError();
    EXPECT_EQ(StateOf(service.handle), static_cast<DWORD>(SERVICE_RUNNING));
    SetLastError(kSentinel);
    EXPECT_FALSE(StartServiceA(service.handle, 0, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));

    SERVICE_STATUS status{};
    ASSERT_TRUE(ControlService(service.handle, SERVICE_CONTROL_STOP, &status)) << GetLastError();
    EXPECT_EQ(StateOf(service.handle), static_cast<DWORD>(SERVICE_STOPPED));
    SetLastError(kSentinel);
    EXPECT_FALSE(ControlService(service.handle, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));

    ASSERT_TRUE(DeleteService(service.handle)) << GetLastError();
}

TEST_F(DriverServiceCalls, NoSuchService) {
    SetLastError(kSentinel);
    ServiceHandle missing(OpenServiceA(manager_.handle, "TgTestNoSuchDriver", SERVICE_ALL_ACCESS));
    EXPECT_FALSE(missing);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_DOES_NOT_EXIST));
}

// Wine answers for itself through ntdll; Windows has no such export.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// A start loads the image: one that is missing, or no driver, does not start
// and the service stays stopped. Windows says why (file not found, bad image
// format; wincompat answers the same); Wine answers ERROR_DLL_INIT_FAILED for
// both, a known difference that this test names, so that it fails once Wine
// answers as Windows does.
TEST_F(DriverServiceCalls, ImagesThatDoNotStart) {
    const std::string notADriver = DriversDirectory() + "\\TgTestNotADriver.sys";
    HANDLE file = CreateFileA(notADriver.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "no driver", 9, &written, nullptr);
    CloseHandle(file);

    struct Case {
        const char* what;
        std::string image;
        DWORD onWindows;
        DWORD underWine;
    } const cases[] = {
        {"missing image", DriversDirectory() + "\\TgTestMissing.sys", ERROR_FILE_NOT_FOUND,
         ERROR_DLL_INIT_FAILED},
        {"no driver image", notADriver, ERROR_BAD_EXE_FORMAT, ERROR_DLL_INIT_FAILED},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        DeleteIfThere();
        ServiceHandle service(Create(each.image));
        ASSERT_TRUE(service) << GetLastError();
        SetLastError(kSentinel);
        EXPECT_FALSE(StartServiceA(service.handle, 0, nullptr));
        EXPECT_EQ(GetLastError(), UnderWine() ? each.underWine : each.onWindows);
        EXPECT_EQ(StateOf(service.handle), static_cast<DWORD>(SERVICE_STOPPED));
        DeleteService(service.handle);
    }
    DeleteFileA(notADriver.c_str());
}

}  // namespace
