// The fixture of the service program tests: a scratch machine with the
// service manager (the wincompat services fixture), the build's TessSvcA and
// TessSvcB installed into its system directory as a setup would install
// them, a user's application-data directory for the files handed to the
// services, and a teardown that stops everything that ran (wincompat
// shutdown, then a kill by pid of any service process left, TessSvcB's
// included, which the test did not start itself). Sanitizer reports of the
// service processes are collected in the machine root and fail the test.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "image_variants.h"
#include "services_fixture.h"

namespace tgtest {

class ServiceProgramsTest : public ServicesTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Copies the build's NAME.exe into the system directory, creates the
    // service NAME on it (TessSvcA starting automatically, TessSvcB on
    // demand), starts it and waits for its port. Returns the port, 0 when
    // it did not come.
    USHORT Install(const char* name);
    // Waits for a "Port" other than 0 under `key`; 0 when none comes.
    USHORT WaitForPort(const char* key);

    std::optional<DWORD> Value(const char* key, const char* valueName);
    std::vector<std::string> ValueNames(const char* key);

    // The service's log (name: TessSvcA or TessSvcB), and a wait until it
    // holds `needle` at least `count` times.
    std::string Log(const char* name);
    bool WaitForLog(const char* name, const std::string& needle, size_t count = 1);

    // The state of a service, 0 when it does not exist.
    DWORD State(const char* name);
    DWORD ProcessId(const char* name);

    std::string SystemFile(const std::string& name) const;
    std::string UserFile(const std::string& name) const;
    // The build's signed file `buildFile` (in build/bin) as `variant`, written
    // to the user's directory as `name`; returns its path.
    std::string WriteUserImage(const std::string& buildFile, ImageVariant variant,
                               const std::string& name);

  private:
    void RememberServiceProcess(const char* name);
    void ExpectNoSanitizerReports();

    std::string userDirectory_;
    std::vector<wincompat::ProcessIdentity> serviceProcesses_;
    std::optional<std::string> previousAsanOptions_, previousUbsanOptions_;
};

// How many times `needle` occurs in `haystack`.
size_t CountOf(const std::string& haystack, const std::string& needle);

}  // namespace tgtest
