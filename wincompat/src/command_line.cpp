// Splitting a command line into its program and arguments, as Windows does.
#include "wincompat/command_line.h"

#include <sys/stat.h>

namespace wincompat {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

size_t SkipBlanks(const std::string& line, size_t at) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    return at;
}

// Follows symbolic links, so a link to a file counts; a directory or a missing path does not.
bool IsRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// An unquoted program starting at `start`: returns where it ends.
size_t UnquotedProgramEnd(const std::string& line, size_t start) {
    size_t end = start;
    while (end < line.size() && !IsBlank(line[end])) ++end;
    // Each later match overwrites the earlier one, so the longest existing file wins: for `/opt/my
    // tool -v` the end moves from after `my` to after `tool` if `/opt/my tool` is a file. With no
    // match the first word stands.
    for (size_t blank = end; blank < line.size(); ++blank) {
        if (!IsBlank(line[blank]) || IsBlank(line[blank - 1])) continue;
        if (IsRegularFile(line.substr(start, blank - start))) end = blank;
    }
    // The loop tests only prefixes that stop at a blank, so a name reaching the line's end is
    // tried here, without its trailing blanks.
    size_t last = line.size();
    while (last > start && IsBlank(line[last - 1])) --last;
    if (last > end && IsRegularFile(line.substr(start, last - start))) end = last;
    return end;
}

// One argument starting at `at` (not a blank); returns where it ended.
size_t ReadArgument(const std::string& line, size_t at, std::string* argument) {
    bool quoted = false;
    while (at < line.size()) {
        const char c = line[at];
        if (c == '\\') {
            size_t backslashes = 0;
            while (at < line.size() && line[at] == '\\') {
                ++backslashes;
                ++at;
            }
            if (at < line.size() && line[at] == '"') {
                // Before a quote, backslashes pair up: three and a quote give one backslash and a
                // literal quote, two give one backslash and a quote that groups.
                argument->append(backslashes / 2, '\\');
                if (backslashes % 2) {
                    argument->push_back('"');
                    ++at;
                }
                // With an even count the quote groups: the next round takes it.
            } else {
                argument->append(backslashes, '\\');
            }
        } else if (c == '"') {
            // Inside quotes, a doubled quote adds one literal quote and the quoting goes on.
            if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
                argument->push_back('"');
                at += 2;
            } else {
                quoted = !quoted;
                ++at;
            }
        } else if (IsBlank(c) && !quoted) {
            break;
        } else {
            argument->push_back(c);
            ++at;
        }
    }
    return at;
}

}  // namespace

SplitLine SplitCommandLine(const std::string& line) {
    SplitLine split;
    size_t at = SkipBlanks(line, 0);
    if (at < line.size() && line[at] == '"') {
        // Backslashes do not escape here; without a closing quote the program takes the rest of
        // the line.
        const size_t close = line.find('"', at + 1);
        const size_t end = close == std::string::npos ? line.size() : close;
        split.program = line.substr(at + 1, end - at - 1);
        at = close == std::string::npos ? line.size() : close + 1;
    } else {
        const size_t start = at;
        at = UnquotedProgramEnd(line, start);
        split.program = line.substr(start, at - start);
    }
    for (at = SkipBlanks(line, at); at < line.size(); at = SkipBlanks(line, at)) {
        // Starting on a non-blank, each read moves forward, so the loop ends; `""` gives an empty
        // argument.
        std::string argument;
        at = ReadArgument(line, at, &argument);
        split.arguments.push_back(std::move(argument));
    }
    return split;
}

}  // namespace wincompat
