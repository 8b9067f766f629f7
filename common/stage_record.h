// A record of the progress lines of a run, for its machine-readable report:
// every stage's label, result word, kind and details, as the coloured
// report showed them. It records only once started, so that runs without a
// report pay nothing.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

// What a stage's result word says: the stage worked, failed, or found
// something worth knowing that is no failure. The word's colour and the
// report's kind are both made from it.
enum class StageKind { kOk, kError, kNotice };

// "ok", "error" or "notice": the report's name of `kind`.
const char* StageKindName(StageKind kind);

struct RecordedStage {
    std::string label;    // "Opening Service Control Manager"
    std::string word;     // "OK", "ERROR", "Found - OK"
    std::string kind;     // StageKindName of the word's kind; empty while it has none
    std::string details;  // what the word and the lines after it add
};

// Starts recording (again, from nothing).
void StartStageRecord();
// The stages recorded so far, the last one possibly without its word yet.
const std::vector<RecordedStage>& RecordedStages();

// What the progress-line helpers tell the record: a stage's label and the
// text that shows it (before it is written); every text written
// (RecordStageText); and, once written, that the text since the label ends
// with the stage's result word, of `kind`.
void RecordStageLabel(const wxString& label, const wxString& written);
void RecordStageWord(StageKind kind);
void RecordStageText(const wxString& text);
