// Text forms for `wincompat reg`: key roots, type names, data as reg.exe
// takes it on the command line and shows it in a query, and error lines.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "reg_tool.h"
#include "wincompat/machine.h"

namespace wincompat_tool {
namespace {

struct RootName {
    const char* shortName;
    const char* fullName;
    HKEY key;
};

const RootName kRoots[] = {
    {"HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {"HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER},
};

struct TypeName {
    DWORD type;
    const char* name;
    bool takenByAdd;  // reg add accepts it in /t
};

const TypeName kTypes[] = {
    {REG_NONE, "REG_NONE", true},
    {REG_SZ, "REG_SZ", true},
    {REG_EXPAND_SZ, "REG_EXPAND_SZ", true},
    {REG_BINARY, "REG_BINARY", true},
    {REG_DWORD, "REG_DWORD", true},
    {REG_DWORD_BIG_ENDIAN, "REG_DWORD_BIG_ENDIAN", false},
    {REG_LINK, "REG_LINK", false},
    {REG_MULTI_SZ, "REG_MULTI_SZ", true},
    {8, "REG_RESOURCE_LIST", false},
    {9, "REG_FULL_RESOURCE_DESCRIPTOR", false},
    {10, "REG_RESOURCE_REQUIREMENTS_LIST", false},
    {REG_QWORD, "REG_QWORD", true},
};

bool SameTextIgnoringCase(const std::string& a, const char* b) {
    return !strcasecmp(a.c_str(), b);
}

// A number as reg takes it: decimal, or hexadecimal after "0x".
bool ParseNumber(const std::string& text, uint64_t limit, uint64_t* value) {
    if (text.empty()) {
        *value = 0;
        return true;
    }
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const char* digits = text.c_str() + (hex ? 2 : 0);
    if (!isxdigit(static_cast<unsigned char>(*digits))) return false;
    errno = 0;
    char* end = nullptr;
    const unsigned long long parsed = strtoull(digits, &end, hex ? 16 : 10);
    if (errno || *end || parsed > limit) return false;
    *value = parsed;
    return true;
}

bool DecodeHex(const std::string& text, std::string* bytes) {
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        if (!isxdigit(static_cast<unsigned char>(text[i])) ||
            !isxdigit(static_cast<unsigned char>(text[i + 1]))) {
            return false;
        }
        bytes->push_back(static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return true;
}

// The strings of a REG_MULTI_SZ, each stored with its terminator and the
// list ended by one more. Empty strings cannot be stored: one would end the
// list early.
bool EncodeMultiString(const std::string& text, const std::string& separator, std::string* bytes) {
    if (text.empty()) {
        bytes->assign(1, '\0');
        return true;
    }
    size_t start = 0;
    while (true) {
        const size_t found = text.find(separator, start);
        const std::string item = text.substr(start, found - start);
        if (item.empty()) return false;
        bytes->append(item).push_back('\0');
        if (found == std::string::npos) break;
        start = found + separator.size();
    }
    bytes->push_back('\0');
    return true;
}

uint64_t LittleEndian(const std::string& bytes, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width && i < bytes.size(); ++i) {
        value |= static_cast<uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return value;
}

std::string Hex(uint64_t value) {
    char text[24];
    snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string HexBytes(const std::string& bytes) {
    std::string text;
    char pair[3];
    for (unsigned char byte : bytes) {
        snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}

std::string MultiStringText(const std::string& bytes) {
    std::string text;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\0', start);
        if (end == std::string::npos) end = bytes.size();
        if (end == start) break;  // the empty string that ends the list
        if (!text.empty()) text += "\\0";
        text.append(bytes, start, end - start);
        start = end + 1;
    }
    return text;
}

}  // namespace

HKEY ParseRegRoot(const std::string& name, std::string* fullName) {
    for (const RootName& root : kRoots) {
        if (SameTextIgnoringCase(name, root.shortName) ||
            SameTextIgnoringCase(name, root.fullName)) {
            *fullName = root.fullName;
            return root.key;
        }
    }
    return nullptr;
}

bool ParseRegType(const std::string& name, DWORD* type) {
    for (const TypeName& row : kTypes) {
        if (row.takenByAdd && SameTextIgnoringCase(name, row.name)) {
            *type = row.type;
            return true;
        }
    }
    return false;
}

std::string RegTypeName(DWORD type) {
    for (const TypeName& row : kTypes) {
        if (row.type == type) return row.name;
    }
    return Hex(type);
}

bool EncodeRegData(DWORD type, const std::string& text, const std::string& separator,
                   std::string* bytes, std::string* error) {
    bytes->clear();
    uint64_t number = 0;
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
            bytes->assign(text).push_back('\0');
            return true;
        case REG_DWORD:
        case REG_QWORD: {
            const bool dword = type == REG_DWORD;
            if (!ParseNumber(text, dword ? 0xffffffffull : ~0ull, &number)) {
                *error = std::string("Invalid ") + (dword ? "DWORD" : "QWORD") + " value \"" +
                         text + "\": give a decimal number or 0x and hexadecimal digits.";
                return false;
            }
            for (size_t i = 0; i < (dword ? 4u : 8u); ++i) {
                bytes->push_back(static_cast<char>((number >> (8 * i)) & 0xff));
            }
            return true;
        }
        case REG_MULTI_SZ:
            if (EncodeMultiString(text, separator, bytes)) return true;
            *error = "Invalid REG_MULTI_SZ data \"" + text + "\": it holds an empty string.";
            return false;
        default:
            if (DecodeHex(text, bytes)) return true;
            *error = "Invalid binary data \"" + text + "\": give pairs of hexadecimal digits.";
            return false;
    }
}

std::string FormatRegData(DWORD type, const std::string& bytes) {
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ:
        case REG_LINK:
            return bytes.substr(0, bytes.find('\0'));
        case REG_MULTI_SZ:
            return MultiStringText(bytes);
        case REG_DWORD:
            return Hex(LittleEndian(bytes, 4));
        case REG_DWORD_BIG_ENDIAN: {
            uint64_t value = 0;
            for (size_t i = 0; i < 4 && i < bytes.size(); ++i) {
                value = (value << 8) | static_cast<unsigned char>(bytes[i]);
            }
            return Hex(value);
        }
        case REG_QWORD:
            return Hex(LittleEndian(bytes, 8));
        default:
            return HexBytes(bytes);
    }
}

std::string FormatRegValueLine(const RegValue& value) {
    const std::string name = value.name.empty() ? "(Default)" : value.name;
    return "    " + name + "    " + RegTypeName(value.type) + "    " +
           FormatRegData(value.type, value.data);
}

int PrintRegError(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            fprintf(stderr,
                    "ERROR: The system was unable to find the specified registry key or value.\n");
            return kRegFailed;
        case ERROR_ACCESS_DENIED:
            fprintf(stderr, "ERROR: Access is denied.\n");
            return kRegFailed;
        case ERROR_BAD_PATHNAME:
            fprintf(stderr, "ERROR: Invalid key name.\n");
            return kRegFailed;
        case ERROR_INVALID_PARAMETER:  // a name past Windows' limits
            fprintf(stderr, "ERROR: The parameter is incorrect.\n");
            return kRegFailed;
        default:
            break;
    }
    // Anything else comes from the machine itself: name its database.
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                   text, sizeof text, nullptr);
    std::string message(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
        message.pop_back();
    }
    if (message.empty()) message = "Windows error " + std::to_string(error) + ".";
    fprintf(stderr, "ERROR: %s (error %lu; machine database %s/config/machine.db)\n",
            message.c_str(), static_cast<unsigned long>(error),
            wincompat::SystemDirectory().c_str());
    return kRegFailed;
}

int PrintRegSyntaxError(const std::string& operation, const std::string& detail) {
    fprintf(stderr, "ERROR: Invalid syntax.%s%s\n", detail.empty() ? "" : " ", detail.c_str());
    fprintf(stderr, "Type \"wincompat reg %s/?\" for usage.\n",
            operation.empty() ? "" : (operation + " ").c_str());
    return kRegBadUsage;
}

bool ConfirmOnStdin(const std::string& question) {
    fputs(question.c_str(), stdout);
    fflush(stdout);
    char answer[64];
    if (!fgets(answer, sizeof answer, stdin)) {
        fputc('\n', stdout);
        return false;
    }
    std::string word(answer);
    while (!word.empty() && isspace(static_cast<unsigned char>(word.back()))) word.pop_back();
    return SameTextIgnoringCase(word, "y") || SameTextIgnoringCase(word, "yes");
}

}  // namespace wincompat_tool
