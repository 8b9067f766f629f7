// The install tests' fixture.
#include "install_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "common/error_box.h"
#include "platform/firewall.h"
#include "stand_in_process.h"
#include "tgsvc_run.h"

// tests/transcripts/*.txt (tg_embed_file).
extern const unsigned char first_install_transcript[];
extern const unsigned long first_install_transcript_size;
extern const unsigned char uninstall_transcript[];
extern const unsigned long uninstall_transcript_size;

namespace tgtest {

using namespace std::chrono_literals;

namespace {

const char kBannerEnd[] = "  Tessaguard DLL Install Files Included";

// A transcript's text: its last line without the file's line end, which the
// log goes on with.
std::string Transcript(const unsigned char* bytes, unsigned long size) {
    std::string text(reinterpret_cast<const char*>(bytes), size);
    // Only one line end comes off, so a transcript that ends in a blank line still ends in a
    // newline. The size check is part of ends_with, which is false for an empty text.
    if (text.ends_with('\n')) text.pop_back();
    return text;
}

}  // namespace

ChildOptions InstallTest::Tgsvc(const std::vector<std::string>& args) const {
    ChildOptions options = TgsvcOptions(machine_, args);
    // The sanitizer options that the fixture set for the services stay.
    const char* asan = getenv("ASAN_OPTIONS");
    // Options are separated by colons and a later one overrides an earlier one, so leak detection
    // is off even if the inherited value turns it on. An unset variable counts as empty, because a
    // std::string must not be built from a null pointer.
    options.setEnv["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":detect_leaks=0";
    return options;
}

ChildResult InstallTest::RunTgsvc(const std::vector<std::string>& args) {
    return RunChild(Tgsvc(args), 120s);
}

ChildResult InstallTest::Install(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"-i", "--no-display", "--i-accept-the-tg-eula",
                                     "--skip-tests"};
    args.insert(args.end(), extra.begin(), extra.end());
    return RunTgsvc(args);
}

std::string InstallTest::ProgramLog() const {
    return ReadFile(tgtest::LogPath(machine_));
}

std::string InstallTest::ProgressText() const {
    const std::string log = ProgramLog();
    const size_t banner = log.find(kBannerEnd);
    // sizeof counts the terminating zero, hence the minus one: the 39-character banner found at
    // offset 100 gives the text from offset 139. A log without the banner comes back whole, so a
    // failed comparison shows what was logged.
    return banner == std::string::npos ? log : log.substr(banner + sizeof kBannerEnd - 1);
}

std::string InstallTest::ExpandString(const char* key, const char* valueName) {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return "";
    }
    char data[4096] = {};
    // One byte of the zeroed buffer is held back, so the text is terminated even when the value
    // was stored without its zero. A value over 4095 bytes fails the query and reads as empty,
    // like a missing one.
    DWORD type = 0, size = sizeof data - 1;
    LSTATUS status =
        RegQueryValueExA(opened, valueName, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(opened);
    if (status != ERROR_SUCCESS) return "";
    EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ)) << valueName;
    // The size is tested first because an empty value would otherwise index before the buffer.
    EXPECT_TRUE(size > 0 && data[size - 1] == '\0') << valueName << " is stored with its zero";
    return std::string(data);
}

bool InstallTest::KeyExists(const char* key) {
    HKEY opened = nullptr;
    // Every failure to open counts as absent, not only a missing key.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(opened);
    return true;
}

bool InstallTest::FirewallAuthorizes(const std::string& path) {
    SetErrorBoxesShown(false);
    INetFwProfile* profile = nullptr;
    if (WindowsFirewallGetProfile(&profile) < 0) return false;
    WCHAR wide[1025] = {};
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide, 1025);
    int enabled = 0;
    const HRESULT result = WindowsFirewallAppIsEnabled(profile, wide, &enabled);
    profile->Release();
    return result >= 0 && enabled == 1;
}

void RemoveFirewallAuthorization(const std::string& path) {
    INetFwProfile* profile = nullptr;
    // A fatal assertion returns from this function only, which must therefore be void; the calling
    // test runs on unless it checks for the failure itself.
    ASSERT_TRUE(SUCCEEDED(WindowsFirewallGetProfile(&profile)) && profile);
    EXPECT_TRUE(SUCCEEDED(FirewallRemoveApp(profile, path)));
    profile->Release();
}

std::string Label(const std::string& label) {
    // "Extracting TessSvcA service" has 27 characters and gets 8 spaces. Longer labels stay uncut,
    // and the size test keeps the unsigned subtraction from wrapping.
    return label.size() >= 35 ? label : label + std::string(35 - label.size(), ' ');
}

bool Alive(pid_t pid) {
    // Signal 0 only probes for the process. Zero and negative ids are refused first because kill
    // would take them for process groups, and a zombie still answers the probe, so its state is
    // read too.
    return pid > 0 && kill(pid, 0) == 0 && ProcessState(pid) != 'Z';
}

std::string FirstInstallText(const std::string& systemDirectory) {
    std::string text = Transcript(first_install_transcript, first_install_transcript_size);
    const std::string path = "{TessSvcA.exe path}";
    const size_t at = text.find(path);
    // Only the first placeholder is replaced; a transcript without one is returned unchanged.
    if (at != std::string::npos) text.replace(at, path.size(), systemDirectory + "/TessSvcA.exe");
    return text;
}

std::string UninstallText() {
    return Transcript(uninstall_transcript, uninstall_transcript_size);
}

}  // namespace tgtest
