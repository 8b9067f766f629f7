// The test sequence tests' fixture (see servicetest_fixture.h).
#include "servicetest_fixture.h"

#include <pwd.h>
#include <unistd.h>
#include <wx/button.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "common/components.h"
#include "common/error_box.h"
#include "common/log.h"
#include "platform/firewall.h"
#include "platform/prescribed_waits.h"
#include "servicetest/service_logs.h"
#include "servicetest/stages.h"

namespace tgtest {

namespace fs = std::filesystem;

namespace {

const char kBannerLogOnly[] = "  Tessaguard DLL Install Files Included";

}  // namespace

void ServiceTestsTest::SetUp() {
    InstallTest::SetUp();
    // The machine's application-data folder of the user running the tests,
    // spelt out here rather than asked of wincompat.
    const passwd* user = getpwuid(geteuid());
    // A user without a passwd entry goes by number, as in "/Users/1000/AppData/Roaming".
    userDirectory_ = machine_.root() + "/Users/" +
                     (user ? std::string(user->pw_name) : std::to_string(geteuid())) +
                     "/AppData/Roaming";
    // This setting outlives the fixture, so it is put back here and in TearDown; a test that
    // turned the boxes off does not affect the next.
    SetErrorBoxesShown(true);
    BuildTextStyles();
    frame = new wxFrame(nullptr, wxID_ANY, "report");
    text = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                          wxTE_RICH | wxTE_MULTILINE | wxTE_READONLY);
    host.text = text;
}

void ServiceTestsTest::TearDown() {
    // The run goes first, as it was built on the host, whose report control is destroyed along
    // with the frame.
    run_.reset();
    // The frame owns the report control, so `text` is not deleted separately. A test may have
    // deleted it already: a wxWindow takes itself off its parent's list of children.
    frame->Destroy();
    SetErrorBoxesShown(true);
    InstallTest::TearDown();
}

// Later calls return the same run, so the flags and the test copy's path carry over from one stage
// to the next within a test.
TestRun& ServiceTestsTest::Run() {
    if (!run_) run_ = std::make_unique<TestRun>(host, options, nullptr);
    return *run_;
}

void ServiceTestsTest::FinishRun() {
    TestRun& run = Run();
    DumpLogsOfFailedRun(run);
    FinishReport(run);
    ShowVerdict(run);
    EnableDialogButtons(run);
}

void ServiceTestsTest::SetValue(const char* key, const char* valueName, DWORD value) {
    HKEY opened = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                              &opened, nullptr),
              ERROR_SUCCESS);
    // EXPECT rather than ASSERT, because an ASSERT would leave the function before the key is
    // closed.
    EXPECT_EQ(RegSetValueExA(opened, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                             sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(opened);
}

void ServiceTestsTest::WriteServiceLog(const std::string& logFileName, const std::string& bytes) {
    const std::string directory = components::LogDirectory();
    fs::create_directories(directory);
    WriteFile(directory + "/" + logFileName, bytes);
}

std::string ServiceTestsTest::LoggedReport() const {
    const std::string log = ProgramLog();
    // The last marker belongs to the latest run. Without one there is no banner to cut away, and
    // the whole log is returned.
    const size_t at = log.rfind(kBannerLogOnly);
    if (at == std::string::npos) return log;
    // The banner's first line comes before it; the rest follows it.
    const size_t lineStart = log.rfind("Starting Tessaguard Service Tests", at);
    // Keeps the text from the start line up to the marker, then what follows the marker; earlier
    // runs drop out. The -1 leaves the literal's terminator uncounted. The start line must be
    // there, or substr throws.
    return log.substr(lineStart, at - lineStart) + log.substr(at + sizeof kBannerLogOnly - 1);
}

std::string Normalized(const std::string& report) {
    static const std::regex responseTime("Response = [0-9]+ \\(ms\\)");
    return std::regex_replace(report, responseTime, "Response = # (ms)");
}

std::string SystemErrorBoxText(const char* what, DWORD code) {
    LPSTR systemText = nullptr;
    // With ALLOCATE_BUFFER the system allocates the text and stores its address in `systemText`,
    // hence the cast of a pointer to a pointer and the LocalFree below. An unknown code leaves it
    // null, which adds nothing to the text.
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
        nullptr, code, 0, reinterpret_cast<LPSTR>(&systemText), 0, nullptr);
    std::string text = std::string("  **ERROR:  ") + what + ": " + (systemText ? systemText : "");
    LocalFree(systemText);
    return text;
}

void ExpectReportLines(const std::string& report, const std::vector<std::string>& expected) {
    std::vector<std::string> lines;
    std::istringstream in(report);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Runs to the longer of the two lists, so missing and surplus lines are both compared, with
    // "<no line>" in the empty place.
    for (size_t i = 0; i < std::max(lines.size(), expected.size()); ++i) {
        const std::string got = i < lines.size() ? lines[i] : "<no line>";
        const std::string want = i < expected.size() ? expected[i] : "<no line>";
        // The line as a pattern: everything literal but the placeholders.
        static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
        // Escaping comes first, so the placeholders are looked for in their escaped form. "Port
        // {n}." becomes "Port \{n\}\." and then "Port [0-9]+\.". The other way round, the inserted
        // pattern would be escaped too.
        std::string pattern = std::regex_replace(want, special, "\\$&");
        pattern = std::regex_replace(pattern, std::regex(R"(\\\{n\\\})"), "[0-9]+");
        pattern = std::regex_replace(pattern, std::regex(R"(\\\{\\\*\\\})"), ".*");
        EXPECT_TRUE(std::regex_match(got, std::regex(pattern)))
            << "line " << i + 1 << "\n   got: " << got << "\n  want: " << want;
    }
}

std::vector<long> NumbersAfter(const std::string& report, const std::string& prefix) {
    std::vector<long> numbers;
    for (size_t at = report.find(prefix); at != std::string::npos;
         at = report.find(prefix, at + 1)) {
        // strtol skips blanks and stops at the first character that is no digit. A prefix with no
        // number after it yields 0.
        numbers.push_back(strtol(report.c_str() + at + prefix.size(), nullptr, 10));
    }
    return numbers;
}

wxColour ColourAt(wxTextCtrl* text, long position) {
    if (position < 0 || position >= text->GetLastPosition()) return wxNullColour;
    wxTextAttr style;
    if (!text->GetStyle(position, style)) return wxNullColour;
    return style.GetTextColour();
}

int UdpSocketsOfThisProcess() {
    // The tables list the sockets of the whole network namespace, so their inodes are matched
    // against this process's own descriptors below.
    std::set<std::string> udpInodes;
    for (const char* table : {"/proc/self/net/udp", "/proc/self/net/udp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            // The inode is the tenth field.
            std::istringstream fields(line);
            std::vector<std::string> columns(10);
            for (std::string& column : columns) fields >> column;
            if (!columns.back().empty()) udpInodes.insert(columns.back());
        }
    }
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = fs::read_symlink(entry.path(), error).string();
        if (target.rfind("socket:[", 0) != 0) continue;
        // "socket:[12345]" has 14 characters. Skipping the 8 of "socket:[" and leaving out the
        // bracket at the end takes 5, the inode.
        const std::string inode = target.substr(8, target.size() - 9);
        if (udpInodes.count(inode)) ++count;
    }
    return count;
}

LivenessProbe::LivenessProbe(wxWindow* parent, wxTextCtrl* report)
    : button_(new wxButton(parent, wxID_ANY, "probe")), report_(report) {
    button_->Bind(wxEVT_BUTTON, &LivenessProbe::OnClick, this);
    Start(200);
}

LivenessProbe::~LivenessProbe() {
    // A click may still be queued at this point. Unbinding keeps it from reaching a destroyed
    // probe, and needs the button, so the probe must go before its parent window.
    Stop();
    button_->Unbind(wxEVT_BUTTON, &LivenessProbe::OnClick, this);
}

void LivenessProbe::Notify() {
    QueueClick();
}

void LivenessProbe::QueueClick() {
    // QueueEvent takes ownership of the event and deletes it once handled.
    auto* click = new wxCommandEvent(wxEVT_BUTTON, button_->GetId());
    click->SetEventObject(button_);
    button_->GetEventHandler()->QueueEvent(click);
}

void LivenessProbe::OnClick(wxCommandEvent&) {
    std::string report = report_->GetValue().utf8_string();
    // The line being written, or the last one when it has just ended.
    if (!report.empty() && report.back() == '\n') report.pop_back();
    const size_t lineStart = report.rfind('\n');
    Click click;
    click.lastLine = lineStart == std::string::npos ? report : report.substr(lineStart + 1);
    for (wxButton* button : watched_) click.anyWatchedEnabled |= button->IsEnabled();
    clicks_.push_back(click);
}

int LivenessProbe::ClicksDuring(const std::string& prefix) const {
    int count = 0;
    for (const Click& click : clicks_) count += click.lastLine.rfind(prefix, 0) == 0;
    return count;
}

namespace {
LivenessProbe* probeOfTheCountedWaits = nullptr;
}  // namespace

CountedWaits::CountedWaits(LivenessProbe& probe) : totalBefore_(PrescribedWaitTotalMs()) {
    probeOfTheCountedWaits = &probe;
    SetPrescribedWaitStandIn([](unsigned long) { probeOfTheCountedWaits->QueueClick(); });
}

CountedWaits::~CountedWaits() {
    SetPrescribedWaitStandIn(nullptr);
    probeOfTheCountedWaits = nullptr;
}

unsigned long CountedWaits::WaitedMs() const {
    // The total runs on for the whole process: 5000 at the start and 7500 now means 2500.
    return PrescribedWaitTotalMs() - totalBefore_;
}

}  // namespace tgtest
