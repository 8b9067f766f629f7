// tgstamp: the build's time-stamp responder, for both kinds of stamp that
// signing tools ask for: the legacy Authenticode counter-signature
// (osslsigncode -t URL) and an RFC 3161 token (osslsigncode -ts URL).
//
//   tgstamp --key K --cert C [--time YYYYMMDDHHMMSSZ] [--timeout SECONDS]
//           -- COMMAND [ARGUMENT]...
//
// Listens on 127.0.0.1 only, at a port the system chooses, runs COMMAND with
// every "{port}" in its arguments replaced by that port, and answers time-stamp
// requests (see authenticode_stamp.h and rfc3161_token.h), one at a time,
// each answered in the kind it asks for, until COMMAND ends. So
// the responder lives exactly as long as the signing step that uses it:
//   tgstamp --key ts-key.pem --cert ts.pem -- osslsigncode sign ... -t http://127.0.0.1:{port}
// A step that runs longer than SECONDS (default 300) is stopped.
//
// Only the user that runs tgstamp (and so the signing) is answered: another
// local user's connection is closed at once, unread, so she can neither have
// her files stamped with the build's key nor hold the responder. A
// connection that sends nothing for two seconds is dropped too.
//
// Exit codes: COMMAND's own; 1 when COMMAND could not be run, was stopped or
// ended by a signal; 2 bad command line.
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "authenticode_stamp.h"
#include "connecting_user.h"
#include "loopback_http.h"
#include "pem_files.h"
#include "rfc3161_token.h"

extern char** environ;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;
// One exchange may take this long; the next client then gets its turn.
constexpr int kExchangeTimeoutMs = 10000;
// A signing tool sends its request as soon as it is connected.
constexpr int kFirstByteTimeoutMs = 2000;
constexpr int kPollMs = 100;

struct Options {
    std::string key, cert, time;
    int timeoutSeconds = 300;
    std::vector<std::string> command;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: tgstamp --key K --cert C [--time YYYYMMDDHHMMSSZ] [--timeout SECONDS]\n"
                 "               -- COMMAND [ARGUMENT]...   ({port} in an argument: the port)\n");
    return kUsage;
}

bool ParseOptions(int argc, char** argv, Options* options) {
    int i = 1;
    for (; i + 1 < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        const std::string name = argv[i];
        const char* value = argv[i + 1];
        if (name == "--key") {
            options->key = value;
        } else if (name == "--cert") {
            options->cert = value;
        } else if (name == "--time") {
            options->time = value;
        } else if (name == "--timeout") {
            options->timeoutSeconds = std::atoi(value);
        } else {
            return false;
        }
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0) return false;
    for (++i; i < argc; ++i) options->command.push_back(argv[i]);
    return !options->key.empty() && !options->cert.empty() && !options->command.empty() &&
           options->timeoutSeconds > 0;
}

std::string WithPort(std::string argument, int port) {
    const std::string token = "{port}";
    for (size_t at; (at = argument.find(token)) != std::string::npos;)
        argument.replace(at, token.size(), std::to_string(port));
    return argument;
}

pid_t RunCommand(const std::vector<std::string>& command, int port) {
    std::vector<std::string> words;
    for (const std::string& each : command) words.push_back(WithPort(each, port));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int failed = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (failed != 0) {
        std::fprintf(stderr, "tgstamp: cannot run %s: %s\n", argv[0], std::strerror(failed));
        return -1;
    }
    return child;
}

// Whether the connection is the signing user's and has begun its request.
// Another user's is counted in `refused`.
bool Admitted(int connection, int* refused) {
    uid_t user = 0;
    if (!tgstamp::ConnectingUser(connection, &user) || user != geteuid()) {
        ++*refused;
        return false;
    }
    pollfd entry{connection, POLLIN, 0};
    if (poll(&entry, 1, kFirstByteTimeoutMs) > 0) return true;
    std::fprintf(stderr, "tgstamp: dropped a connection that sent nothing\n");
    return false;
}

// The answer to an RFC 3161 query (DER), when `request` is one; a legacy
// request (base64 text) never reads as one.
bool AnsweredAsRfc3161(int connection, const std::string& request,
                       const tgstamp::StampIdentity& identity) {
    const auto* query = reinterpret_cast<const unsigned char*>(request.data());
    std::vector<unsigned char> reply;
    std::string error;
    if (!tgsign::AnswerTimeStampQuery(query, request.size(),
                                      {identity.key, identity.cert, identity.signingTime}, &reply,
                                      &error)) {
        return false;
    }
    tgstamp::WriteAnswer(connection, "200 OK", std::string(reply.begin(), reply.end()),
                         kExchangeTimeoutMs, "application/timestamp-reply");
    return true;
}

// One exchange on an accepted connection. A bad request gets 400 and is
// reported; the responder goes on serving.
void Serve(int connection, const tgstamp::StampIdentity& identity) {
    std::string request, answer, error;
    if (!tgstamp::ReadPostBody(connection, kExchangeTimeoutMs, &request)) {
        std::fprintf(stderr, "tgstamp: dropped a malformed, oversized or slow request\n");
        tgstamp::WriteAnswer(connection, "400 Bad Request", "", kExchangeTimeoutMs);
        return;
    }
    if (AnsweredAsRfc3161(connection, request, identity)) return;
    if (!tgstamp::AnswerStampRequest(request, identity, &answer, &error)) {
        std::fprintf(stderr, "tgstamp: %s\n", error.c_str());
        tgstamp::WriteAnswer(connection, "400 Bad Request", "", kExchangeTimeoutMs);
        return;
    }
    tgstamp::WriteAnswer(connection, "200 OK", answer, kExchangeTimeoutMs);
}

int ExitCodeOf(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    std::fprintf(stderr, "tgstamp: the command ended by signal %d\n", WTERMSIG(status));
    return kFailed;
}

// Serves until the command ends or runs out of time; `refused` counts the
// connections of other users.
int ServeWhileRunning(int listener, pid_t child, const Options& options,
                      const tgstamp::StampIdentity& identity, int* refused) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    for (;;) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) return ExitCodeOf(status);
        if (ended < 0) return kFailed;
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "tgstamp: the command took over %d s; stopping it\n",
                         options.timeoutSeconds);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return kFailed;
        }
        pollfd entry{listener, POLLIN, 0};
        if (poll(&entry, 1, kPollMs) <= 0) continue;
        const int connection = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (connection < 0) continue;
        if (Admitted(connection, refused)) Serve(connection, identity);
        close(connection);
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, &options)) return Usage();
    tgsig::UniqueKey key = tgsign::ReadPrivateKey(options.key);
    tgsig::UniqueCert cert = tgsign::ReadCertificate(options.cert);
    if (!key || !cert) {
        std::fprintf(stderr, "tgstamp: cannot read the time-stamp key or certificate\n");
        return kFailed;
    }
    const tgstamp::StampIdentity identity{key.get(), cert.get(), options.time};
    int port = 0;
    const int listener = tgstamp::ListenOnLoopback(&port);
    if (listener < 0) {
        std::fprintf(stderr, "tgstamp: cannot listen on 127.0.0.1: %s\n", std::strerror(errno));
        return kFailed;
    }
    const pid_t child = RunCommand(options.command, port);
    int refused = 0;
    const int result =
        child < 0 ? kFailed : ServeWhileRunning(listener, child, options, identity, &refused);
    close(listener);
    // Said once: a flood of them would bury the build's log.
    if (refused > 0)
        std::fprintf(stderr, "tgstamp: connections of other users refused: %d\n", refused);
    return result;
}
