// Firewall authorization: the firewall profile in force, whether the
// firewall is on, whether a program is authorized and enabled, and
// authorizing a program, through the firewall's COM objects. Each returns the
// result code of the call that decided its outcome and shows its own box
// ("<call> failed: 0x%08lx\n", caption "Message") for most failures; none
// writes to the log. A null profile or out pointer gives E_POINTER without
// a box. COM must already be usable on the calling thread.
#pragma once

#include <string>

#include "platform/win32.h"

// Boxes are shown unless error boxes are off (SetErrorBoxesShown, from
// no-display); the result codes are the same either way.

// Sets `*profile` to null, then to the current profile with one reference
// that the caller releases. A manager that cannot be created or a profile
// that cannot be read fails without a box; a policy that cannot be read
// shows "get_LocalPolicy failed".
HRESULT WindowsFirewallGetProfile(INetFwProfile** profile);

// `*on` is 1 when the firewall is enabled in `profile`, else 0.
HRESULT WindowsFirewallIsEnabled(INetFwProfile* profile, int* on);

// `*enabled` is 1 when the program with this full image path is on the
// profile's list and enabled there, else 0. A program not on the list is a
// success (0) with no box.
HRESULT WindowsFirewallAppIsEnabled(INetFwProfile* profile, const WCHAR* processImageFileName,
                                    int* enabled);

// Puts the program on the list under `name` (not empty), enabled; a program
// already listed and enabled is left alone. A listed but disabled one is
// added again, which enables it.
HRESULT WindowsFirewallAuthorizeApp(INetFwProfile* profile, const WCHAR* processImageFileName,
                                    const WCHAR* name);

// Takes the program off the profile's list; one that is not listed is a
// success. Shows no box: the uninstall that calls it has no line for it.
HRESULT WindowsFirewallRemoveApp(INetFwProfile* profile, const WCHAR* processImageFileName);

// The same calls for a program whose path (and name) are text in the system
// code page, as the sequences hold them: converted to the interfaces' wide
// text here, a text that does not fit reaching the call as an empty one.
HRESULT FirewallAppIsEnabled(INetFwProfile* profile, const std::string& path, int* enabled);
HRESULT FirewallAuthorizeApp(INetFwProfile* profile, const std::string& path,
                             const std::string& name);
HRESULT FirewallRemoveApp(INetFwProfile* profile, const std::string& path);
