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
};

const Command commands[] = {
    {"reg", wincompat_tool::RunRegCommand, "reg query|add|delete KEY [...]   the registry"},
    {"sc", wincompat_tool::RunScCommand, "sc query|start|stop|delete|list [NAME]  the services"},
    {"firewall", wincompat_tool::RunFirewallCommand,
     "firewall show|on|off|unavailable|available  the firewall profile and its programs"},
    {"programs", wincompat_tool::RunProgramsCommand,
     "programs list|uninstall NAME      the installed programs; uninstall runs the program's\n"
     "                                    UninstallString"},
    {"shutdown", wincompat_tool::RunShutdownCommand,
     "shutdown                          stop every service (kill what does not stop)"},
    {"reboot", wincompat_tool::RunRebootCommand,
     "reboot                            restart: stop services, apply pending file operations,\n"
     "                                    start the automatic services"},
};

int Usage(FILE* out) {
    fprintf(out, "Usage: wincompat COMMAND [ARGUMENTS]\n\nCommands:\n");
    for (const Command& command : commands) fprintf(out, "  %s\n", command.summary);
    fprintf(out, "\nWINCOMPAT_ROOT names the machine (default /var/lib/wincompat).\n");
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage(stderr);
    if (!strcmp(argv[1], "help") || !strcmp(argv[1], "--help") || !strcmp(argv[1], "/?")) {
        return Usage(stdout);
    }
    for (const Command& command : commands) {
        if (!strcmp(argv[1], command.name)) {
            if (!wincompat_tool::MachineReadyFor(command.name)) return 1;
            return command.run(wincompat_tool::Arguments(argv + 2, argv + argc));
        }
    }
    fprintf(stderr, "ERROR: Unknown command \"%s\".\n\n", argv[1]);
    return Usage(stderr);
}
