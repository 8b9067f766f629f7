// The start of a run's log: a fresh one, or one that goes on, and its banner.
#include "app/log_start.h"

#include <wx/datetime.h>
#include <wx/filefn.h>
#include <wx/utils.h>

#include "common/error_box.h"
#include "common/log.h"
#include "common/program_version.h"
#include "common/shared_texts.h"
#include "platform/process.h"

namespace {

void DeletePreviousLog() {
    const wxString path = LogFilePath();
    // A missing file is no error; an unknown log path names no file at all.
    if (!path.empty()) DeleteFileA(path.utf8_str());
}

void WriteBanner() {
    LogText(nullptr, wxString::Format("Starting Tessaguard Service Installer (v%d.%d) (%s)\n",
                                      VersionMajor, VersionMinor, wxDateTime::Now().Format("%c")));
    LogText(nullptr, wxString::Format("  %s %s\n", wxGetOsDescription(),
                                      IsSystem64Bit() ? "64-bit" : "32-bit"));
    // No line end: the next text written to the log continues this line.
    LogText(nullptr, texts::kPayloadIncludedLine);
}

}  // namespace

void StartFreshLog() {
    // A box that no-display suppresses still says its text in the log.
    SetSuppressedBoxSink(&LogSuppressedBox);
    DeletePreviousLog();
    WriteBanner();
}

void ContinueLog() {
    SetSuppressedBoxSink(&LogSuppressedBox);
    // One empty line between the earlier run's last line and this banner.
    const wxString path = LogFilePath();
    if (!path.empty() && wxFileExists(path)) LogText(nullptr, "\n\n");
    WriteBanner();
}
