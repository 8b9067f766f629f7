// The log file, the error box with the system's text, and the progress-line
// helpers.
#include "common/log.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/msgdlg.h>

#include <cstdio>

#include "common/components.h"
#include "common/error_box.h"
#include "common/shared_texts.h"
#include "common/stage_record.h"

wxTextAttr NormalStyle;
wxTextAttr OkStyle;
wxTextAttr ErrorStyle;
wxTextAttr NoticeStyle;

namespace {

// Lines of the log alone (the library's messages, the texts of suppressed
// boxes) that wait for the current progress line to end, each with its line
// end.
wxArrayString keptLines;
bool logLineOpen = false;  // the log's last text did not end with a line end
// The last text written to the log was this suppressed box's line.
wxString lastBoxLine;

wxTextAttr MakeStyle(const wxColour& colour) {
    wxFont font(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                "Courier New");
    wxTextAttr style(colour, wxNullColour, font);
    // Every font property, with the size in points: the pixel-size flag
    // (also part of wxTEXT_ATTR_FONT) would read the 10 as pixels.
    style.SetFlags(wxTEXT_ATTR_TEXT_COLOUR | (wxTEXT_ATTR_FONT & ~wxTEXT_ATTR_FONT_PIXEL_SIZE));
    return style;
}

// Builds "<system>/LogFiles" and "<system>/LogFiles/Tessaguard", creating each
// when missing, and returns the log file's path; empty when the system
// directory cannot be had (the log is then not written anywhere).
wxString PrepareLogPath() {
    const std::string system = components::SystemDirectory();
    if (system.empty()) return wxString();
    wxString directory = wxString::FromUTF8(system) + components::kLogFilesSubdirectory;
    if (!wxDirExists(directory)) wxMkdir(directory, 0777);
    directory += components::kTessaguardSubdirectory;
    if (!wxDirExists(directory)) wxMkdir(directory, 0777);
    return directory + components::kProgramLog;
}

}  // namespace

void BuildTextStyles() {
    NormalStyle = MakeStyle(*wxStockGDI::GetColour(wxStockGDI::COLOUR_BLACK));
    OkStyle = MakeStyle(*wxStockGDI::GetColour(wxStockGDI::COLOUR_GREEN));
    ErrorStyle = MakeStyle(*wxStockGDI::GetColour(wxStockGDI::COLOUR_RED));
    NoticeStyle = MakeStyle(wxColour(0, 0, 255));
}

wxString LogFilePath() {
    return wxString::FromUTF8(components::ProgramLogPath());
}

void LogText(wxTextCtrl* target, wxString text) {
    if (target) target->AppendText(text);
    RecordStageText(text);
    const wxString path = PrepareLogPath();
    if (path.empty()) return;
    wxFFile log(path, "a+");
    if (!log.IsOpened()) return;  // the library has reported why
    // The system code page is UTF-8, whatever locale the process runs in.
    const wxScopedCharBuffer bytes = text.utf8_str();
    log.Write(bytes.data(), bytes.length());
    if (bytes.length() > 0) {
        logLineOpen = bytes.data()[bytes.length() - 1] != '\n';
        lastBoxLine.clear();
    }
    if (!logLineOpen) {
        for (const wxString& line : keptLines) {
            // A named string: the buffer points into it.
            const wxScopedCharBuffer lineBytes = line.utf8_str();
            log.Write(lineBytes.data(), lineBytes.length());
        }
        keptLines.clear();
    }
    log.Flush();
    log.Close();
}

void KeepLibraryMessage(const wxString& message) {
    keptLines.push_back("  (" + message + ")\n");
    if (!logLineOpen) LogText(nullptr, "");
}

void LogSuppressedBox(const wxString& text) {
    wxString line = text;
    while (line.EndsWith("\n") || line.EndsWith("\r")) line.RemoveLast();
    line += "\n";
    keptLines.push_back(line);
    RecordStageText(line);
    if (logLineOpen) return;
    LogText(nullptr, "");
    lastBoxLine = line;
}

void ShowSystemError(const char* what, DWORD errorCode) {
    if (errorCode == 0) errorCode = GetLastError();
    if (!ErrorBoxesShown()) {
        // Nobody sees a box: a support reader of the log still learns why.
        LogSuppressedBox(wxString(texts::kErrorPrefix) + what + ": " + SystemErrorText(errorCode));
        return;
    }
    LPSTR systemText = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
        nullptr, errorCode, 0, reinterpret_cast<LPSTR>(&systemText), 0, nullptr);
    char text[1024];
    snprintf(text, sizeof text, "  **ERROR:  %s: %s", what, systemText ? systemText : "");
    ShowErrorBox(text);
    LocalFree(systemText);
}

wxString WriteFatalReason(const wxString& reason) {
    // A named string: the buffer points into it.
    const wxString line = "tgsvc: " + reason + "\n";
    const wxScopedCharBuffer bytes = line.utf8_str();
    fwrite(bytes.data(), 1, bytes.length(), stderr);
    fflush(stderr);
    // The open line ends first, so that the lines that wait for it come
    // before the reason; a suppressed box that said just this is not
    // repeated.
    if (logLineOpen) LogText(nullptr, "\n");
    const wxString logLine = texts::kErrorPrefix + reason + "\n";
    if (logLine == lastBoxLine) return wxString();
    LogText(nullptr, logLine);
    return logLine;
}

wxString SystemErrorText(DWORD errorCode) {
    LPSTR systemText = nullptr;
    FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM,
        nullptr, errorCode, 0, reinterpret_cast<LPSTR>(&systemText), 0, nullptr);
    wxString text = systemText ? wxString::FromUTF8(systemText) : wxString();
    LocalFree(systemText);
    text.Trim();
    if (!text.empty()) text += " ";
    return text + wxString::Format("(error %lu)", static_cast<unsigned long>(errorCode));
}

void UseStyle(wxTextCtrl* target, const wxTextAttr& style) {
    if (target) target->SetDefaultStyle(style);
}

void BeginStage(wxTextCtrl* target, const wxString& label) {
    UseStyle(target, NormalStyle);
    const wxString written = wxString::Format("%-35s", label);
    RecordStageLabel(label, written);
    LogText(target, written);
}

const wxTextAttr& StyleOf(StageKind kind) {
    switch (kind) {
        case StageKind::kError:
            return ErrorStyle;
        case StageKind::kNotice:
            return NoticeStyle;
        case StageKind::kOk:
            break;
    }
    return OkStyle;
}

void EndStage(wxTextCtrl* target, StageKind kind, const wxString& resultWord) {
    UseStyle(target, StyleOf(kind));
    LogText(target, resultWord);
    RecordStageWord(kind);
    UseStyle(target, NormalStyle);
}

void LogStageAfterFailure(wxTextCtrl* target, const wxString& label, StageKind kind,
                          const wxString& resultWord) {
    if (logLineOpen) LogText(target, "\n");
    const wxString box = lastBoxLine;
    BeginStage(target, label);
    EndStage(target, kind, resultWord);
    lastBoxLine = box;
}
