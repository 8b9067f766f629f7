// The records of the stages a sequence shows: every stage's label, result
// word, kind and details, as the coloured report showed them. A sequence
// keeps a recording while it runs and returns what it recorded with its
// end; the run hands all of them to its machine-readable report.
#pragma once

#include <wx/string.h>

#include <optional>
#include <string>
#include <vector>

// What a stage's result word says: the stage worked, failed, or found
// something worth knowing that is no failure. The word's colour and the
// report's kind are both made from it.
enum class StageKind { kOk, kError, kNotice };

// "ok", "error" or "notice": the report's name of `kind`.
const char* StageKindName(StageKind kind);

struct RecordedStage {
    std::string label;              // "Opening Service Control Manager"
    std::string word;               // "OK", "ERROR", "Found - OK"
    std::optional<StageKind> kind;  // empty while the stage has no word
    std::string details;            // what the word and the lines after it add
};

using StageRecords = std::vector<RecordedStage>;

// Adds `line` to the details of the last of `stages` that has its word, as
// the progress-line helpers do with the text written after it (nothing when
// there is none).
void AddLineToLastStage(StageRecords& stages, const wxString& line);

// The stages shown while it exists. The progress-line helpers write into the
// innermost recording; with none, nothing is recorded. Not copied: it is the
// one place the stages of its scope go.
class StageRecording {
  public:
    StageRecording();
    ~StageRecording();
    StageRecording(const StageRecording&) = delete;
    StageRecording& operator=(const StageRecording&) = delete;

    // The stages recorded so far, the last one possibly without its word;
    // the recording goes on from nothing.
    StageRecords Take();

  private:
    friend void RecordStageLabel(const wxString& label, const wxString& written);
    friend void RecordStageWord(StageKind kind);
    friend void RecordStageText(const wxString& text);

    std::string UnlabelledStageName() const;

    StageRecords stages_;
    // Text written between a label and its word ("None Found - " before
    // "OK") is the start of the word.
    std::string pendingWordStart_;
    // The label as written, which the next text starts with: not part of
    // the word.
    std::string labelText_;
    StageRecording* outer_;
};

// What the progress-line helpers tell the innermost recording: a stage's
// label and the text that shows it (before it is written); every text
// written (RecordStageText); and, once written, that the text since the
// label ends with the stage's result word, of `kind`.
void RecordStageLabel(const wxString& label, const wxString& written);
void RecordStageWord(StageKind kind);
void RecordStageText(const wxString& text);
