// Internal: the objects behind SC_HANDLEs (a manager or a service), the
// access rights they were granted, and the checks that every call makes on
// the handle it is given.
#pragma once

#include <memory>
#include <string>

#include "handles.h"
#include "wincompat/services.h"

namespace wincompat {

struct ScManagerObject : KernelObject {
    DWORD access = 0;
};

struct ServiceObject : KernelObject {
    long long serviceId = 0;  // svc_services row
    long long handleRow = 0;  // svc_handles row, 0 when not tracked
    DWORD access = 0;
};

SC_HANDLE InsertScHandle(std::shared_ptr<KernelObject> object);

// The manager behind `handle`: ERROR_INVALID_HANDLE when it is not an open
// manager handle, ERROR_ACCESS_DENIED when it lacks `needed`.
DWORD LookupManager(SC_HANDLE handle, DWORD needed, std::shared_ptr<ScManagerObject>* manager);
// The same for a service handle.
DWORD LookupService(SC_HANDLE handle, DWORD needed, std::shared_ptr<ServiceObject>* service);

bool CallerIsAdministrator();

// The rights granted for `desired` (generic rights mapped). Someone other
// than the administrator gets only what Windows grants every user:
// connecting and enumerating on the manager, querying on a service; asking
// for more gives ERROR_ACCESS_DENIED.
DWORD GrantManagerAccess(DWORD desired, DWORD* granted);
DWORD GrantServiceAccess(DWORD desired, DWORD* granted);

}  // namespace wincompat
