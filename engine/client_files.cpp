// The game client files. The game directory may belong to another user,
// who can put links, FIFOs or other files where ours should go: every file
// and directory below it is reached through an open directory handle and
// made without following a link (platform/payload's ExtractPayloadIn and
// the directory-relative file calls), so nothing is ever written elsewhere.
#include "engine/client_files.h"

#include <wx/filefn.h>

#include "common/components.h"
#include "common/log.h"
#include "common/shared_texts.h"
#include "payload/tgpack.h"
#include "platform/payload.h"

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
// The names stay in the pieces they are known by (one row a file).
// clang-format off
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
// clang-format on

// The three directories, each an open handle (invalid when it could not
// be opened as a directory of its own: a link there is never followed).
class ClientFolders {
  public:
    explicit ClientFolders(const std::string& gameDirectory) {
        HANDLE game = OpenDirectoryNoFollowA(gameDirectory.c_str());
        if (game == INVALID_HANDLE_VALUE) return;
        tg_ = OpenSubdirectoryA(game, components::kTgSubdirectory + 1, TRUE);
        CloseHandle(game);
        if (tg_ == INVALID_HANDLE_VALUE) return;
        htm_ = OpenSubdirectoryA(tg_, components::kHtmSubdirectory + 1, TRUE);
        dll_ = OpenSubdirectoryA(tg_, components::kDllSubdirectory + 1, TRUE);
        // What an interrupted earlier run left in them goes first.
        for (HANDLE folder : {tg_, htm_, dll_}) {
            if (folder != INVALID_HANDLE_VALUE) RemoveLeftoverTemporaryFilesIn(folder);
        }
    }
    ~ClientFolders() {
        for (HANDLE folder : {tg_, htm_, dll_}) {
            if (folder != INVALID_HANDLE_VALUE) CloseHandle(folder);
        }
    }
    ClientFolders(const ClientFolders&) = delete;
    ClientFolders& operator=(const ClientFolders&) = delete;

    HANDLE operator[](Folder folder) const {
        return folder == Folder::Tg ? tg_ : folder == Folder::Htm ? htm_ : dll_;
    }

  private:
    HANDLE tg_ = INVALID_HANDLE_VALUE;
    HANDLE htm_ = INVALID_HANDLE_VALUE;
    HANDLE dll_ = INVALID_HANDLE_VALUE;
};

// The path as the messages name it.
wxString PathOf(const std::string& gameDirectory, Folder folder, const char* name) {
    wxString path = wxString::FromUTF8(gameDirectory) + components::kTgSubdirectory;
    if (folder == Folder::Htm) path += components::kHtmSubdirectory;
    if (folder == Folder::Dll) path += components::kDllSubdirectory;
    return path + wxString::FromUTF8(name);
}

bool IsRegularFile(DWORD attributes) {
    return attributes != INVALID_FILE_ATTRIBUTES &&
           !(attributes &
             (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE));
}

// Returns whether every file was written (or kept).
bool WriteClientFiles(wxTextCtrl* text, const std::string& gameDirectory,
                      const ClientFolders& folders, bool noOverwrite) {
    bool all = true;
    for (const ClientFile& file : clientFiles) {
        const HANDLE folder = folders[file.folder];
        const char* name = file.name + 1;  // without its separator
        // Only a file of our kind counts as one to keep; anything else at
        // the name (a link, a FIFO) is this file's failure.
        if (noOverwrite && IsRegularFile(GetFileAttributesInA(folder, name))) continue;
        if (folder != INVALID_HANDLE_VALUE &&
            ExtractPayloadIn(folder, name, file.entry) == kPayloadWritten) {
            continue;
        }
        // The path is plain text here, never a format.
        LogText(text, *file.failure ? wxString(file.failure)
                                    : "ERROR - Failed to extract " +
                                          PathOf(gameDirectory, file.folder, file.name) + "\n");
        all = false;
    }
    return all;
}

// The configuration holds exactly the one line that switches the client on,
// ended with a carriage return and a line feed. What was there before must
// be a file that opens (never a link, a FIFO or a device); it is replaced
// whole by a new file. Returns whether the file could be opened; `complete`
// tells whether the new file took its place.
bool WriteClientConfiguration(const ClientFolders& folders, bool* complete) {
    *complete = false;
    const HANDLE tg = folders[Folder::Tg];
    if (tg == INVALID_HANDLE_VALUE) return false;
    const char* name = components::kClientConfigFile + 1;
    if (GetFileAttributesInA(tg, name) != INVALID_FILE_ATTRIBUTES) {
        HANDLE existing = OpenFileInA(tg, name);
        if (existing == INVALID_HANDLE_VALUE) return false;
        CloseHandle(existing);
    }
    char temporary[64];
    HANDLE file = CreateTemporaryFileInA(tg, temporary, sizeof temporary);
    if (file == INVALID_HANDLE_VALUE) return false;
    const std::string line = std::string(components::kClientConfigLine) + "\r\n";
    DWORD written = 0;
    // As before, a write that fails after the file opened has no line of its
    // own; the run's end tells it.
    *complete = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                written == line.size() && SetFileRunnable(file, FALSE);
    CloseHandle(file);
    if (*complete) *complete = MoveFileInA(tg, temporary, name);
    if (!*complete) DeleteFileInA(tg, temporary);
    return true;
}

}  // namespace

bool InstallClientFiles(wxTextCtrl* text, const std::string& gameDirectory, bool noOverwrite) {
    BeginStage(text, "Installing Tessaguard DLLs");
    const bool gameExists = wxDirExists(wxString::FromUTF8(gameDirectory));
    if (!gameExists) LogText(text, "ERROR - Install drectory doesn't exist\n");
    // The folders are made only when the game directory exists.
    const ClientFolders folders(gameExists ? gameDirectory : std::string());
    bool written = gameExists && WriteClientFiles(text, gameDirectory, folders, noOverwrite);
    EndStage(text, StageKind::kOk, texts::kOkWord);

    BeginStage(text, "Enabling Tessaguard Client");
    bool configured = false;
    if (WriteClientConfiguration(folders, &configured)) {
        EndStage(text, StageKind::kOk, texts::kOkWord);
        written = written && configured;
    } else {
        LogText(text, "ERROR - Failed to write tgclgame.cfg\n");
        written = false;
    }
    return written;
}
