// What an installed copy needs to be healthy, looked at without changing
// anything: the TessSvcA service, the two service programs, the registered
// version, the firewall authorizations and the uninstall entry. --verify
// prints these; --repair mends what they find.
#pragma once

#include <string>
#include <vector>

enum class CheckKind {
    kServiceA,        // TessSvcA exists, runs the system directory's TessSvcA.exe,
                      // starts automatically, runs
    kProgramA,        // TessSvcA.exe in the system directory, signed, and no
                      // backup of an interrupted re-install beside it
    kProgramB,        // TessSvcB.exe in the system directory, signed
    kVersion,         // the registered Version is the one this program carries or later
    kFirewallA,       // TessSvcA.exe authorized and enabled in the firewall
    kFirewallB,       // TessSvcB.exe authorized and enabled in the firewall
    kUninstallEntry,  // the Uninstall key exists and its program is there, signed
};

struct CheckResult {
    CheckKind kind;
    std::string label;  // "TessSvcA service"
    bool ok = false;
    std::string problem;      // why not, when not ok
    bool repairable = false;  // a problem that --repair mends (not an older version, not a
                              // service that cannot be looked at, not a missing service
                              // without a program to make it from)
};

// Every check, in the order above.
std::vector<CheckResult> CheckInstallation();

// Whether every check held.
bool AllHold(const std::vector<CheckResult>& results);

// "<label>: OK" or "<label>: PROBLEM: <why>", one line (without its line end).
std::string CheckLine(const CheckResult& result);
