// Internal: the machine's folders, looked at once per process (machine.cpp).
#pragma once

namespace wincompat {

// Makes the next EnsureMachineTree look at the folders again: a machine
// whose database was closed may have been emptied meanwhile.
void ForgetMachineTree();

}  // namespace wincompat
