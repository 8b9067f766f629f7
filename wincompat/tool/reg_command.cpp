// wincompat reg: the registry from the command line, in the manner of
// Windows' reg.exe: query, add and delete keys and values. This file reads
// the command line; reg_query.cpp and reg_change.cpp carry the operations.
#include <cstdio>
#include <cstring>

#include "reg_tool.h"

namespace wincompat_tool {

const char kRegUsage[] =
    "Usage: wincompat reg query KEY [/v NAME | /ve] [/s]\n"
    "       wincompat reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "       wincompat reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "\n"
    "  KEY   ROOT\\SUBKEY; ROOT is HKLM, HKEY_LOCAL_MACHINE, HKCU or HKEY_CURRENT_USER\n"
    "  /v    the value NAME;  /ve  the default (unnamed) value;  /va  every value of KEY\n"
    "  /s    query: KEY and every key below it\n"
    "        add: the separator of REG_MULTI_SZ strings in DATA (default \\0)\n"
    "  /t    REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,\n"
    "        REG_BINARY or REG_NONE\n"
    "  /d    the data: text, a number (decimal or 0x and hexadecimal digits) or\n"
    "        hexadecimal bytes, as the type asks\n"
    "  /f    do not ask before overwriting or deleting\n";

namespace {

// The switches each operation takes.
struct SwitchRule {
    const char* name;
    const char* operations;  // the operations that take it
    bool takesArgument;
};

const SwitchRule kSwitches[] = {
    {"v", "query add delete", true},
    {"ve", "query add delete", false},
    {"va", "delete", false},
    {"t", "add", true},
    {"d", "add", true},
    {"f", "add delete", false},
};

bool IsSwitch(const std::string& arg) {
    return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-');
}

bool Takes(const SwitchRule& rule, const std::string& operation) {
    const std::string operations = std::string(" ") + rule.operations + " ";
    return operations.find(" " + operation + " ") != std::string::npos;
}

// The switch named `name` for `operation`; /s depends on the operation.
const SwitchRule* FindSwitch(const std::string& name, const std::string& operation) {
    static const SwitchRule querySubkeys{"s", "query", false};
    static const SwitchRule addSeparator{"s", "add", true};
    if (!strcasecmp(name.c_str(), "s")) {
        if (operation == "query") return &querySubkeys;
        if (operation == "add") return &addSeparator;
        return nullptr;
    }
    for (const SwitchRule& rule : kSwitches) {
        if (!strcasecmp(name.c_str(), rule.name) && Takes(rule, operation)) return &rule;
    }
    return nullptr;
}

int ParseKey(const std::string& key, RegRequest* request) {
    const size_t slash = key.find('\\');
    std::string fullRoot;
    request->root = ParseRegRoot(key.substr(0, slash), &fullRoot);
    if (!request->root) {
        fprintf(stderr, "ERROR: Invalid key name \"%s\": it must begin with HKLM or HKCU.\n",
                key.c_str());
        return kRegBadUsage;
    }
    request->path = slash == std::string::npos ? "" : key.substr(slash + 1);
    while (!request->path.empty() && request->path.back() == '\\') request->path.pop_back();
    request->keyName = fullRoot + (request->path.empty() ? "" : "\\" + request->path);
    return kRegSucceeded;
}

// Applies one switch to the request; false when it repeats or conflicts.
bool ApplySwitch(const std::string& name, const std::string& argument, RegRequest* request) {
    const char switchName = static_cast<char>(tolower(static_cast<unsigned char>(name[0])));
    const bool valueSwitch = !strcasecmp(name.c_str(), "v") || !strcasecmp(name.c_str(), "ve") ||
                             !strcasecmp(name.c_str(), "va");
    if (valueSwitch) {
        if (request->valueNamed || request->allValues) return false;
        request->allValues = !strcasecmp(name.c_str(), "va");
        request->valueNamed = !request->allValues;
        request->valueName = argument;
        return true;
    }
    bool* seen = nullptr;
    switch (switchName) {
        case 't':
            seen = &request->typed;
            request->type = argument;
            break;
        case 'd':
            seen = &request->hasData;
            request->data = argument;
            break;
        case 'f':
            seen = &request->force;
            break;
        case 's':
            if (request->operation == "add") {
                seen = &request->separated;
                request->separator = argument;
            } else {
                seen = &request->recursive;
            }
            break;
    }
    if (!seen || *seen) return false;
    *seen = true;
    return true;
}

int CheckCombination(RegRequest* request) {
    if (request->operation != "add") return kRegSucceeded;
    DWORD type = REG_SZ;
    if (!ParseRegType(request->type, &type)) {
        return PrintRegSyntaxError("add", "Unknown type \"" + request->type + "\".");
    }
    if (request->separated) {
        if (type != REG_MULTI_SZ || request->separator.size() != 1) {
            return PrintRegSyntaxError("add",
                                       "/s takes one character, and only with REG_MULTI_SZ.");
        }
    }
    return kRegSucceeded;
}

}  // namespace

int ParseRegRequest(const Arguments& args, RegRequest* request) {
    if (args.empty()) return PrintRegSyntaxError("", "Name an operation: query, add or delete.");
    for (const char* operation : {"query", "add", "delete"}) {
        if (!strcasecmp(args[0].c_str(), operation)) request->operation = operation;
    }
    if (request->operation.empty()) {
        return PrintRegSyntaxError("", "Unknown operation \"" + args[0] + "\".");
    }
    if (args.size() < 2 || IsSwitch(args[1])) {
        return PrintRegSyntaxError(request->operation, "Name a key.");
    }
    if (int failed = ParseKey(args[1], request)) return failed;
    for (size_t i = 2; i < args.size(); ++i) {
        const std::string& given = args[i];
        const SwitchRule* rule =
            IsSwitch(given) ? FindSwitch(given.substr(1), request->operation) : nullptr;
        if (!rule) {
            return PrintRegSyntaxError(request->operation, "Unexpected \"" + given + "\".");
        }
        std::string argument;
        if (rule->takesArgument) {
            if (i + 1 >= args.size()) {
                return PrintRegSyntaxError(request->operation, given + " needs an argument.");
            }
            argument = args[++i];
        }
        if (!ApplySwitch(rule->name, argument, request)) {
            return PrintRegSyntaxError(request->operation,
                                       given + " repeats or conflicts with another switch.");
        }
    }
    return CheckCombination(request);
}

int RunRegCommand(const Arguments& args) {
    // As reg.exe, a request for help anywhere on the line is answered.
    for (const std::string& arg : args) {
        if (arg == "/?" || arg == "-?" || arg == "--help") {
            fputs(kRegUsage, stdout);
            return kRegSucceeded;
        }
    }
    if (args.empty()) {
        fputs(kRegUsage, stderr);
        return kRegBadUsage;
    }
    RegRequest request;
    if (int failed = ParseRegRequest(args, &request)) return failed;
    if (request.operation == "query") return RunRegQuery(request);
    if (request.operation == "add") return RunRegAdd(request);
    return RunRegDelete(request);
}

}  // namespace wincompat_tool
