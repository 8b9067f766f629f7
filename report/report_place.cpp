// Where a report may not be written (see report_place.h).
#include "report/report_place.h"

#include <wx/filename.h>

#include <vector>

#include "common/components.h"

namespace {

// The volume's serial number and both halves of the file index together identify a directory
// whatever path led to it, so equality must cover all three.
struct FileIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    bool operator==(const FileIdentity&) const = default;
};

bool IdentityOf(HANDLE handle, FileIdentity* identity) {
    BY_HANDLE_FILE_INFORMATION information;
    if (!GetFileInformationByHandle(handle, &information)) return false;
    *identity = {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                 information.nFileIndexLow};
    return true;
}

std::vector<std::string> SystemFolders() {
    const std::string system = components::SystemDirectory();
    // Without this stop, an empty system directory would turn the joined names below into paths
    // from the root.
    if (system.empty()) return {};
    return {system, system + PATH_SEP "config", system + PATH_SEP "drivers",
            system + components::kLogFilesSubdirectory, components::LogDirectory()};
}

// "dir" as an absolute path with "." and ".." worked out, ending in a
// separator.
wxString NormalDirectory(const wxString& directory) {
    // DirName takes the last part as a directory too. The separator that GetPath adds keeps
    // "C:\Windows\System32x\" from matching "C:\Windows\System32\" in StartsWith.
    wxFileName name = wxFileName::DirName(directory);
    name.MakeAbsolute();
    return name.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
}

bool StartsWith(const wxString& text, const wxString& start) {
    return wxFileName::IsCaseSensitive() ? text.StartsWith(start)
                                         : text.Lower().StartsWith(start.Lower());
}

}  // namespace

bool IsSystemFolder(HANDLE directory) {
    FileIdentity identity;
    if (!IdentityOf(directory, &identity)) return false;
    for (const std::string& folder : SystemFolders()) {
        HANDLE handle = OpenDirectoryNoFollowA(folder.c_str());
        // A folder that cannot be opened, such as a missing one, is passed over so that the rest
        // are still compared.
        if (handle == INVALID_HANDLE_VALUE) continue;
        FileIdentity folderIdentity;
        // Compared before the handle is closed: a file index is sure to stay with one directory
        // only while that directory is open.
        const bool same = IdentityOf(handle, &folderIdentity) && folderIdentity == identity;
        CloseHandle(handle);
        if (same) return true;
    }
    return false;
}

bool IsInSystemFolders(const std::string& path) {
    const std::string system = components::SystemDirectory();
    if (system.empty()) return false;
    wxFileName file(wxString::FromUTF8(path));
    file.MakeAbsolute();
    const wxString directory = file.GetPath(wxPATH_GET_VOLUME | wxPATH_GET_SEPARATOR);
    // This text test covers any depth below the system directory; the identity test further down
    // matches just the listed folders themselves.
    if (StartsWith(directory, NormalDirectory(wxString::FromUTF8(system)))) return true;
    HANDLE handle = OpenDirectoryNoFollowA(directory.utf8_string().c_str());
    if (handle == INVALID_HANDLE_VALUE) return false;
    const bool systemFolder = IsSystemFolder(handle);
    CloseHandle(handle);
    return systemFolder;
}
