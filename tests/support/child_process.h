// Runs the project's programs as a user would: a real child process with its
// own environment, its output captured, and a time limit. Every child that a
// test starts is stopped by pid before the test ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace tgtest {

// The directory of the built programs (build/bin).
std::string BinDir();
std::string BinPath(const std::string& program);

struct ChildOptions {
    std::vector<std::string> argv;
    // Variables set on top of this process's environment, and ones removed.
    std::map<std::string, std::string> setEnv;
    std::vector<std::string> unsetEnv;
    std::string stdinText;
};

struct ChildResult {
    int exitCode = -1;      // the exit status, or -1 when killed by a signal
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;  // killed by us after the time limit
    std::string out;
    std::string err;
};

// Starts the child and returns at once; output goes to files read by Wait.
class Child {
  public:
    explicit Child(const ChildOptions& options);
    ~Child();  // kills the child (SIGKILL) if it still runs
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    ChildResult wait(std::chrono::milliseconds limit);
    void kill(int signal);
    // What it has written to standard output so far: a child that says
    // when it is ready needs no fixed sleep.
    std::string outputSoFar() const;

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int status_ = 0;
    std::string outPath_, errPath_;
};

// The run as strace runs it: `calls` are the calls it looks at (only those
// naming `path`, when one is given) and `inject` what the first or a later
// of them gets instead of its result (an error or a signal).
ChildOptions UnderStrace(ChildOptions options, const std::string& path, const std::string& calls,
                         const std::string& inject);

// The inode number of the file at `path`, 0 when there is none.
ino_t Inode(const std::string& path);

ChildResult RunChild(const ChildOptions& options,
                     std::chrono::milliseconds limit = std::chrono::seconds(60));

// Polls `predicate` every 20 ms until it holds or `limit` passes.
template <class Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds limit);

// A multiplier for time limits on slow machines (TG_TEST_TIME_SCALE).
double TimeScale();

}  // namespace tgtest

#include <thread>

namespace tgtest {

template <class Predicate>
bool WaitFor(Predicate predicate, std::chrono::milliseconds limit) {
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(static_cast<long long>(limit.count() * TimeScale()));
    while (!predicate()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace tgtest
