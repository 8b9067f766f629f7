// The firewall store as the machine's owner sees it, beyond the COM objects:
// whether the firewall is there at all, and the whole list at once; and, for
// tests, calls of the COM objects made to fail. This header is wincompat's
// own, the wincompat tool's and the tests', not the product's.
#pragma once

#include <string>
#include <vector>

#include "wincompat/firewall.h"

namespace wincompat {

struct FirewallProgram {
    std::string imagePath;  // UTF-8
    std::string name;       // UTF-8
    bool enabled = true;
};

struct FirewallState {
    bool available = true;                  // false: the firewall's classes cannot be created
    bool enabled = true;                    // the firewall is on
    std::vector<FirewallProgram> programs;  // in the order they were first listed
};

// Reads the store in one transaction. Returns a Windows error code.
DWORD ReadFirewall(FirewallState* state);

// Change the store; the administrator only (ERROR_ACCESS_DENIED otherwise).
DWORD SetFirewallAvailable(bool available);
DWORD SetFirewallEnabled(bool enabled);

// The COM members that a test can make fail. Process-local.
enum class FirewallCall {
    CreateManager,                // CoCreateInstance(CLSID_NetFwMgr)
    CreateAuthorizedApplication,  // CoCreateInstance(CLSID_NetFwAuthorizedApplication)
    GetLocalPolicy,
    GetCurrentProfile,
    GetFirewallEnabled,
    GetAuthorizedApplications,
    Item,
    Add,
    GetEnabled,
    PutProcessImageFileName,
    PutName,
    Remove,
};

// From now on `call` fails with `result` before doing anything; S_OK heals it.
void SetFirewallFault(FirewallCall call, HRESULT result);
void ClearFirewallFaults();

}  // namespace wincompat
