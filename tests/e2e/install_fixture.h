// The fixture of the install and uninstall tests: the real build/bin/tgsvc
// run as a game installer runs it, in a scratch machine that the service
// program fixture stops and clears afterwards (TessSvcA and TessSvcB
// included), with helpers to read what the run left on the machine.
#pragma once

#include <string>
#include <vector>

#include "child_process.h"
#include "service_programs_fixture.h"

namespace tgtest {

class InstallTest : public ServiceProgramsTest {
  protected:
    // tgsvc with `args` in this machine; its own HOME; no window.
    ChildOptions Tgsvc(const std::vector<std::string>& args) const;
    ChildResult RunTgsvc(const std::vector<std::string>& args);
    // The direct install of a game installer, without the tests.
    ChildResult Install(const std::vector<std::string>& extra = {});

    std::string ProgramLog() const;
    // The progress text of the last run: the log after the start-up banner.
    std::string ProgressText() const;

    // A REG_EXPAND_SZ value (its type checked), empty when missing.
    std::string ExpandString(const char* key, const char* valueName);
    bool KeyExists(const char* key);
    // Whether the firewall lists `path` as an enabled authorized program.
    bool FirewallAuthorizes(const std::string& path);

    std::string ServicePathA() const { return SystemFile("TessSvcA.exe"); }
};

// Takes `path` off the machine's firewall list (a test's damage).
void RemoveFirewallAuthorization(const std::string& path);

// "label" padded to the 35 characters of a progress line.
std::string Label(const std::string& label);

// Whether the process runs (a zombie does not).
bool Alive(pid_t pid);

// The progress texts of a first installation and of an uninstall on this
// machine (tests/transcripts, which the Windows tests read too).
std::string FirstInstallText(const std::string& systemDirectory);
std::string UninstallText();

}  // namespace tgtest
