// The service program tests' fixture (see service_programs_fixture.h).
#include "service_programs_fixture.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "common/components.h"

namespace tgtest {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// SetUp puts this name into log_path and ExpectNoSanitizerReports looks for it, so both must use
// the same one. The sanitizer runtime adds "." and the pid to it.
constexpr char kSanitizerLogName[] = "sanitizer";

// Keeps an unset variable (nullopt) apart from an empty one, and copies the text, since a later
// setenv may overwrite what getenv pointed to.
std::optional<std::string> Environment(const char* name) {
    const char* value = getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

// Options are joined with a colon: "a=1" and "b=2" give "a=1:b=2". An unset or empty previous
// value gives the option alone, without a leading colon.
void AppendOption(const char* name, const std::optional<std::string>& previous,
                  const std::string& option) {
    const std::string options = previous && !previous->empty() ? *previous + ":" + option : option;
    setenv(name, options.c_str(), 1);
}

}  // namespace

void ServiceProgramsTest::SetUp() {
    ServicesTest::SetUp();
    userDirectory_ = machine_.root() + "/Users/player/AppData/Roaming";
    fs::create_directories(userDirectory_);
    // The services inherit the environment through the manager; a sanitizer
    // build's reports of theirs land in the machine root.
    previousAsanOptions_ = Environment("ASAN_OPTIONS");
    previousUbsanOptions_ = Environment("UBSAN_OPTIONS");
    const std::string logPath = "log_path=" + machine_.root() + "/" + kSanitizerLogName;
    AppendOption("ASAN_OPTIONS", previousAsanOptions_, logPath);
    AppendOption("UBSAN_OPTIONS", previousUbsanOptions_, logPath);
}

// The pids are asked of the manager before the base class tears down, because afterwards they
// could not be matched to services. Reports are looked for last, as a sanitizer may write one only
// when its process exits.
void ServiceProgramsTest::TearDown() {
    RememberServiceProcess(components::kServiceA);
    RememberServiceProcess(components::kServiceB);
    ServicesTest::TearDown();
    for (const wincompat::ProcessIdentity& process : serviceProcesses_) {
        if (wincompat::ProcessIsAlive(process)) {
            ADD_FAILURE() << "service process " << process.pid << " outlived the shutdown";
            kill(process.pid, SIGKILL);
        }
    }
    Restore("ASAN_OPTIONS", previousAsanOptions_);
    Restore("UBSAN_OPTIONS", previousUbsanOptions_);
    ExpectNoSanitizerReports();
}

// A service without a process gives pid 0 and is left out; kill with pid 0 would signal the test's
// own process group. The start time is kept because the system can hand out a pid again.
void ServiceProgramsTest::RememberServiceProcess(const char* name) {
    wincompat::ProcessIdentity process{static_cast<pid_t>(ProcessId(name)), 0};
    if (process.pid > 0 && wincompat::ReadProcessStartTime(process.pid, &process.startTime)) {
        serviceProcesses_.push_back(process);
    }
}

void ServiceProgramsTest::ExpectNoSanitizerReports() {
    for (const auto& entry : fs::directory_iterator(machine_.root())) {
        const std::string name = entry.path().filename().string();
        // True for names that begin with the prefix, such as "sanitizer.1234".
        if (name.rfind(kSanitizerLogName, 0) == 0) {
            ADD_FAILURE() << "a service process reported:\n" << ReadFile(entry.path().string());
        }
    }
}

// Returns the port, or 0 after a recorded failure, so callers check for 0 before they go on. Any
// name other than service A's is treated as service B.
USHORT ServiceProgramsTest::Install(const char* name) {
    const std::string image = SystemFile(std::string(name) + ".exe");
    fs::copy_file(BinPath(std::string(name) + ".exe"), image, fs::copy_options::overwrite_existing);
    const bool isA = std::string(name) == components::kServiceA;
    SC_HANDLE service = Create(name, image, SERVICE_WIN32_OWN_PROCESS,
                               isA ? SERVICE_AUTO_START : SERVICE_DEMAND_START);
    if (!service) {
        ADD_FAILURE() << "CreateServiceA " << name << ": " << GetLastError();
        return 0;
    }
    if (!Start(service)) {
        ADD_FAILURE() << "StartServiceA " << name << ": " << GetLastError();
        return 0;
    }
    // The port is written while the service still starts; a control sent
    // before it runs would be refused (1061), as on Windows.
    const USHORT port = WaitForPort(isA ? components::kServiceKeyA : components::kServiceKeyB);
    // A service that never runs fails the test, but its port is still returned. For port 0,
    // WaitForPort has already recorded the failure.
    if (port != 0 && !WaitForState(service, SERVICE_RUNNING)) {
        ADD_FAILURE() << name << " wrote its port but never ran";
    }
    return port;
}

// A missing key or value counts as 0, the same as a stopped service's port, so the wait also works
// across a restart. The lambda leaves its last reading in the local, which is 0 after a timeout.
USHORT ServiceProgramsTest::WaitForPort(const char* key) {
    DWORD port = 0;
    WaitFor(
        [&] {
            port = Value(key, components::kPortValue).value_or(0);
            return port != 0;
        },
        10s);
    EXPECT_NE(port, 0u) << "no port under " << key;
    return static_cast<USHORT>(port);
}

// Gives nullopt for a missing key or value, which callers can tell from a stored 0. Data longer
// than four bytes also gives nullopt, as the query then fails.
std::optional<DWORD> ServiceProgramsTest::Value(const char* key, const char* valueName) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD value = 0, size = sizeof value, type = 0;
    LSTATUS status =
        RegQueryValueExA(opened, valueName, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) return std::nullopt;
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << valueName;
    return value;
}

// Names come in the registry's enumeration order, which the test of service A's start compares; a
// missing key gives an empty list.
std::vector<std::string> ServiceProgramsTest::ValueNames(const char* key) {
    std::vector<std::string> names;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD index = 0;; ++index) {
        char name[256];
        // Set anew on each turn: the call takes the buffer's size here and returns the name's
        // length without its terminating null.
        DWORD length = sizeof name;
        if (RegEnumValueA(opened, index, name, &length, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, length);
    }
    RegCloseKey(opened);
    return names;
}

std::string ServiceProgramsTest::Log(const char* name) {
    const bool isA = std::string(name) == components::kServiceA;
    return ReadFile(isA ? components::ServiceLogPathA() : components::ServiceLogPathB());
}

// Counts over the whole log, which is appended to across starts: to wait for the second start's
// line, pass 2.
bool ServiceProgramsTest::WaitForLog(const char* name, const std::string& needle, size_t count) {
    return WaitFor([&] { return CountOf(Log(name), needle) >= count; }, 10s);
}

// Gives 0 when the service can't be opened or queried; no real state has that value, as
// SERVICE_STOPPED is 1.
DWORD ServiceProgramsTest::State(const char* name) {
    SC_HANDLE service = OpenServiceA(manager_, name, SERVICE_QUERY_STATUS);
    if (!service) return 0;
    SERVICE_STATUS status{};
    QueryServiceStatus(service, &status);
    CloseServiceHandle(service);
    return status.dwCurrentState;
}

DWORD ServiceProgramsTest::ProcessId(const char* name) {
    SC_HANDLE service = OpenServiceA(manager_, name, SERVICE_QUERY_STATUS);
    if (!service) return 0;
    SERVICE_STATUS_PROCESS status = Status(service);
    CloseServiceHandle(service);
    return status.dwProcessId;
}

std::string ServiceProgramsTest::SystemFile(const std::string& name) const {
    return machine_.systemDirectory() + "/" + name;
}

std::string ServiceProgramsTest::UserFile(const std::string& name) const {
    return userDirectory_ + "/" + name;
}

// The path is returned even when writing failed; the failure is only recorded, since ASSERT macros
// need a void function.
std::string ServiceProgramsTest::WriteUserImage(const std::string& buildFile, ImageVariant variant,
                                                const std::string& name) {
    const std::string path = UserFile(name);
    EXPECT_TRUE(WriteImageVariant(BinPath(buildFile), variant, path));
    return path;
}

// Matches don't overlap: "aa" is found twice in "aaaa", not three times. The needle must not be
// empty, or the search would never move on.
size_t CountOf(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

}  // namespace tgtest
