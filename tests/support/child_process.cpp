/*
 * Launches a program by fork and exec and collects its results through temporary files, so a child
 * that writes a lot does not block on a full pipe. The constructor starts the process, polling
 * with running() may reap it, and wait() turns the stored status into a ChildResult. The reaped_
 * flag ties these together: once the pid has been waited for, it is not signalled again.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "scratch_machine.h"

namespace tgtest {

std::string BinDir() {
    return TG_BIN_DIR;
}

std::string BinPath(const std::string& program) {
    return BinDir() + "/" + program;
}

double TimeScale() {
    const char* scale = getenv("TG_TEST_TIME_SCALE");
    // Text that is not a number gives 0 from atof, which like a negative value falls back to 1.0;
    // "2.5" turns a 10 s limit into 25 s.
    double value = scale ? atof(scale) : 1.0;
    return value > 0 ? value : 1.0;
}

namespace {

std::string TempFile(const char* prefix) {
    std::string pattern = "/tmp/" + std::string(prefix) + "XXXXXX";
    // mkstemp replaces the X's in place, so pattern then holds the name of the file it created.
    int fd = mkstemp(pattern.data());
    if (fd >= 0) close(fd);
    return pattern;
}

}  // namespace

Child::Child(const ChildOptions& options) {
    outPath_ = TempFile("tgout.");
    errPath_ = TempFile("tgerr.");
    std::string inPath = TempFile("tgin.");
    WriteFile(inPath, options.stdinText);
    // Opened before the fork: the file is unlinked as soon as the child exists.
    int in = open(inPath.c_str(), O_RDONLY);
    pid_ = fork();
    if (pid_ == 0) {
        int out = open(outPath_.c_str(), O_WRONLY | O_TRUNC);
        int err = open(errPath_.c_str(), O_WRONLY | O_TRUNC);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [name, value] : options.setEnv) setenv(name.c_str(), value.c_str(), 1);
        // Removal comes after setting, so a name in both lists ends up unset.
        for (const std::string& name : options.unsetEnv) unsetenv(name.c_str());
        std::vector<char*> argv;
        for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        dprintf(2, "exec %s: %s\n", argv[0], strerror(errno));
        // _exit skips the exit handlers and stdio buffers copied from the test process, which
        // would otherwise run or be flushed twice.
        _exit(127);
    }
    if (in >= 0) close(in);
    unlink(inPath.c_str());
}

Child::~Child() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
    }
    unlink(outPath_.c_str());
    unlink(errPath_.c_str());
}

std::string Child::outputSoFar() const {
    return ReadFile(outPath_);
}

bool Child::running() {
    if (reaped_) return false;
    // A successful poll also stores the exit status in status_, which wait() decodes later.
    if (waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

void Child::kill(int signal) {
    if (!reaped_) ::kill(pid_, signal);
}

ChildResult Child::wait(std::chrono::milliseconds limit) {
    ChildResult result;
    if (!WaitFor([this] { return !running(); }, limit)) {
        result.timedOut = true;
        ::kill(pid_, SIGKILL);
        waitpid(pid_, &status_, 0);
        reaped_ = true;
    }
    // After a timeout the status normally shows SIGKILL, so exitCode stays -1 and signal is 9.
    if (WIFEXITED(status_)) result.exitCode = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) result.signal = WTERMSIG(status_);
    result.out = ReadFile(outPath_);
    result.err = ReadFile(errPath_);
    return result;
}

ChildResult RunChild(const ChildOptions& options, std::chrono::milliseconds limit) {
    Child child(options);
    return child.wait(limit);
}

ChildOptions UnderStrace(ChildOptions options, const std::string& path, const std::string& calls,
                         const std::string& inject) {
    std::vector<std::string> prefix = {"strace", "-qq", "-o", "/dev/null"};
    if (!path.empty()) prefix.insert(prefix.end(), {"-P", path});
    prefix.insert(prefix.end(), {"-e", "trace=" + calls, "-e", "inject=" + calls + ":" + inject});
    // strace's options go before the program: {"prog"} with calls "openat" and inject "error=EIO"
    // ends in "-e trace=openat -e inject=openat:error=EIO prog".
    options.argv.insert(options.argv.begin(), prefix.begin(), prefix.end());
    return options;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace tgtest
