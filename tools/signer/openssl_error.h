// The build tools' one way to report an OpenSSL failure.
#pragma once

#include <openssl/err.h>

#include <string>

namespace tgsig {

// Sets `error` to `what` and OpenSSL's reason, if it left one; returns false.
inline bool FailWithOpenSslReason(std::string* error, const std::string& what) {
    *error = what;
    if (unsigned long code = ERR_get_error()) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        *error += std::string(": ") + reason;
    }
    ERR_clear_error();
    return false;
}

}  // namespace tgsig
