// The service log dump (see service_logs.h).
#include "servicetest/service_logs.h"

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include "common/components.h"

namespace {

// The bytes from the file's last 1024-byte boundary to its end, read 1024 at
// a time until a read yields nothing; the buffer keeps the last read that
// yielded bytes, followed by a zero. Returns how many reads yielded bytes.
//
// The reads start at the last boundary before the end rather than at the
// beginning: the same piece, without reading the whole of a long log on the
// GUI thread.
int ReadLastPiece(const wxString& path, char (&buffer)[kLogPieceSize + 4]) {
    wxLogNull quiet;  // a missing or unreadable log is reported as "[EMPTY]"
    if (!wxFileExists(path)) return 0;
    wxFile file;
    if (!file.Open(path, wxFile::read)) return 0;
    const wxFileOffset length = file.Length();
    if (length > 0) file.Seek(((length - 1) / kLogPieceSize) * kLogPieceSize);
    int reads = 0;
    for (;;) {
        const ssize_t got = file.Read(buffer, kLogPieceSize);
        if (got < 1) break;
        buffer[got] = '\0';
        ++reads;
    }
    return reads;
}

}  // namespace

void DumpServiceLog(TestRun& run, const std::string& path, const char* name) {
    char buffer[kLogPieceSize + 4] = {};
    const int reads = ReadLastPiece(PathText(path), buffer);
    wxString text = reads > 0 ? BytesAsText(buffer, kLogPieceSize) : wxString("[EMPTY]");
    // The services end their lines as the system does (CR LF on Windows);
    // the report ends each line itself.
    text.Replace("\r\n", "\n");
    // The service logs are the administrator's alone (they name what every
    // user asked of the services); the setup log and the JSON report are
    // readable by all. So the piece is shown in the report on the screen
    // only, never copied into those files.
    if (wxTextCtrl* target = run.Text()) {
        target->AppendText(wxString::Format("  %s:  ", name) + text + "\n");
    }
}

void DumpServiceLogA(TestRun& run) {
    DumpServiceLog(run, components::ServiceLogPathA(), "TessSvcA.log");
}

void DumpServiceLogB(TestRun& run) {
    DumpServiceLog(run, components::ServiceLogPathB(), "TessSvcB.log");
}
