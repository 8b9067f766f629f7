// Asking a service for its state and sending it controls: QueryServiceStatus,
// QueryServiceStatusEx, ControlService.
#include <cstring>

#include "database.h"
#include "last_error.h"
#include "services_channel.h"
#include "services_handles.h"
#include "services_records.h"
#include "services_refresh.h"

using namespace wincompat;

namespace {

// As long as Windows gives a handler to return.
constexpr unsigned kHandlerTimeoutMs = 30000;

// Both ends are inclusive: 128 and 255 are user-defined controls, while 127 and 256 are not.
constexpr DWORD kFirstUserControl = 128;
constexpr DWORD kLastUserControl = 255;

// The access right that a control needs; 0 for one that callers cannot send.
DWORD RightForControl(DWORD control) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
            return SERVICE_STOP;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
        case SERVICE_CONTROL_PARAMCHANGE:
            return SERVICE_PAUSE_CONTINUE;
        case SERVICE_CONTROL_INTERROGATE:
            return SERVICE_INTERROGATE;
        default:
            // Control 200 needs SERVICE_USER_DEFINED_CONTROL; control 100 falls outside the range
            // and gives 0, which ControlService turns into ERROR_INVALID_PARAMETER.
            return control >= kFirstUserControl && control <= kLastUserControl
                       ? SERVICE_USER_DEFINED_CONTROL
                       : 0;
    }
}

// Whether the service, in its reported state, takes the control now.
bool AcceptsNow(const ServiceRecord& record, DWORD control) {
    // Tested before the pending states below, because an interrogate is let through while the
    // service is starting or stopping; it needs only a connected process.
    if (control == SERVICE_CONTROL_INTERROGATE) return record.connected;
    if (!record.connected || record.state == SERVICE_START_PENDING ||
        record.state == SERVICE_STOP_PENDING) {
        return false;
    }
    switch (control) {
        case SERVICE_CONTROL_STOP:
            return record.controlsAccepted & SERVICE_ACCEPT_STOP;
        case SERVICE_CONTROL_PAUSE:
        case SERVICE_CONTROL_CONTINUE:
            return record.controlsAccepted & SERVICE_ACCEPT_PAUSE_CONTINUE;
        case SERVICE_CONTROL_PARAMCHANGE:
            return record.controlsAccepted & SERVICE_ACCEPT_PARAMCHANGE;
        default:
            // Only user-defined controls get here, since RightForControl has already turned away
            // other values. They have no accept bit to test, so being connected and not pending is
            // enough.
            return true;
    }
}

// A driver has no process: a stop takes effect at once.
DWORD ControlDriver(long long id, DWORD control, SERVICE_STATUS* status) {
    if (control != SERVICE_CONTROL_STOP && control != SERVICE_CONTROL_INTERROGATE) {
        return ERROR_INVALID_SERVICE_CONTROL;
    }
    // A write transaction even for an interrogate, because LoadFreshService may have to save a
    // changed record. The record is loaded again rather than taken from ControlService, whose read
    // was in an earlier transaction and may be out of date.
    return RunTransaction(true, [&](sqlite3* db) -> DWORD {
        ServiceRecord record;
        DWORD error = LoadFreshService(db, id, &record);
        if (error) return error;
        *status = StatusOf(record);
        // The status is filled in before this return, so the caller sees the stopped state along
        // with the error.
        if (record.state == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
        if (control == SERVICE_CONTROL_INTERROGATE) return ERROR_SUCCESS;
        RecordStopped(&record, NO_ERROR);
        error = SaveServiceState(db, record);
        *status = StatusOf(record);
        bool removed = false;
        // Being stopped is one of the conditions for dropping a record marked for deletion, so the
        // removal is tried here, in the same transaction as the stop.
        if (!error) error = RemoveIfUnreferenced(db, record, &removed);
        return error;
    });
}

// After a failed delivery, the service's state decides the answer.
DWORD ExplainUndelivered(long long id, DWORD control, DWORD delivery, SERVICE_STATUS* status) {
    // The fresh read matters: a process that died during the control is recorded as STOPPED on the
    // way, and the tests below rely on that state.
    ServiceRecord record;
    DWORD error = ReadFreshService(id, &record);
    if (error) return error;
    *status = StatusOf(record);
    // Still not stopped: a timeout is passed on as it is, and any other delivery error becomes
    // ERROR_SERVICE_CANNOT_ACCEPT_CTRL.
    if (record.state != SERVICE_STOPPED) {
        return delivery == ERROR_SERVICE_REQUEST_TIMEOUT ? ERROR_SERVICE_REQUEST_TIMEOUT
                                                         : ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    }
    // The process ended while it handled a stop: the stop took effect.
    if (delivery == ERROR_BROKEN_PIPE && control == SERVICE_CONTROL_STOP) return ERROR_SUCCESS;
    // For example, a pipe that breaks during a pause ends here, as does a stop whose delivery
    // failed with another error.
    return ERROR_SERVICE_NOT_ACTIVE;
}

// Two kinds of failure are kept apart: a nonzero `delivery` goes to ExplainUndelivered, while
// `result` is returned only after a successful delivery, together with the reply's status.
DWORD ControlProcess(const ServiceRecord& record, DWORD control, SERVICE_STATUS* status) {
    if (!AcceptsNow(record, control)) return ERROR_SERVICE_CANNOT_ACCEPT_CTRL;
    DWORD result = NO_ERROR;
    SERVICE_STATUS reply{};
    // No transaction is open during this wait of up to 30 seconds; holding a write transaction
    // here would keep other processes from updating the database meanwhile.
    DWORD delivery = SendControl(record.id, control, kHandlerTimeoutMs, &result, &reply);
    if (delivery) return ExplainUndelivered(record.id, control, delivery, status);
    *status = reply;
    // The type comes from the stored record, whatever the reply carries in that field.
    status->dwServiceType = record.type;
    return result;
}

}  // namespace

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
    std::shared_ptr<ServiceObject> object;
    DWORD error = LookupService(service, SERVICE_QUERY_STATUS, &object);
    if (error) return FailWith(error);
    // Checked after the handle, so a bad handle is reported even when the pointer is null too.
    if (!status) return FailWith(ERROR_INVALID_ADDRESS);
    ServiceRecord record;
    error = ReadFreshService(object->serviceId, &record);
    if (error) return FailWith(error);
    *status = StatusOf(record);
    return TRUE;
}

BOOL QueryServiceStatusEx(SC_HANDLE service, SC_STATUS_TYPE infoLevel, LPBYTE buffer, DWORD bufSize,
                          LPDWORD bytesNeeded) {
    std::shared_ptr<ServiceObject> object;
    DWORD error = LookupService(service, SERVICE_QUERY_STATUS, &object);
    if (error) return FailWith(error);
    if (infoLevel != SC_STATUS_PROCESS_INFO) return FailWith(ERROR_INVALID_LEVEL);
    if (!bytesNeeded) return FailWith(ERROR_INVALID_ADDRESS);
    *bytesNeeded = sizeof(SERVICE_STATUS_PROCESS);
    // The needed size is already stored, so a caller may pass a null buffer to learn it and then
    // call again. A larger buffer is accepted, and only the structure's size is written.
    if (!buffer || bufSize < sizeof(SERVICE_STATUS_PROCESS)) {
        return FailWith(ERROR_INSUFFICIENT_BUFFER);
    }
    ServiceRecord record;
    error = ReadFreshService(object->serviceId, &record);
    if (error) return FailWith(error);
    const SERVICE_STATUS_PROCESS status = StatusProcessOf(record);
    // Copied bytewise because a caller's byte buffer need not be aligned for the structure.
    memcpy(buffer, &status, sizeof status);
    return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
    std::shared_ptr<ServiceObject> object;
    // No right is asked for yet, since the one needed depends on the control; it is compared with
    // the handle's access below.
    DWORD error = LookupService(service, 0, &object);
    if (error) return FailWith(error);
    const DWORD right = RightForControl(control);
    if (!right) return FailWith(ERROR_INVALID_PARAMETER);
    if ((object->access & right) != right) return FailWith(ERROR_ACCESS_DENIED);
    if (!status) return FailWith(ERROR_INVALID_ADDRESS);
    ServiceRecord record;
    error = ReadFreshService(object->serviceId, &record);
    if (error) return FailWith(error);
    *status = StatusOf(record);
    // With no SERVICE_WIN32 bit in its type the record is a driver, which has no process to send
    // to. By now `status` holds the current state, so a control refused below still leaves the
    // caller with it.
    if ((record.type & SERVICE_WIN32) == 0) {
        error = ControlDriver(record.id, control, status);
    } else if (record.state == SERVICE_STOPPED) {
        error = ERROR_SERVICE_NOT_ACTIVE;
    } else {
        error = ControlProcess(record, control, status);
    }
    return error ? FailWith(error) : TRUE;
}
