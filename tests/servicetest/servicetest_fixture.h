// The fixture of the test sequence's tests: a scratch machine (the install
// fixture's, so the real tgsvc can install into it, and the service
// programs fixture's teardown stops every service that ran), the path of
// the user's application-data folder in it, a report text control in a
// hidden frame, and a host that records what the sequence asks of its dialog.
// Stages can be driven one by one on `Run()`; whole runs go through
// RunServiceTests or a TestServicesDialog.
#pragma once

#include <wx/button.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <memory>
#include <string>
#include <vector>

#include "install_fixture.h"
#include "servicetest/host.h"
#include "servicetest/run_state.h"

namespace tgtest {

// A host over a text control that counts the sequence's requests.
class RecordingHost : public TestHost {
  public:
    wxTextCtrl* ReportTarget() override { return text; }
    void EnableButtons() override { ++buttonsEnabled; }
    void CloseDialog() override { ++closeRequests; }

    wxTextCtrl* text = nullptr;
    int buttonsEnabled = 0;
    int closeRequests = 0;
};

class ServiceTestsTest : public InstallTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The run state for driving stages one by one (made on first use, with
    // `options` as they are then).
    TestRun& Run();
    // Stages 19 to 22, as a run that got through its stages makes them.
    void FinishRun();

    std::string Report() const { return text->GetValue().utf8_string(); }
    // Where the sequence puts its test copies: "<root>/Users/<user>/AppData/Roaming".
    std::string UserDirectory() const { return userDirectory_; }
    // Starts the build's TessSvcA as a service of this machine, without the
    // setup program; returns its port.
    USHORT StartRealServiceA() { return ServiceProgramsTest::Install("TessSvcA"); }
    // A REG_DWORD under HKEY_LOCAL_MACHINE.
    void SetValue(const char* key, const char* valueName, DWORD value);
    void WriteServiceLog(const std::string& logFileName, const std::string& bytes);
    // The report lines of the program's log: what follows the banner's last
    // line, which is written to the log alone.
    std::string LoggedReport() const;

    wxFrame* frame = nullptr;
    wxTextCtrl* text = nullptr;
    RecordingHost host;
    TestOptions options;

  private:
    std::string userDirectory_;
    std::unique_ptr<TestRun> run_;
};

// The report with the response times, which vary, as "#".
std::string Normalized(const std::string& report);
// The text of ShowSystemError's box for `what` and `code`.
std::string SystemErrorBoxText(const char* what, DWORD code);
// Compares `report` line by line with `expected`, where "{n}" in a line
// stands for a number and "{*}" for any text.
void ExpectReportLines(const std::string& report, const std::vector<std::string>& expected);
// The numbers that follow `prefix` in the report, in order.
std::vector<long> NumbersAfter(const std::string& report, const std::string& prefix);
// The text colour at a character position of the control.
wxColour ColourAt(wxTextCtrl* text, long position);
// How many UDP sockets this process holds.
int UdpSocketsOfThisProcess();
// The label padded to its 35-character field (an alias of the install
// tests' Label, which the sequence's own Label would hide here).
inline std::string L(const std::string& label) {
    return tgtest::Label(label);
}

// Presses a button of its own every 200 ms (by queueing its click event)
// while the sequence runs, and records, for each click that was handled,
// the report's last line at that moment and whether the watched buttons
// were enabled. So a test sees which waits kept the GUI alive.
class LivenessProbe : public wxTimer {
  public:
    LivenessProbe(wxWindow* parent, wxTextCtrl* report);
    ~LivenessProbe() override;

    // Buttons whose enabled state each click records.
    void Watch(wxButton* button) { watched_.push_back(button); }

    // Queues one click now, as the timer does every 200 ms: handled once the
    // GUI runs.
    void QueueClick();

    struct Click {
        std::string lastLine;
        bool anyWatchedEnabled = false;
    };
    const std::vector<Click>& clicks() const { return clicks_; }
    // Clicks handled while the report's last line began with `prefix`.
    int ClicksDuring(const std::string& prefix) const;

  private:
    void Notify() override;
    void OnClick(wxCommandEvent& event);

    wxButton* button_;
    wxTextCtrl* report_;
    std::vector<wxButton*> watched_;
    std::vector<Click> clicks_;
};

// While it lives, the run's prescribed waits (pauses, polls) are counted
// rather than waited out, and each one queues a click on the probe: the
// click is handled only if the GUI runs before the next wait, so the probe
// still shows which waits keep the GUI alive.
class CountedWaits {
  public:
    explicit CountedWaits(LivenessProbe& probe);
    ~CountedWaits();
    CountedWaits(const CountedWaits&) = delete;
    CountedWaits& operator=(const CountedWaits&) = delete;

    // What the run was told to wait since this began.
    unsigned long WaitedMs() const;

  private:
    unsigned long totalBefore_;
};

}  // namespace tgtest
