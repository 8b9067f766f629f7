// wincompat programs: the list of installed programs, as Windows keeps it
// under HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall (one subkey
// per program), and uninstalling one by running its UninstallString.
//
// The registrations are data that installers wrote: what is shown is made
// safe for a terminal, and the uninstall command is split into a program
// and its arguments here and started directly, never through a shell.
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command_line.h"
#include "commands.h"
#include "reg_tool.h"
#include "wincompat/machine.h"
#include "wincompat/registry_names.h"
#include "wincompat/spawn.h"

namespace wincompat_tool {

const char kProgramsUsage[] =
    "Usage: wincompat programs list                    the installed programs\n"
    "       wincompat programs uninstall NAME [/y] [--quiet]\n"
    "                                                  run the uninstall command of a\n"
    "                                                  program (NAME: its key or display\n"
    "                                                  name); /y or --yes removes an\n"
    "                                                  entry whose program is gone\n"
    "                                                  without asking; --quiet runs its\n"
    "                                                  QuietUninstallString instead, as\n"
    "                                                  package managers do\n";

namespace {

const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The longest command line that Windows starts a program with.
constexpr size_t kMaxCommandLine = 32767;

struct Registration {
    std::string keyName;
    std::string displayName;
    std::string displayVersion;
    std::string publisher;
    struct Command {
        bool present = false;
        bool expandable = false;  // REG_EXPAND_SZ
        std::string text;
    };
    Command uninstall;       // UninstallString
    Command quietUninstall;  // QuietUninstallString
};

int ProgramsUsage() {
    fputs(kProgramsUsage, stderr);
    return 2;
}

// Names as the registry compares them: without regard to case, over Unicode.
bool SameIgnoringCase(const std::string& a, const std::string& b) {
    return wincompat::SameRegistryName(a, b);
}

// A string value's text: up to its first terminator.
std::string StringData(const std::string& data) {
    return data.substr(0, data.find('\0'));
}

// Text from the registry as it may be shown on a terminal: control
// characters (line breaks and escape sequences among them) become "?".
std::string Shown(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) c = '?';
    }
    return shown;
}

// The width of UTF-8 text on a terminal, one column per character.
size_t Columns(const std::string& text) {
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// How a registration is named in messages.
std::string ShownName(const Registration& registration) {
    return Shown(registration.displayName.empty() ? registration.keyName
                                                  : registration.displayName);
}

DWORD ReadRegistration(HKEY uninstall, const std::string& keyName, Registration* registration) {
    registration->keyName = keyName;
    HKEY key = nullptr;
    DWORD error =
        static_cast<DWORD>(RegOpenKeyExA(uninstall, keyName.c_str(), 0, KEY_QUERY_VALUE, &key));
    if (error) return error;
    std::vector<RegValue> values;
    error = ReadRegValues(key, &values);
    RegCloseKey(key);
    if (error) return error;
    for (const RegValue& value : values) {
        if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) continue;
        const std::string text = StringData(value.data);
        if (SameIgnoringCase(value.name, "DisplayName")) {
            registration->displayName = text;
        } else if (SameIgnoringCase(value.name, "DisplayVersion")) {
            registration->displayVersion = text;
        } else if (SameIgnoringCase(value.name, "Publisher")) {
            registration->publisher = text;
        } else if (SameIgnoringCase(value.name, "UninstallString")) {
            registration->uninstall = {true, value.type == REG_EXPAND_SZ, text};
        } else if (SameIgnoringCase(value.name, "QuietUninstallString")) {
            registration->quietUninstall = {true, value.type == REG_EXPAND_SZ, text};
        }
    }
    return ERROR_SUCCESS;
}

// Every registration, in key name order; none when the list's key is missing.
DWORD ReadRegistrations(std::vector<Registration>* registrations) {
    HKEY uninstall = nullptr;
    DWORD error = static_cast<DWORD>(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kUninstallKey, 0, KEY_READ, &uninstall));
    if (error == ERROR_FILE_NOT_FOUND) return ERROR_SUCCESS;
    if (error) return error;
    std::vector<std::string> names;
    error = ReadRegSubkeys(uninstall, &names);
    for (const std::string& name : names) {
        if (error) break;
        Registration registration;
        error = ReadRegistration(uninstall, name, &registration);
        if (error == ERROR_FILE_NOT_FOUND) {  // removed meanwhile
            error = ERROR_SUCCESS;
            continue;
        }
        if (!error) registrations->push_back(std::move(registration));
    }
    RegCloseKey(uninstall);
    return error;
}

// Name           DisplayName          Version  Publisher         UninstallString
// TessaguardSvc  Tessaguard Services  0.992    Brightfold, Inc.  "/.../tgsvc" -u
int List() {
    std::vector<Registration> registrations;
    if (DWORD error = ReadRegistrations(&registrations)) return PrintRegError(error);
    if (registrations.empty()) {
        printf("No programs are installed.\n");
        return 0;
    }
    std::vector<std::vector<std::string>> rows = {
        {"Name", "DisplayName", "Version", "Publisher", "UninstallString"}};
    for (const Registration& r : registrations) {
        rows.push_back({Shown(r.keyName), Shown(r.displayName), Shown(r.displayVersion),
                        Shown(r.publisher), Shown(r.uninstall.text)});
    }
    std::vector<size_t> widths(rows[0].size(), 0);
    for (const auto& row : rows) {
        for (size_t column = 0; column < row.size(); ++column) {
            widths[column] = std::max(widths[column], Columns(row[column]));
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (size_t column = 0; column + 1 < row.size(); ++column) {
            line += row[column];
            line.append(widths[column] - Columns(row[column]) + 2, ' ');
        }
        line += row.back();
        while (!line.empty() && line.back() == ' ') line.pop_back();
        printf("%s\n", line.c_str());
    }
    return 0;
}

// The registration that `name` names: a key name first, else a display
// name, both without regard to case. Writes the error and returns false
// when there is none or more than one.
bool FindRegistration(const std::vector<Registration>& registrations, const std::string& name,
                      Registration* found) {
    for (const Registration& registration : registrations) {
        if (SameIgnoringCase(registration.keyName, name)) {
            *found = registration;
            return true;
        }
    }
    std::vector<const Registration*> matches;
    for (const Registration& registration : registrations) {
        if (SameIgnoringCase(registration.displayName, name)) matches.push_back(&registration);
    }
    if (matches.size() == 1) {
        *found = *matches[0];
        return true;
    }
    if (matches.empty()) {
        fprintf(stderr,
                "ERROR: No installed program is named \"%s\".\n"
                "\"wincompat programs list\" shows the installed programs.\n",
                Shown(name).c_str());
        return false;
    }
    std::string keys;
    for (const Registration* match : matches) {
        keys += (keys.empty() ? "" : ", ") + Shown(match->keyName);
    }
    fprintf(stderr,
            "ERROR: \"%s\" is the display name of several installed programs (%s); name one by "
            "its key name.\n",
            Shown(name).c_str(), keys.c_str());
    return false;
}

// Where the program of a command line is: a path with a slash as it is; a
// bare name, as Windows looks one up, in the system directory, the Windows
// directory, then the directories of PATH. Empty when it is nowhere.
std::string LocateProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    std::vector<std::string> directories = {wincompat::SystemDirectory(),
                                            wincompat::MachineRoot() + "/Windows"};
    if (const char* path = getenv("PATH")) {
        std::string list(path);
        for (size_t at = 0; at <= list.size();) {
            size_t end = list.find(':', at);
            if (end == std::string::npos) end = list.size();
            if (end > at) directories.push_back(list.substr(at, end - at));
            at = end + 1;
        }
    }
    for (const std::string& directory : directories) {
        const std::string candidate = directory + "/" + program;
        if (access(candidate.c_str(), F_OK) == 0) return candidate;
    }
    return "";
}

// Why `path` cannot be run as a program, or empty when it can.
std::string WhyNotRunnable(const std::string& path) {
    if (path.empty()) return "no such file";
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? "no such file" : strerror(errno);
    }
    if (!S_ISREG(st.st_mode)) return "not a file";
    if (access(path.c_str(), X_OK) != 0) return "not executable";
    return "";
}

bool RemoveRegistration(const Registration& registration) {
    DWORD error =
        DeleteRegTree(HKEY_LOCAL_MACHINE, std::string(kUninstallKey) + "\\" + registration.keyName);
    if (error) {
        PrintRegError(error);
        return false;
    }
    printf("\"%s\" was removed from the list of installed programs.\n",
           ShownName(registration).c_str());
    return true;
}

// The program file is gone: say so and offer to take the entry off the
// list, as Windows' list of programs does.
int OfferRemoval(const Registration& registration, const std::string& program,
                 const std::string& reason, bool yes) {
    fprintf(stderr,
            "The program file \"%s\" named by the registration of \"%s\" cannot be found (%s).\n"
            "It may have been uninstalled already.\n",
            Shown(program).c_str(), ShownName(registration).c_str(), reason.c_str());
    fflush(stderr);
    if (!yes &&
        !ConfirmOnStdin("Do you want to remove it from the list of installed programs? (Y/N) ")) {
        printf("\"%s\" stays in the list of installed programs.\n",
               ShownName(registration).c_str());
        return 1;
    }
    return RemoveRegistration(registration) ? 0 : 1;
}

// Runs `path` with `argv` in this machine (the environment passes on,
// stdin, stdout and stderr are shared), waits for it and returns its exit
// code: 128 + the signal for one that a signal ended.
int RunAndWait(const std::string& path, const std::vector<std::string>& argv) {
    // Interrupting from the keyboard reaches the uninstaller (same process
    // group); this process waits to report how it ended.
    struct sigaction ignore = {};
    struct sigaction oldInt = {};
    struct sigaction oldQuit = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGINT, &ignore, &oldInt);
    sigaction(SIGQUIT, &ignore, &oldQuit);
    fflush(stdout);
    fflush(stderr);
    wincompat::SpawnRequest request;
    request.image = path;
    request.argv = argv;
    const wincompat::SpawnResult spawned = wincompat::SpawnProcess(request);
    int result = 1;
    if (spawned.failed != wincompat::SpawnStep::kNone) {
        fprintf(stderr, "ERROR: Cannot start \"%s\": %s\n", Shown(path).c_str(),
                strerror(spawned.error));
    } else {
        int status = 0;
        while (waitpid(spawned.pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status)) {
            result = WEXITSTATUS(status);
        } else if (WIFSIGNALED(status)) {
            const int signalNumber = WTERMSIG(status);
            fprintf(stderr, "The uninstall program \"%s\" was ended by signal %d (%s).\n",
                    Shown(path).c_str(), signalNumber, strsignal(signalNumber));
            result = 128 + signalNumber;
        }
    }
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    return result;
}

int Uninstall(const std::string& name, bool yes, bool quiet) {
    std::vector<Registration> registrations;
    if (DWORD error = ReadRegistrations(&registrations)) return PrintRegError(error);
    Registration registration;
    if (!FindRegistration(registrations, name, &registration)) return 1;
    const Registration::Command& command =
        quiet ? registration.quietUninstall : registration.uninstall;
    const char* valueName = quiet ? "QuietUninstallString" : "UninstallString";
    if (!command.present) {
        fprintf(stderr,
                quiet ? "ERROR: The registration of \"%s\" (%s) has no QuietUninstallString: it "
                        "has no command that uninstalls it without asking.\n"
                      : "ERROR: The registration of \"%s\" (%s) has no UninstallString: there "
                        "is no command that uninstalls it.\n",
                ShownName(registration).c_str(), Shown(registration.keyName).c_str());
        return 1;
    }
    const std::string commandLine =
        command.expandable ? ExpandVariables(command.text, LookUpMachineVariable) : command.text;
    if (commandLine.size() > kMaxCommandLine) {
        fprintf(stderr,
                "ERROR: The %s of \"%s\" is longer than a command line can be "
                "(%zu characters).\n",
                valueName, ShownName(registration).c_str(), kMaxCommandLine);
        return 1;
    }
    const SplitLine split = SplitCommandLine(commandLine);
    if (split.program.empty()) {
        fprintf(stderr, "ERROR: The %s of \"%s\" names no program.\n", valueName,
                ShownName(registration).c_str());
        return 1;
    }
    const std::string path = LocateProgram(split.program);
    const std::string reason = WhyNotRunnable(path);
    if (!reason.empty()) return OfferRemoval(registration, split.program, reason, yes);

    std::vector<std::string> argv = {split.program};
    argv.insert(argv.end(), split.arguments.begin(), split.arguments.end());
    // The uninstaller uses the machine database itself: hand it on closed.
    wincompat::ResetMachine();
    return RunAndWait(path, argv);
}

}  // namespace

int RunProgramsCommand(const Arguments& args) {
    if (args.empty()) return ProgramsUsage();
    if (args[0] == "list") return args.size() == 1 ? List() : ProgramsUsage();
    if (args[0] != "uninstall") return ProgramsUsage();
    bool yes = false;
    bool quiet = false;
    std::vector<std::string> names;
    for (size_t i = 1; i < args.size(); ++i) {
        if (SameIgnoringCase(args[i], "/y") || args[i] == "--yes") {
            yes = true;
        } else if (args[i] == "--quiet") {
            quiet = true;
        } else if (!args[i].empty() && (args[i][0] == '/' || args[i][0] == '-')) {
            fprintf(stderr, "ERROR: Unknown switch \"%s\".\n", args[i].c_str());
            return ProgramsUsage();
        } else {
            names.push_back(args[i]);
        }
    }
    if (names.size() != 1 || names[0].empty()) return ProgramsUsage();
    return Uninstall(names[0], yes, quiet);
}

}  // namespace wincompat_tool
