// The state of one run of the test sequence, and the helpers that every
// stage shares: writing the report, the boxes (which respect no-display),
// the pumped waits, and showing bytes that came from elsewhere as text. The
// stages themselves are in sequence.cpp, datagram.cpp and driver_check.cpp.
#pragma once

#include <wx/string.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <cstddef>
#include <string>

#include "common/stage_record.h"
#include "platform/payload.h"
#include "platform/win32.h"
#include "servicetest/host.h"

// The one datagram socket of a run. It is closed when the run closes it
// (stage 16) or, at the latest, when the run ends in any other way.
class ClientSocket {
  public:
    ClientSocket() = default;
    ~ClientSocket() { Close(); }
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    SOCKET Get() const { return socket_; }
    bool IsOpen() const { return socket_ != INVALID_SOCKET; }
    void Reset(SOCKET socket) {
        Close();
        socket_ = socket;
    }
    void Close() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }

  private:
    SOCKET socket_ = INVALID_SOCKET;
};

// Whether the sequence goes on after a stage, or has reached an early end.
enum class StageResult { kContinue, kForcedClose, kAbandon };

struct TestRun {
    TestRun(TestHost& host, const TestOptions& options, WaitTally* tally)
        : host(host), options(options), target(host.ReportTarget()), tally(tally) {}

    TestHost& host;
    const TestOptions& options;
    // The report target; should its control go away during a wait, the
    // report goes on into the log alone.
    wxWeakRef<wxTextCtrl> target;
    WaitTally* tally;  // may be null

    bool testFailed = false;     // a test failed: the strongest verdict, the logs dumped
    bool testWarning = false;    // a lesser problem: the middle verdict
    bool firewallChecks = true;  // false on "Windows 2000": stage 4 is skipped
    DWORD startTick = 0;         // taken just before the service manager is first opened
    std::string testCopyPath;    // the user's application-data directory + "/TessSvcB.exe"
    DWORD installedVersion = 0;  // TessSvcA's "Version" as stage 2 read it; 0 = not read
    DWORD portA = 0;             // TessSvcA's datagram port; 0 = none yet
    DWORD portB = 0;             // TessSvcB's datagram port; 0 = none yet
    DWORD instanceB = 0;         // TessSvcB's "Instance" before the start request; 0 = not found
    ClientSocket socket;         // open from stage 7 to stage 16

    wxTextCtrl* Text() const { return target.get(); }
};

// --- The report ---

// Text without a label or word, in the normal style.
void Write(TestRun& run, const wxString& text);
// A stage label in its 35-character field.
void Label(TestRun& run, const wxString& label);
// A result word of `kind`, in its colour; the normal style follows.
void Word(TestRun& run, StageKind kind, const wxString& word);

// --- Boxes: none of them while the run shows nothing ---

// "  **ERROR:  <what>: <system text>".
void SystemErrorBox(const TestRun& run, const char* what, DWORD errorCode);
// A box with `text` as it stands.
void ErrorBox(const TestRun& run, const wxString& text);

// --- Waits ---

// `slices` times: let the GUI handle what is pending, then sleep 100 ms.
void PumpedWait(TestRun& run, int slices);
// A plain sleep of `ms`, the GUI not running.
void PlainPause(TestRun& run, unsigned long ms);

// After a stop request: up to 40 times a 10 ms pause, the GUI's pending
// events, a status query; ends early once a query reports SERVICE_STOPPED.
// `*state` is the state of the last query that succeeded (left alone when
// none did).
void StopPoll(TestRun& run, SC_HANDLE service, DWORD* state);

// --- Texts ---

// Bytes that came from elsewhere (a datagram, a service's log) as report
// text: up to `count` bytes, ended early by a zero byte; bytes that are not
// UTF-8 (the system code page) show as U+FFFD.
wxString BytesAsText(const char* bytes, size_t count);
// Bytes that another program sent (a datagram): up to the first zero byte,
// printable ASCII as it is and every other byte as \xNN, at most 300 bytes
// shown (then "..."), so that no sender can put control bytes or an endless
// line into the log.
wxString DatagramAsText(const char* bytes, size_t count);

// A path of the machine (UTF-8) as report text.
inline wxString PathText(const std::string& path) {
    return wxString::FromUTF8(path);
}

// The user's application-data directory (created when missing) followed by
// `fileName`, which begins with PATH_SEP; empty when that directory is
// unknown or cannot be made, so that no file is ever written to a path that
// could not be formed.
std::string UserDataFile(const char* fileName);

// The test copies of TessSvcB (stage 3) and of the driver (driver check):
// `entry` written to `path` (or, when `installedFile` is given, a copy of
// that file), then the empty label under which the result lines up, then
// the checks that the file is there and can be read, each with its words
// and box. False means a forced close.
bool ExtractTestCopy(TestRun& run, const PayloadEntry& entry, const std::string& path,
                     const char* serviceName, const std::string& installedFile = "");
