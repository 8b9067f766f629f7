// SC_HANDLE objects and their access rights.
#include "services_handles.h"

#include <unistd.h>

#include "wincompat/errors.h"
#include "wincompat/registry.h"

namespace wincompat {
namespace {

constexpr DWORD kMaximumAllowed = 0x02000000;

constexpr DWORD kManagerUserRights =
    READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS;
constexpr DWORD kServiceUserRights = READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS |
                                     SERVICE_ENUMERATE_DEPENDENTS | SERVICE_INTERROGATE |
                                     SERVICE_USER_DEFINED_CONTROL;

struct GenericMapping {
    DWORD read, write, execute, all;
};

constexpr GenericMapping kManagerMapping = {
    READ_CONTROL | SC_MANAGER_ENUMERATE_SERVICE | SC_MANAGER_QUERY_LOCK_STATUS,
    READ_CONTROL | SC_MANAGER_CREATE_SERVICE | SC_MANAGER_MODIFY_BOOT_CONFIG,
    READ_CONTROL | SC_MANAGER_CONNECT | SC_MANAGER_LOCK, SC_MANAGER_ALL_ACCESS};

constexpr GenericMapping kServiceMapping = {
    READ_CONTROL | SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS | SERVICE_INTERROGATE |
        SERVICE_ENUMERATE_DEPENDENTS,
    READ_CONTROL | SERVICE_CHANGE_CONFIG,
    READ_CONTROL | SERVICE_START | SERVICE_STOP | SERVICE_PAUSE_CONTINUE |
        SERVICE_USER_DEFINED_CONTROL,
    SERVICE_ALL_ACCESS};

DWORD Grant(DWORD desired, const GenericMapping& mapping, DWORD userRights, DWORD* granted) {
    const bool admin = CallerIsAdministrator();
    DWORD rights = desired & mapping.all;
    if (desired & GENERIC_READ) rights |= mapping.read;
    if (desired & GENERIC_WRITE) rights |= mapping.write;
    if (desired & GENERIC_EXECUTE) rights |= mapping.execute;
    if (desired & GENERIC_ALL) rights |= mapping.all;
    if (desired & kMaximumAllowed) rights |= admin ? mapping.all : userRights;
    if (!admin && (rights & ~userRights)) return ERROR_ACCESS_DENIED;
    *granted = rights;
    return ERROR_SUCCESS;
}

template <class T>
DWORD Lookup(SC_HANDLE handle, DWORD needed, std::shared_ptr<T>* object) {
    std::shared_ptr<T> found = LookupHandle<T>(reinterpret_cast<HANDLE>(handle));
    if (!found) return ERROR_INVALID_HANDLE;
    if ((found->access & needed) != needed) return ERROR_ACCESS_DENIED;
    *object = std::move(found);
    return ERROR_SUCCESS;
}

}  // namespace

SC_HANDLE InsertScHandle(std::shared_ptr<KernelObject> object) {
    return reinterpret_cast<SC_HANDLE>(InsertHandle(std::move(object)));
}

DWORD LookupManager(SC_HANDLE handle, DWORD needed, std::shared_ptr<ScManagerObject>* manager) {
    return Lookup(handle, needed, manager);
}

DWORD LookupService(SC_HANDLE handle, DWORD needed, std::shared_ptr<ServiceObject>* service) {
    return Lookup(handle, needed, service);
}

bool CallerIsAdministrator() {
    return geteuid() == 0;
}

DWORD GrantManagerAccess(DWORD desired, DWORD* granted) {
    return Grant(desired, kManagerMapping, kManagerUserRights, granted);
}

DWORD GrantServiceAccess(DWORD desired, DWORD* granted) {
    return Grant(desired, kServiceMapping, kServiceUserRights, granted);
}

}  // namespace wincompat
