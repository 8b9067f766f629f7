// Listing the services page by page, as a Windows tool does with a resume
// handle and a buffer that grows to what the call says it needs.
#include "service_list.h"

namespace wincompat_tool {

DWORD ListServices(SC_HANDLE manager, std::vector<ListedService>* services, DWORD type,
                   DWORD state) {
    services->clear();
    std::vector<unsigned char> buffer(4096);
    DWORD resume = 0;
    for (;;) {
        DWORD needed = 0, returned = 0;
        BOOL done = EnumServicesStatusA(
            manager, type, state, reinterpret_cast<LPENUM_SERVICE_STATUSA>(buffer.data()),
            static_cast<DWORD>(buffer.size()), &needed, &returned, &resume);
        if (!done && GetLastError() != ERROR_MORE_DATA) return GetLastError();
        auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data());
        for (DWORD i = 0; i < returned; ++i) {
            services->push_back(
                {entries[i].lpServiceName, entries[i].lpDisplayName, entries[i].ServiceStatus});
        }
        if (done) return ERROR_SUCCESS;
        if (returned == 0) {
            if (needed <= buffer.size()) return ERROR_MORE_DATA;  // no progress possible
            buffer.resize(needed);
        }
    }
}

}  // namespace wincompat_tool
