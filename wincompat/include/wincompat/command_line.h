// A command line as Windows splits it when it starts a program: the service
// manager with a service's image path, the list of programs with an
// UninstallString. One splitter, so both read the same line the same way.
#pragma once

#include <string>
#include <vector>

namespace wincompat {

struct SplitLine {
    std::string program;
    std::vector<std::string> arguments;
};

// The program is the leading double-quoted text (blanks included, up to the
// next double quote or the end). Unquoted, it may hold blanks: the longest
// blank-ended prefix that names an existing regular file wins, else it ends
// at the first blank (space or tab). Leading blanks are skipped.
// The arguments follow the rules of the C runtime: blanks separate them,
// double quotes group (and can sit inside an argument), "" inside quotes is
// one literal quote, 2n backslashes before a quote give n backslashes and
// the quote groups, 2n+1 give n backslashes and a literal quote, other
// backslashes are literal. "" alone is an empty argument.
SplitLine SplitCommandLine(const std::string& line);

}  // namespace wincompat
