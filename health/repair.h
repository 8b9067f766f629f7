// The repair of an installed copy: mends exactly what the installation
// checks found and nothing else, one progress line per mend in the log. What
// a repair cannot mend (an older registered version, a service that cannot
// be looked at, a missing service without a program in the system
// directory) needs a new install.
#pragma once

#include <vector>

#include "common/stage_record.h"
#include "health/installation_checks.h"

// Whether any of `results` is one that RepairInstallation mends.
bool AnythingToRepair(const std::vector<CheckResult>& results);

// Mends what `results` found: the backup of an interrupted re-install is
// settled first (the checks are made again after it); a program missing or
// altered is written again from the payload and checked (its service
// stopped for the swap and started again once the file passed the check); a
// missing TessSvcA is created with the install's configuration, one that
// runs another program or does not start by itself is stopped and set back
// to it, and a stopped one is started, each only from an authentic
// TessSvcA.exe; a missing firewall authorization is added; the uninstall
// entry is written again. Returns the stages it showed, in order.
StageRecords RepairInstallation(const std::vector<CheckResult>& results);
