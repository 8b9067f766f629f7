// The game client files.
#include "engine/client_files.h"

#include <wx/filefn.h>
#include <wx/textfile.h>
#include <wx/convauto.h>

#include "app/log.h"
#include "engine/components.h"
#include "payload/tgpack.h"

namespace {

enum class Folder { Tg, Htm, Dll };

// One client file: where it goes, which entry it is written from, and the
// message when that fails (empty: "ERROR - Failed to extract " and the path).
struct ClientFile {
    Folder folder;
    const char* name;
    const PayloadEntry& entry;
    const char* failure;
};

// In the order in which they are written. The same library is written under
// several names; three fixed messages name the entry rather than the file.
const ClientFile clientFiles[] = {
    {Folder::Tg, PATH_SEP "tgsv.dll", tgpack::tgsv_dll, "ERROR - Failed to extract tgsv.dll\n"},
    {Folder::Tg, PATH_SEP "tgcls.dll", tgpack::tgcl_dll, "ERROR - Failed to extract tgcl.dll\n"},
    {Folder::Tg, PATH_SEP "tgags.dll", tgpack::tgag_dll, "ERROR - Failed to extract tgag.dll\n"},
    {Folder::Tg, PATH_SEP "tgcl.dll", tgpack::tgcl_dll, "ERROR - Failed to extract tgcl.dll\n"},
    {Folder::Tg, PATH_SEP "tgag.dll", tgpack::tgag_dll, "ERROR - Failed to extract tgag.dll\n"},
    {Folder::Tg, PATH_SEP "tgns_c.dat", tgpack::tgns_c_dat, "ERROR - Failed to extract tgns.dat\n"},
    {Folder::Htm, PATH_SEP "kt" "001842" ".htm", tgpack::kt001842_htm, ""},
    {Folder::Htm, PATH_SEP "kq" "002284" ".htm", tgpack::kq002284_htm, ""},
    {Folder::Htm, PATH_SEP "kr" "001374" ".htm", tgpack::kr001374_htm, ""},
    {Folder::Dll, PATH_SEP "kq" "002284" ".dll", tgpack::tgcl_dll, ""},
    {Folder::Dll, PATH_SEP "kr" "001374" ".dll", tgpack::tgag_dll, ""},
    {Folder::Dll, PATH_SEP "kt" "001842" ".dll", tgpack::tgsv_dll, ""},
};

struct ClientFolders {
    wxString tg, htm, dll;

    explicit ClientFolders(const std::string& gameDirectory)
        : tg(wxString::FromUTF8(gameDirectory) + components::kTgSubdirectory),
          htm(tg + components::kHtmSubdirectory),
          dll(tg + components::kDllSubdirectory) {}

    const wxString& operator[](Folder folder) const {
        return folder == Folder::Tg ? tg : folder == Folder::Htm ? htm : dll;
    }
};

void MakeFolders(const ClientFolders& folders) {
    for (const wxString* folder : {&folders.tg, &folders.htm, &folders.dll}) {
        if (!wxDirExists(*folder)) wxMkdir(*folder, 0777);
    }
}

// Returns whether every file was written (or kept).
bool WriteClientFiles(wxTextCtrl* text, const ClientFolders& folders, bool noOverwrite) {
    bool all = true;
    for (const ClientFile& file : clientFiles) {
        const wxString path = folders[file.folder] + file.name;
        if (noOverwrite && wxFileExists(path)) continue;
        if (ExtractPayloadEntry(file.entry, path.utf8_str()) == kPayloadWritten) continue;
        // The path is plain text here, never a format.
        LogText(text, *file.failure ? wxString(file.failure)
                                    : "ERROR - Failed to extract " + path + "\n");
        all = false;
    }
    return all;
}

// The configuration holds exactly the one line that switches the client on,
// ended with a carriage return and a line feed.
bool WriteClientConfiguration(const ClientFolders& folders) {
    wxTextFile configuration(folders.tg + components::kClientConfigFile);
    if (!configuration.Exists()) configuration.Create();
    if (!configuration.Open(wxConvAuto())) return false;
    configuration.Clear();
    configuration.AddLine(components::kClientConfigLine, wxTextFileType_Dos);
    configuration.Write(wxTextFileType_None);
    configuration.Close();
    return true;
}

}  // namespace

bool InstallClientFiles(wxTextCtrl* text, const std::string& gameDirectory, bool noOverwrite) {
    const ClientFolders folders(gameDirectory);
    BeginStage(text, "Installing Tessaguard DLLs");
    bool written = false;
    if (!wxDirExists(wxString::FromUTF8(gameDirectory))) {
        LogText(text, "ERROR - Install drectory doesn't exist\n");
    } else {
        MakeFolders(folders);
        written = WriteClientFiles(text, folders, noOverwrite);
    }
    EndStage(text, OkStyle, "OK\n");

    BeginStage(text, "Enabling Tessaguard Client");
    if (WriteClientConfiguration(folders)) {
        EndStage(text, OkStyle, "OK\n");
    } else {
        LogText(text, "ERROR - Failed to write tgclgame.cfg\n");
        written = false;
    }
    return written;
}
