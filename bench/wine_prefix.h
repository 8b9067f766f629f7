// The Windows column of the benchmarks: the Windows build's programs
// (build-windows/bin) run under Wine, in a prefix that the bench makes for
// itself and removes, its Wine server with it (as scripts/lib/wine.sh does
// for the Windows tests).
#pragma once

#include <string>
#include <vector>

// Where the Windows column's programs are, or why it cannot run.
struct WindowsColumn {
    std::string bin;         // the Windows build's bin directory
    std::string skipReason;  // not empty: the column is skipped, for this reason
};

// `--windows-bin=DIR` among `args` names the Windows build's bin directory;
// without it, build-windows/bin beside the Linux build that holds `linuxBin`.
// The column is skipped when one of `programs` is missing there or Wine is.
// `args` keeps the other arguments.
WindowsColumn FindWindowsColumn(const std::string& linuxBin, std::vector<std::string>* args,
                                const std::vector<std::string>& programs);

// A path of this machine as Windows programs under Wine see it (drive Z:).
std::string WindowsPath(const std::string& path);

class WinePrefix {
  public:
    WinePrefix() = default;
    WinePrefix(const WinePrefix&) = delete;
    WinePrefix& operator=(const WinePrefix&) = delete;
    // Ends the prefix's server (and the services and drivers in it) and
    // removes the prefix.
    ~WinePrefix();

    // Makes a fresh prefix in a new directory /tmp/NAME.XXXXXX and keeps its
    // server running between one program and the next; false (said on
    // standard error) when Wine could not.
    bool Make(const char* name);

    // Runs `args` (a Windows program and its arguments, or one of Wine's
    // own such as sc) under Wine and waits; the exit code, -1 when it could
    // not start. `env` adds NAME=VALUE settings. Without `display` the
    // program sees no X display, as a game installer's silent run. But
    // Wine's desktop takes the display, or none, that the first program
    // with a window (a hidden one too, as every setup run has) sees, and a
    // desktop without one gives no later program a window: in a prefix that
    // will show windows, every program runs with `display`. The paths, when
    // given, receive its standard output and error.
    int Run(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
            bool display = false, const std::string& stdoutPath = {},
            const std::string& stderrPath = {}) const;

    // A directory of this machine beside the prefix, for the bench's files.
    const std::string& dir() const { return dir_; }
    // The prefix's C:\windows\system32.
    std::string SystemDir() const;

  private:
    std::string dir_;
};
