// Internal: a service record as it stands now: a service whose process has
// ended without reporting its stop is recorded as STOPPED (1067) on the way.
#pragma once

#include "services_records.h"

namespace wincompat {

// Runs its own transactions. ERROR_SERVICE_MARKED_FOR_DELETE when the record
// is gone (a handle that outlived it), ERROR_BADDB for a damaged record.
DWORD ReadFreshService(long long id, ServiceRecord* record);

// Inside the caller's write transaction: loads the record, notices an ended
// process and saves that.
DWORD LoadFreshService(sqlite3* db, long long id, ServiceRecord* record);

}  // namespace wincompat
