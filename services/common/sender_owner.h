// Who sent a datagram: whether the socket that it came from belongs to the
// administrator, from the machine's table of UDP endpoints.
#pragma once

#include <unordered_map>

#include "platform/win32.h"

namespace services {

// False when the sender's endpoint belongs to another user, or cannot be
// found (it closed meanwhile): only what is known to be the
// administrator's counts as such.
bool SentByAdministrator(const sockaddr_in& sender);

// The same, remembering for a moment the ports that were found not to be
// the administrator's, so that a flood from one socket costs one look-up
// and the service drains its queue faster than the flood fills it. Only
// refusals are remembered: a port that another user held is never taken
// for the administrator's, at worst the other way round for that moment.
class SenderOwners {
  public:
    bool SentByAdministrator(const sockaddr_in& sender, DWORD now);

  private:
    static constexpr DWORD kRememberMs = 1000;
    static constexpr size_t kMaxRemembered = 4096;
    std::unordered_map<ULONGLONG, DWORD> refused_;  // address and port -> tick of the look-up
};

}  // namespace services
