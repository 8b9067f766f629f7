// The responder's side of HTTP: a listener on 127.0.0.1 only, and one
// bounded exchange (a POST in, an answer out) on an accepted connection.
#pragma once

#include <cstddef>
#include <string>

namespace tgstamp {

constexpr size_t kMaxHeaderBytes = 8 * 1024;
constexpr size_t kMaxBodyBytes = 64 * 1024;

// A listening socket on 127.0.0.1 at a port the system chooses (in `port`);
// -1 on failure.
int ListenOnLoopback(int* port);

// Reads one POST request's body from `connection`. False when the request is
// not a POST with a Content-Length, is larger than the limits above, or is
// not complete within `timeoutMs`.
bool ReadPostBody(int connection, int timeoutMs, std::string* body);

// Writes an answer with `status` ("200 OK"), `body` and its content type;
// false when it could not be written within `timeoutMs`.
bool WriteAnswer(int connection, const char* status, const std::string& body, int timeoutMs,
                 const char* contentType = "application/octet-stream");

}  // namespace tgstamp
