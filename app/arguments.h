// The command line as the program reads it: every argument decoded from
// UTF-8, the system code page, whatever locale the process runs in (the
// library would decode it in the locale's character set, and a non-ASCII
// game directory or uninstaller path would name another file).
#pragma once

#include <wx/string.h>

#include <vector>

class ProgramArguments {
  public:
    // Says which on standard error when an argument is not UTF-8: it could
    // not name a file of this system, and the run ends with exit code 2
    // (see decoded()).
    ProgramArguments(int argc, char** argv);
    ProgramArguments(const ProgramArguments&) = delete;
    ProgramArguments& operator=(const ProgramArguments&) = delete;

    // Every argument was decoded.
    bool decoded() const { return decoded_; }
    // As wxEntry takes them; it may remove arguments of its own.
    int& count() { return count_; }
    wxChar** values() { return pointers_.data(); }

  private:
    std::vector<wxString> strings_;
    std::vector<wxChar*> pointers_;
    int count_ = 0;
    bool decoded_ = true;
};
