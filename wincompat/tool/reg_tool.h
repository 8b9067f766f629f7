// The pieces of `wincompat reg`: the parsed command line, the registry walk
// (values, subkeys, deleting a tree), and the text forms of keys, types and
// data as Windows' reg.exe shows and takes them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands.h"
#include "wincompat/windows.h"

namespace wincompat_tool {

// Exit codes: reg.exe ends a syntax error with 1 too.
constexpr int kRegSucceeded = 0;
constexpr int kRegFailed = 1;
constexpr int kRegBadUsage = 1;

// One `wincompat reg` command line.
struct RegRequest {
    std::string operation;  // "query", "add" or "delete"
    HKEY root = nullptr;
    std::string keyName;      // full name as shown: "HKEY_LOCAL_MACHINE\Software\..."
    std::string path;         // below the root, without trailing backslashes
    bool valueNamed = false;  // /v NAME or /ve
    std::string valueName;    // "" for /ve
    bool allValues = false;   // /va
    bool recursive = false;   // /s (query)
    bool typed = false;       // /t
    std::string type = "REG_SZ";
    bool hasData = false;  // /d
    std::string data;
    bool separated = false;         // /s SEPARATOR (add)
    std::string separator = "\\0";  // between REG_MULTI_SZ strings in `data`
    bool force = false;             // /f
};

// Parses the arguments after "reg"; prints the syntax error and returns
// kRegBadUsage when they do not make a command.
int ParseRegRequest(const Arguments& args, RegRequest* request);

int RunRegQuery(const RegRequest& request);
int RunRegAdd(const RegRequest& request);
int RunRegDelete(const RegRequest& request);

// reg_tree.cpp: reading and removing what lies under a key.
struct RegValue {
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
};
DWORD ReadRegValues(HKEY key, std::vector<RegValue>* values);
DWORD ReadRegSubkeys(HKEY key, std::vector<std::string>* names);
// Deletes `name` under `parent` with everything below it.
DWORD DeleteRegTree(HKEY parent, const std::string& name);

// reg_text.cpp: text forms.
// "HKLM", "HKEY_LOCAL_MACHINE", ... (any case) to the predefined key and its
// full name; null for anything else.
HKEY ParseRegRoot(const std::string& name, std::string* fullName);
// "REG_SZ" ... to the type; false for a name reg does not take.
bool ParseRegType(const std::string& name, DWORD* type);
std::string RegTypeName(DWORD type);
// The bytes that `add` stores for `text` of `type`, or false with `error`.
bool EncodeRegData(DWORD type, const std::string& text, const std::string& separator,
                   std::string* bytes, std::string* error);
// The data as `query` shows it.
std::string FormatRegData(DWORD type, const std::string& bytes);
// "    Name    REG_SZ    data"
std::string FormatRegValueLine(const RegValue& value);

// Writes "ERROR: ..." for a Windows error code and returns kRegFailed.
int PrintRegError(DWORD error);
// Writes "ERROR: Invalid syntax." with the usage hint, returns kRegBadUsage.
int PrintRegSyntaxError(const std::string& operation, const std::string& detail = "");
// Asks `question` on stdout and reads the answer from stdin: true for yes.
bool ConfirmOnStdin(const std::string& question);

}  // namespace wincompat_tool
