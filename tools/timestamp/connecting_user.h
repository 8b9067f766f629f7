// Which local user opened the other end of a connection on loopback, so the
// responder answers only the user that runs the signing.
#pragma once

#include <sys/types.h>

namespace tgstamp {

// The owner of the connecting socket of `connection` (accepted on an IPv4
// listener) as the kernel's TCP table lists it. False when it cannot be
// told: the table is unreadable or the peer's socket is no longer an open,
// established one (a closed socket's row may show user 0). Callers take
// false as a stranger.
bool ConnectingUser(int connection, uid_t* user);

}  // namespace tgstamp
