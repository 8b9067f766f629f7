// Bounded HTTP on loopback: every read and write waits at most until one
// deadline, and nothing larger than the limits is taken in.
#include "loopback_http.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

namespace tgstamp {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; false on time-out or error.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, MillisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// Appends what arrives to `text`; false at the end of the stream, on time-out
// or on error.
bool ReadSome(int connection, Clock::time_point deadline, std::string* text) {
    char chunk[4096];
    if (!WaitFor(connection, POLLIN, deadline)) return false;
    const ssize_t got = recv(connection, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    text->append(chunk, static_cast<size_t>(got));
    return true;
}

// The value of header `name` in the header block, or empty.
std::string HeaderValue(const std::string& header, const char* name) {
    const std::string wanted = std::string("\r\n") + name + ":";
    for (size_t at = header.find("\r\n"); at != std::string::npos;
         at = header.find("\r\n", at + 2)) {
        if (strncasecmp(header.c_str() + at, wanted.c_str(), wanted.size()) != 0) continue;
        const size_t begin = header.find_first_not_of(" \t", at + wanted.size());
        const size_t end = header.find("\r\n", at + 2);
        return begin < end ? header.substr(begin, end - begin) : std::string();
    }
    return std::string();
}

bool WriteAll(int connection, const std::string& bytes, Clock::time_point deadline) {
    for (size_t sent = 0; sent < bytes.size();) {
        if (!WaitFor(connection, POLLOUT, deadline)) return false;
        const ssize_t put =
            send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        sent += static_cast<size_t>(put);
    }
    return true;
}

}  // namespace

int ListenOnLoopback(int* port) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        // A long queue: other users' connections, closed at once, do not
        // crowd the signing tool's out of it.
        listen(listener, SOMAXCONN) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return listener;
}

bool ReadPostBody(int connection, int timeoutMs, std::string* body) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string text;
    size_t headerEnd;
    while ((headerEnd = text.find("\r\n\r\n")) == std::string::npos) {
        if (text.size() > kMaxHeaderBytes || !ReadSome(connection, deadline, &text)) return false;
    }
    const std::string header = text.substr(0, headerEnd + 2);
    if (header.rfind("POST ", 0) != 0) return false;
    const std::string lengthText = HeaderValue(header, "Content-Length");
    char* end = nullptr;
    const unsigned long long length = std::strtoull(lengthText.c_str(), &end, 10);
    if (lengthText.empty() || *end != '\0' || length > kMaxBodyBytes) return false;
    // A client that waits for leave to send the body gets it at once.
    if (strcasecmp(HeaderValue(header, "Expect").c_str(), "100-continue") == 0 &&
        !WriteAll(connection, "HTTP/1.1 100 Continue\r\n\r\n", deadline)) {
        return false;
    }
    *body = text.substr(headerEnd + 4);
    while (body->size() < length) {
        if (!ReadSome(connection, deadline, body)) return false;
    }
    if (body->size() > length) return false;
    return true;
}

bool WriteAnswer(int connection, const char* status, const std::string& body, int timeoutMs,
                 const char* contentType) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const std::string answer = std::string("HTTP/1.1 ") + status +
                               "\r\nContent-Type: " + contentType +
                               "\r\nContent-Length: " + std::to_string(body.size()) +
                               "\r\nConnection: close\r\n\r\n" + body;
    return WriteAll(connection, answer, deadline);
}

}  // namespace tgstamp
