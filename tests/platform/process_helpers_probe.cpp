// A helper program for the process helper tests: runs one of the helpers as
// whatever user, capabilities and machine it is started with, and prints what
// came of it.
//   process_helpers_probe enable LIMIT [--drop-effective]
//       EnablePrivileges into a buffer of LIMIT + 1 bytes filled with '#'
//       beforehand; prints the result, the buffer (as C escapes) and which of
//       the five capabilities are effective afterwards. --drop-effective
//       lowers every effective capability first, so that only what
//       EnablePrivileges raised is seen.
//   process_helpers_probe admin | running NAME | kill NAME
#include <sys/capability.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"

namespace {

struct Capability {
    cap_value_t value;
    const char* name;
};

const Capability kFive[] = {
    {CAP_SYS_PTRACE, "sys_ptrace"},       {CAP_SYS_MODULE, "sys_module"},
    {CAP_AUDIT_CONTROL, "audit_control"}, {CAP_PERFMON, "perfmon"},
    {CAP_SYS_ADMIN, "sys_admin"},
};

std::string EffectiveOfTheFive() {
    std::string names;
    cap_t caps = cap_get_proc();
    for (const Capability& capability : kFive) {
        cap_flag_value_t value = CAP_CLEAR;
        cap_get_flag(caps, capability.value, CAP_EFFECTIVE, &value);
        if (value == CAP_SET) names += (names.empty() ? "" : ",") + std::string(capability.name);
    }
    cap_free(caps);
    return names;
}

std::string Escaped(const std::vector<char>& bytes) {
    std::string text;
    for (char byte : bytes) {
        if (byte == '\0') {
            text += "\\0";
        } else {
            text += byte;
        }
    }
    return text;
}

int EnableCommand(int limit, bool dropEffective) {
    if (dropEffective) {
        cap_t caps = cap_get_proc();
        cap_clear_flag(caps, CAP_EFFECTIVE);
        if (cap_set_proc(caps) != 0) return 3;
        cap_free(caps);
    }
    std::vector<char> buffer(static_cast<size_t>(limit > 0 ? limit : 0) + 1, '#');
    int result = EnablePrivileges(buffer.data(), limit);
    printf("result=%d\nbuffer=%s\neffective=%s\n", result, Escaped(buffer).c_str(),
           EffectiveOfTheFive().c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "enable" && argc >= 3) {
        return EnableCommand(atoi(argv[2]), argc > 3 && !strcmp(argv[3], "--drop-effective"));
    }
    if (command == "admin" && argc == 2) {
        printf("admin=%d\n", IsUserAdmin() ? 1 : 0);
        return 0;
    }
    if (command == "running" && argc == 3) {
        printf("running=%d\n", IsProcessRunning(argv[2]));
        return 0;
    }
    if (command == "kill" && argc == 3) {
        KillProcessesByName(argv[2]);
        return 0;
    }
    fprintf(stderr,
            "usage: process_helpers_probe enable LIMIT [--drop-effective] | admin | running NAME |"
            " kill NAME\n");
    return 2;
}
