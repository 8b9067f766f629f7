// The program's report: text to the screen and the log file at once, error
// boxes with the system's text, and the progress-line convention that the
// install, uninstall and test sequences share.
#pragma once

#include <wx/string.h>
#include <wx/textctrl.h>

#include "common/stage_record.h"
#include "platform/win32.h"

// Styles of the progress text: Courier New 10 pt in black, green, red and
// blue. Build them with BuildTextStyles() at the start of each run.
extern wxTextAttr NormalStyle;
extern wxTextAttr OkStyle;
extern wxTextAttr ErrorStyle;
extern wxTextAttr NoticeStyle;
void BuildTextStyles();

// Appends `text` to `target` (when not null) and to the log file. The log is
// opened, written, flushed and closed on every call, so it is complete on
// disk at every moment.
void LogText(wxTextCtrl* target, wxString text);

// Keeps a message of the library's own log (a copy that failed, a directory
// that could not be made) for the log file. It is written on a line of its
// own once the progress line being written has ended.
void KeepLibraryMessage(const wxString& message);

// The text of a box that no-display suppressed, for the log alone: on a line
// of its own (without its own trailing line ends) once the progress line
// being written has ended.
void LogSuppressedBox(const wxString& text);

// "  **ERROR:  <what>: <system text>" in a box; when error boxes are off
// (no-display), the same with the error code in the log instead
// (LogSuppressedBox, the system text as SystemErrorText gives it).
// An error code of 0 means the thread's last error.
void ShowSystemError(const char* what, DWORD errorCode);

// The log file: system directory + "/LogFiles/Tessaguard/tgsvc.log".
wxString LogFilePath();

// The words of a fatal end, in every mode: "tgsvc: <reason>" on standard
// error and "  **ERROR:  <reason>" on a line of its own at the end of the
// log. The box, where there is one, is the caller's; ending the process is
// the shell's, right after this. Returns the line written to the log, empty
// when a suppressed box had just said the same.
wxString WriteFatalReason(const wxString& reason);

// The system's text for `errorCode` (FormatMessageA), without its line end,
// followed by " (error N)".
wxString SystemErrorText(DWORD errorCode);

// `style` for the text that follows in `target`, when there is one.
void UseStyle(wxTextCtrl* target, const wxTextAttr& style);

// The style that shows a result word of `kind`: green, red or blue.
const wxTextAttr& StyleOf(StageKind kind);

// One stage of a progress report: its label padded to 35 characters, then,
// once the work is done, its result word (which carries its own line end)
// in the colour of its kind, then the normal style again.
void BeginStage(wxTextCtrl* target, const wxString& label);
void EndStage(wxTextCtrl* target, StageKind kind, const wxString& resultWord);

// A stage that follows a failed one before the run ends (putting back what
// the run had removed): on a line of its own, after the lines that wait for
// the open line to end; a suppressed box before it stays the last word, so
// that a fatal reason that says the same is not repeated after it.
void LogStageAfterFailure(wxTextCtrl* target, const wxString& label, StageKind kind,
                          const wxString& resultWord);
