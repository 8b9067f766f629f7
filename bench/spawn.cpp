// Starting the programs that a benchmark times.
#include "spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>

extern char** environ;

namespace {

// Cuts at the first '=', so "A=b=c" gives "A"; an entry without '=' is returned whole.
std::string NameOf(const std::string& entry) {
    return entry.substr(0, entry.find('='));
}

bool Listed(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& listed : names) {
        if (listed == name) return true;
    }
    return false;
}

// The pointers borrow the strings' storage, so the vector passed in must outlive the result and
// stay unchanged. The closing null marks the end of the list for posix_spawnp.
std::vector<char*> Pointers(const std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& set,
                                         const std::vector<std::string>& drop) {
    std::vector<std::string> replaced;
    for (const std::string& entry : set) replaced.push_back(NameOf(entry));
    // Entries of `set` go in unfiltered, so a name in both `set` and `drop` keeps its new value.
    // With HOME=/root and PATH=/bin inherited, setting HOME=/tmp/x gives HOME=/tmp/x, PATH=/bin.
    std::vector<std::string> env = set;
    for (char** e = environ; *e; ++e) {
        const std::string name = NameOf(*e);
        if (!Listed(replaced, name) && !Listed(drop, name)) env.push_back(*e);
    }
    return env;
}

int SpawnAndWait(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& stdoutPath, const std::string& stderrPath) {
    std::vector<char*> args = Pointers(argv), envp = Pointers(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 1, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // File actions run in the order added, so descriptor 1 is already the file when it is
    // duplicated. Opening the path twice would give two separate offsets, and the streams would
    // overwrite each other.
    if (!stderrPath.empty() && stderrPath == stdoutPath) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else if (!stderrPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    fflush(stdout);  // the child's lines after ours
    pid_t pid;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit codes lie between 0 and 255, so -1 cannot be mistaken for one.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
