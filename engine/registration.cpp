// The uninstall registration.
#include "engine/registration.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "engine/components.h"
#include "engine/program_version.h"
#include "site_settings.h"

namespace {

std::string RunningProgramPath() {
    return wxStandardPaths::Get().GetExecutablePath().utf8_string();
}

// The part after the last separator (the whole path when there is none).
std::string FileName(const std::string& path) {
    const size_t separator = path.rfind(PATH_SEP[0]);
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

bool SameFile(const wxString& a, const wxString& b) {
    return wxFileName(a).SameAs(wxFileName(b));
}

// Copies the program beside the target first and renames it over the target
// only when complete: a failed copy leaves the old copy whole, and no
// partial temporary file (a full disk stops the copy half way). The program
// that runs from the target itself is not copied onto itself. Returns
// whether the target is the program afterwards.
bool CopyProgram(const std::string& source, const std::string& target) {
    const wxString from = wxString::FromUTF8(source);
    const wxString to = wxString::FromUTF8(target);
    if (!wxFileExists(from)) return false;
    if (wxFileExists(to) && SameFile(from, to)) return true;
    const wxString temporary = to + ".new";
    if (wxCopyFile(from, temporary, true) && wxRenameFile(temporary, to, true)) return true;
    if (wxFileExists(temporary)) wxRemoveFile(temporary);
    return false;
}

void SetExpandString(HKEY key, const char* name, const std::string& data) {
    RegSetValueExA(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
}

HKEY OpenOrCreateUninstallKey() {
    // The key's name with a trailing backslash, which the registry accepts.
    const std::string name = std::string(components::kUninstallKey) + "\\";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        return key;
    }
    HKEY created = nullptr;
    if (RegCreateKeyA(HKEY_LOCAL_MACHINE, name.c_str(), &created) == ERROR_SUCCESS) {
        RegCloseKey(created);
    }
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, name.c_str(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        return key;
    }
    return nullptr;
}

}  // namespace

std::string UninstallerCopyPath(const std::string& directory) {
    const std::string base = directory.empty() ? components::SystemDirectory() : directory;
    if (base.empty()) return std::string();
    return base + PATH_SEP + FileName(RunningProgramPath());
}

bool RegisterUninstaller(const std::string& directory) {
    const std::string copy = UninstallerCopyPath(directory);
    if (copy.empty()) return false;
    // A key that names a missing program would offer a removal that cannot
    // start: without its copy, the program is not registered.
    if (!CopyProgram(RunningProgramPath(), copy)) return false;

    HKEY key = OpenOrCreateUninstallKey();
    if (!key) return false;
    // Quoted, so that a directory with blanks still names one program.
    SetExpandString(key, components::kUninstallStringValue,
                    "\"" + copy + "\"" + components::kUninstallSwitch);
    SetExpandString(key, components::kDisplayNameValue, components::kDisplayName);
    SetExpandString(key, components::kDisplayVersionValue,
                    wxString::Format("%d.%d", VersionMajor, VersionMinor).utf8_string());
    SetExpandString(key, components::kHelpLinkValue, faqPageUrl);
    SetExpandString(key, components::kUrlInfoAboutValue, faqPageUrl);
    SetExpandString(key, components::kPublisherValue, components::kPublisher);
    RegCloseKey(key);
    return true;
}
