// A record of the progress lines of a run, for its machine-readable report:
// every stage's label, result word, kind and details, as the coloured
// report showed them. It records only once started, so that runs without a
// report pay nothing.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

class wxTextAttr;

struct RecordedStage {
    std::string label;    // "Opening Service Control Manager"
    std::string word;     // "OK", "ERROR", "Found - OK"
    std::string kind;     // "ok", "error" or "notice", from the word's colour
    std::string details;  // what the word and the lines after it add
};

// Starts recording (again, from nothing). A word's kind comes from the shared
// style it is written in (ErrorStyle: error, NoticeStyle: notice, else ok).
void StartStageRecord();
// The stages recorded so far, the last one possibly without its word yet.
const std::vector<RecordedStage>& RecordedStages();

// What the progress-line helpers tell the record: a stage's label and the
// text that shows it (before it is written); every text written
// (RecordStageText); and, once written, that the text since the label ends
// with the stage's result word, in `style`.
void RecordStageLabel(const wxString& label, const wxString& written);
void RecordStageWord(const wxTextAttr& style);
void RecordStageText(const wxString& text);
