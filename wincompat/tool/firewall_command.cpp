// wincompat firewall: the firewall store from the command line, in the manner
// of Windows' own firewall tool: show the profile, its state and the
// authorized programs; turn the firewall on or off; make the profile
// unavailable (the firewall's classes cannot be created) or available again.
#include <cstdio>
#include <string>

#include "commands.h"
#include "wincompat/errors.h"
#include "wincompat/firewall_admin.h"
#include "wincompat/machine.h"

namespace wincompat_tool {

const char kFirewallUsage[] =
    "Usage: wincompat firewall show          the profile, its state and the authorized programs\n"
    "       wincompat firewall on|off        turn the firewall on or off\n"
    "       wincompat firewall unavailable   no firewall: its objects cannot be created\n"
    "       wincompat firewall available     the firewall is there again\n";

namespace {

const char kRule[] = "-------------------------------------------------------------------\n";

int FirewallUsage() {
    fprintf(stderr, "ERROR: Invalid syntax.\n%s", kFirewallUsage);
    return 2;
}

int PrintFirewallFailure(DWORD error) {
    if (error == ERROR_ACCESS_DENIED) {
        fprintf(stderr, "ERROR: Access is denied.\n");
        return 1;
    }
    // Anything else comes from the machine itself: name its database.
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    fprintf(stderr, "ERROR: %s (error %u; machine database %s/config/machine.db)\n",
            message.c_str(), static_cast<unsigned>(error), wincompat::SystemDirectory().c_str());
    return 1;
}

// Profile            = AVAILABLE
// State              = ON
// Authorized programs = 1
// Mode     Name / Program
// ---------------------------------
// Enable   TessSvcA / /opt/TessSvcA.exe
int Show() {
    wincompat::FirewallState state;
    if (DWORD error = wincompat::ReadFirewall(&state)) return PrintFirewallFailure(error);
    printf("Profile             = %s\n", state.available ? "AVAILABLE" : "UNAVAILABLE");
    printf("State               = %s\n", state.enabled ? "ON" : "OFF");
    printf("Authorized programs = %zu\n", state.programs.size());
    if (state.programs.empty()) return 0;
    printf("\nMode     Name / Program\n%s", kRule);
    for (const wincompat::FirewallProgram& program : state.programs) {
        printf("%-8s %s / %s\n", program.enabled ? "Enable" : "Disable", program.name.c_str(),
               program.imagePath.c_str());
    }
    return 0;
}

int Change(DWORD (*set)(bool), bool value, const char* done) {
    if (DWORD error = set(value)) return PrintFirewallFailure(error);
    printf("%s\n", done);
    return 0;
}

}  // namespace

int RunFirewallCommand(const Arguments& args) {
    if (args.size() != 1) return FirewallUsage();
    const std::string& verb = args[0];
    if (verb == "show") return Show();
    if (verb == "on") {
        return Change(wincompat::SetFirewallEnabled, true, "The firewall is now ON.");
    }
    if (verb == "off") {
        return Change(wincompat::SetFirewallEnabled, false, "The firewall is now OFF.");
    }
    if (verb == "unavailable") {
        return Change(wincompat::SetFirewallAvailable, false,
                      "The firewall profile is now UNAVAILABLE: its objects cannot be created.");
    }
    if (verb == "available") {
        return Change(wincompat::SetFirewallAvailable, true,
                      "The firewall profile is now AVAILABLE.");
    }
    return FirewallUsage();
}

}  // namespace wincompat_tool
