// The command line decoded from UTF-8.
#include "app/arguments.h"

#include <cstdio>
#include <cstring>

ProgramArguments::ProgramArguments(int argc, char** argv) : count_(argc) {
    strings_.reserve(argc);
    for (int i = 0; i < argc; ++i) {
        strings_.push_back(wxString::FromUTF8(argv[i]));
        if (strings_.back().empty() && argv[i][0] != '\0') {
            fprintf(stderr, "tgsvc: argument %d is not UTF-8 text: \"%s\"\n", i, argv[i]);
            decoded_ = false;
            return;
        }
    }
    for (wxString& argument : strings_) pointers_.push_back(const_cast<wxChar*>(argument.wc_str()));
    pointers_.push_back(nullptr);
}
