// Internal: the tables of the machine database, created on first use.
#pragma once

namespace wincompat {

extern const char kMachineSchema[];

}  // namespace wincompat
