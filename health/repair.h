// The repair of an installed copy: mends exactly what the installation
// checks found and nothing else, one progress line per mend in the log. What
// a repair cannot mend (a service that is missing or does not start
// automatically, an older registered version) needs a new install.
#pragma once

#include <vector>

#include "health/installation_checks.h"

// Whether any of `results` is one that RepairInstallation mends.
bool AnythingToRepair(const std::vector<CheckResult>& results);

// Mends what `results` found: a program missing or altered is written again
// from the payload and checked (its service stopped for the swap and started
// again), a stopped TessSvcA is started, a missing firewall authorization is
// added, the uninstall entry is written again.
void RepairInstallation(const std::vector<CheckResult>& results);
