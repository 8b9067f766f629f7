// The machine's services as EnumServicesStatusA lists them, for the tool's
// commands that go through all of them.
#pragma once

#include <string>
#include <vector>

#include "wincompat/windows.h"

namespace wincompat_tool {

struct ListedService {
    std::string name;
    std::string displayName;
    SERVICE_STATUS status;
};

// The services of `type` in `state` (by default every one, drivers and
// programs, in any state) in name order. Returns a Windows error code.
DWORD ListServices(SC_HANDLE manager, std::vector<ListedService>* services,
                   DWORD type = SERVICE_TYPE_ALL, DWORD state = SERVICE_STATE_ALL);

}  // namespace wincompat_tool
