// The command line on Windows: the wide command line that the system keeps,
// split as the C run-time would; argv (in the ANSI code page) is not read.
#include <windows.h>

#include <shellapi.h>

#include "app/arguments.h"

ProgramArguments::ProgramArguments(int, char**) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments) {
        for (int i = 0; i < count; ++i) strings_.emplace_back(arguments[i]);
        LocalFree(arguments);
    }
    count_ = static_cast<int>(strings_.size());
    for (wxString& argument : strings_) pointers_.push_back(const_cast<wxChar*>(argument.wc_str()));
    pointers_.push_back(nullptr);
}
