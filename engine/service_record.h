// TessSvcA's record in the service manager as the setup program reads,
// makes and changes it: the configuration that a re-install records before
// it removes the service and puts back when it cannot finish, and the one
// that the install (and a repair) gives the service.
#pragma once

#include <string>

#include "platform/win32.h"

struct ServiceRecord {
    DWORD type = 0;
    DWORD startType = 0;
    DWORD errorControl = 0;
    std::string image;         // the binary path as the record holds it
    std::string group;         // empty: none
    std::string dependencies;  // each name ended by a zero; empty: none
    std::string displayName;
};

// The record that the install creates: own process, automatic start, normal
// error control, the system directory's TessSvcA.exe, no group or
// dependencies, the local system account.
ServiceRecord InstalledServiceRecord();

// Reads the record of `service` into *record: ERROR_SUCCESS or the error of
// the query.
DWORD ReadServiceRecord(SC_HANDLE service, ServiceRecord* record);

// Whether a record's binary path names `program` alone, quoted or not.
bool NamesProgram(const std::string& image, const std::string& program);

// Whether it names the system directory's TessSvcA.exe: the one program
// that TessSvcA may run.
bool NamesSystemImageA(const std::string& image);

// CreateServiceA of TessSvcA with `record` (the local system account: a
// password cannot be read back, and the install uses no other account).
SC_HANDLE CreateServiceFromRecord(SC_HANDLE manager, const ServiceRecord& record);

// ChangeServiceConfigA of `service` to `record`.
bool ChangeServiceToRecord(SC_HANDLE service, const ServiceRecord& record);
