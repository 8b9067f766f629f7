// wincompat: inspects and administers a machine in the manner of Windows'
// own tools (reg.exe, sc.exe, ...). WINCOMPAT_ROOT names the machine.
#include <cstdio>
#include <cstring>

#include "commands.h"
#include "machine_check.h"

namespace {

struct Command {
    const char* name;
    int (*run)(const wincompat_tool::Arguments&);
    const char* summary;
    const char* usage;  // what help shows
};

const char kShutdownUsage[] =
    "Usage: wincompat shutdown\n\n"
    "Stops every service, as Windows does when it shuts down; a service that\n"
    "does not stop is killed.\n";
const char kRebootUsage[] =
    "Usage: wincompat reboot\n\n"
    "Restarts the machine: stops every service, removes the services marked for\n"
    "deletion, applies the pending file operations and starts the automatic\n"
    "services.\n";

const Command commands[] = {
    {"reg", wincompat_tool::RunRegCommand, "reg query|add|delete KEY [...]   the registry",
     wincompat_tool::kRegUsage},
    {"sc", wincompat_tool::RunScCommand,
     "sc query|queryex|qc|create|config|start|stop|delete|list [NAME] [OPTION= VALUE...]\n"
     "                                    the services",
     wincompat_tool::kScUsage},
    {"firewall", wincompat_tool::RunFirewallCommand,
     "firewall show|on|off|unavailable|available  the firewall profile and its programs",
     wincompat_tool::kFirewallUsage},
    {"programs", wincompat_tool::RunProgramsCommand,
     "programs list|uninstall NAME      the installed programs; uninstall runs the program's\n"
     "                                    UninstallString",
     wincompat_tool::kProgramsUsage},
    {"shutdown", wincompat_tool::RunShutdownCommand,
     "shutdown                          stop every service (kill what does not stop)",
     kShutdownUsage},
    {"reboot", wincompat_tool::RunRebootCommand,
     "reboot                            restart: stop services, apply pending file operations,\n"
     "                                    start the automatic services",
     kRebootUsage},
};

bool AsksForHelp(const char* arg) {
    for (const char* word : {"-h", "/?", "--help", "help"}) {
        if (!strcmp(arg, word)) return true;
    }
    return false;
}

int Usage(FILE* out) {
    fprintf(out, "Usage: wincompat COMMAND [ARGUMENTS]\n\nCommands:\n");
    for (const Command& command : commands) fprintf(out, "  %s\n", command.summary);
    fprintf(out,
            "\nwincompat COMMAND -h (or /?, --help, help) shows a command's usage.\n"
            "WINCOMPAT_ROOT names the machine (default /var/lib/wincompat).\n");
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(stderr);
    if (AsksForHelp(argv[1])) return Usage(stdout);
    for (const Command& command : commands) {
        if (strcmp(argv[1], command.name)) continue;
        if (argc > 2 && AsksForHelp(argv[2])) {
            fputs(command.usage, stdout);
            return 0;
        }
        if (!wincompat_tool::MachineReadyFor(command.name)) return 1;
        return command.run(wincompat_tool::Arguments(argv + 2, argv + argc));
    }
    fprintf(stderr, "ERROR: Unknown command \"%s\".\n\n", argv[1]);
    return Usage(stderr);
}
