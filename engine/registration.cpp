// The uninstall registration.
#include "engine/registration.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include <memory>

#include "common/components.h"
#include "common/program_version.h"
#include "payload/tgpack.h"
#include "site_settings.h"

namespace {

std::string RunningProgramPath() {
    return wxStandardPaths::Get().GetExecutablePath().utf8_string();
}

bool SameFile(const wxString& a, const wxString& b) {
    return wxFileName(a).SameAs(wxFileName(b));
}

// Closes a handle of the file calls at the end of its scope.
struct HandleCloser {
    void operator()(void* handle) const { CloseHandle(handle); }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;
ScopedHandle Own(HANDLE handle) {
    return ScopedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

// Copies the open file `from` into a new temporary file inside `directory`,
// which may run once complete; its name goes to `temporary`.
bool WriteCopy(HANDLE from, HANDLE directory, char* temporary, DWORD temporarySize) {
    ScopedHandle to = Own(CreateTemporaryFileInA(directory, temporary, temporarySize));
    if (!to) return false;
    std::unique_ptr<char[]> buffer(new char[64 * 1024]);
    for (;;) {
        DWORD read = 0, written = 0;
        if (!ReadFile(from, buffer.get(), 64 * 1024, &read, nullptr)) return false;
        if (read == 0) break;
        if (!WriteFile(to.get(), buffer.get(), read, &written, nullptr)) return false;
    }
    return SetFileRunnable(to.get(), TRUE) && CloseHandle(to.release());
}

// Copies the running program (the file that runs, whatever its name names
// now) into a new file inside the target's directory, made without
// following a link, and renames it over the target only when complete: a
// failed copy leaves the old copy whole. The program that runs from the
// target itself is not copied onto itself. A failure is told through the
// library's log, as the library's own copy would. Returns whether the
// target is the program afterwards (a full disk leaves no temporary file).
bool CopyProgram(const std::string& source, const std::string& target) {
    const wxString to = wxString::FromUTF8(target);
    if (!wxFileExists(wxString::FromUTF8(source))) return false;
    if (wxFileExists(to) && SameFile(wxString::FromUTF8(source), to)) return true;
    const size_t separator = target.rfind(PATH_SEP[0]);
    const std::string directoryPath = separator == 0 ? PATH_SEP : target.substr(0, separator);
    const std::string name = target.substr(separator + 1);
    ScopedHandle program = Own(OpenRunningProgramFile());
    ScopedHandle directory = Own(OpenDirectoryNoFollowA(directoryPath.c_str()));
    char temporary[64] = "";
    if (directory) RemoveLeftoverTemporaryFilesIn(directory.get());
    if (program && directory &&
        WriteCopy(program.get(), directory.get(), temporary, sizeof temporary) &&
        MoveFileInA(directory.get(), temporary, name.c_str())) {
        return true;
    }
    const DWORD error = GetLastError();
    if (directory && temporary[0]) DeleteFileInA(directory.get(), temporary);
    wxLogError("Failed to copy the file '%s' to '%s' (error %lu)", wxString::FromUTF8(source), to,
               static_cast<unsigned long>(error));
    return false;
}

void SetExpandString(HKEY key, const char* name, const std::string& data) {
    RegSetValueExA(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
}

void SetNumber(HKEY key, const char* name, DWORD value) {
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// What the install puts in the system directory, in KiB rounded up: the
// two service programs and the copy. The driver goes there only when the
// service tests or a game load it, and the game's client files belong to
// the game's own size.
DWORD EstimatedSizeKiB(const std::string& copy) {
    unsigned long long bytes = static_cast<unsigned long long>(tgpack::TessSvcA_exe.rawSize) +
                               tgpack::TessSvcB_exe.rawSize;
    const wxULongLong copySize = wxFileName::GetSize(wxString::FromUTF8(copy));
    if (copySize != wxInvalidSize) bytes += copySize.GetValue();
    return static_cast<DWORD>((bytes + 1023) / 1024);
}

// The values that deployment tools and the system's list read besides the
// six of the entry: the quiet removal, the place, the icon, the size, and
// no Modify or Repair buttons (the program offers neither).
void SetDeploymentValues(HKEY key, const std::string& copy) {
    SetExpandString(key, components::kQuietUninstallStringValue,
                    "\"" + copy + "\"" + components::kQuietUninstallSwitches);
    SetExpandString(key, components::kInstallLocationValue, components::SystemDirectory());
    SetExpandString(key, components::kDisplayIconValue, copy + ",0");
    SetNumber(key, components::kEstimatedSizeValue, EstimatedSizeKiB(copy));
    SetNumber(key, components::kNoModifyValue, 1);
    SetNumber(key, components::kNoRepairValue, 1);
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
    return base + PATH_SEP + components::kUninstallerCopyName;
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
    SetExpandString(key, components::kDisplayVersionValue, ProgramVersionText());
    SetExpandString(key, components::kHelpLinkValue, faqPageUrl);
    SetExpandString(key, components::kUrlInfoAboutValue, faqPageUrl);
    SetExpandString(key, components::kPublisherValue, components::kPublisher);
    SetDeploymentValues(key, copy);
    RegCloseKey(key);
    return true;
}

std::string RegisteredUninstallerCopy() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, components::kUninstallKey, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return std::string();
    }
    char data[4096];
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    const LONG read = RegQueryValueExA(key, components::kUninstallStringValue, nullptr, &type,
                                       reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || (type != REG_EXPAND_SZ && type != REG_SZ)) return std::string();
    data[size] = '\0';
    std::string command(data);
    // "<copy>" -u, as written here; <copy> -u, as the specified form reads.
    const std::string suffix = components::kUninstallSwitch;
    if (!command.ends_with(suffix)) return std::string();
    command.resize(command.size() - suffix.size());
    if (command.size() >= 2 && command.front() == '"' && command.back() == '"') {
        command = command.substr(1, command.size() - 2);
    }
    return command;
}
