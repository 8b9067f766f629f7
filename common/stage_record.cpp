// The records of a sequence's stages (see stage_record.h).
#include "common/stage_record.h"

namespace {

// The recording the progress-line helpers write into: the innermost one
// alive, null when none is.
StageRecording* innermost = nullptr;

// The details of one stage stop growing here: a stage that dumps a service
// log keeps its first lines, and the report stays small.
constexpr size_t kMaxDetails = 4096;

std::string Trimmed(const wxString& text) {
    wxString trimmed = text;
    trimmed.Trim(true).Trim(false);
    return trimmed.utf8_string();
}

void AddDetails(RecordedStage& stage, const std::string& text) {
    if (text.empty() || stage.details.size() >= kMaxDetails) return;
    if (!stage.details.empty()) stage.details += "\n";
    stage.details += text.substr(0, kMaxDetails - stage.details.size());
}

}  // namespace

const char* StageKindName(StageKind kind) {
    switch (kind) {
        case StageKind::kError:
            return "error";
        case StageKind::kNotice:
            return "notice";
        case StageKind::kOk:
            break;
    }
    return "ok";
}

void AddLineToLastStage(StageRecords& stages, const wxString& line) {
    if (stages.empty() || stages.back().word.empty()) return;
    AddDetails(stages.back(), Trimmed(line));
}

StageRecording::StageRecording() : outer_(innermost) {
    innermost = this;
}

StageRecording::~StageRecording() {
    innermost = outer_;
}

StageRecords StageRecording::Take() {
    StageRecords taken;
    taken.swap(stages_);
    pendingWordStart_.clear();
    labelText_.clear();
    return taken;
}

// A stage without a label of its own ("Extracting ... to:" and its path on
// lines before it) is named by the last such heading line, else by the
// stage before it.
std::string StageRecording::UnlabelledStageName() const {
    if (stages_.empty()) return "(unnamed stage)";
    const std::string& details = stages_.back().details;
    size_t end = details.size();
    while (end > 0) {
        const size_t start = details.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        const std::string line = Trimmed(wxString::FromUTF8(details.substr(from, end - from)));
        if (line.ends_with(":")) return line;
        if (start == std::string::npos) break;
        end = start;
    }
    return stages_.back().label;
}

void RecordStageLabel(const wxString& label, const wxString& written) {
    if (!innermost) return;
    StageRecording& recording = *innermost;
    std::string name = Trimmed(label);
    if (name.empty()) name = recording.UnlabelledStageName();
    recording.stages_.push_back(RecordedStage{name, "", std::nullopt, ""});
    recording.pendingWordStart_.clear();
    recording.labelText_ = written.utf8_string();
}

// "ERROR (Could not open TessSvcA: error 5)" is the word "ERROR" with its
// reason as details; "ERROR:" is "ERROR", its reason follows on the line.
void RecordStageWord(StageKind kind) {
    if (!innermost) return;
    StageRecording& recording = *innermost;
    if (recording.stages_.empty() || !recording.stages_.back().word.empty()) return;
    RecordedStage& stage = recording.stages_.back();
    wxString text = wxString::FromUTF8(recording.pendingWordStart_);
    recording.pendingWordStart_.clear();
    text.Trim(true).Trim(false);
    wxString rest;
    const int parenthesis = text.Find(" (");
    if (parenthesis != wxNOT_FOUND && text.EndsWith(")")) {
        rest = text.Mid(parenthesis + 2, text.length() - parenthesis - 3);
        text = text.Left(parenthesis);
    }
    if (text.EndsWith(":")) text.RemoveLast();
    stage.word = Trimmed(text);
    stage.kind = kind;
    AddDetails(stage, Trimmed(rest));
}

void RecordStageText(const wxString& text) {
    if (!innermost) return;
    StageRecording& recording = *innermost;
    if (recording.stages_.empty()) return;
    if (recording.stages_.back().word.empty()) {
        std::string bytes = text.utf8_string();
        const std::string& labelText = recording.labelText_;
        if (!labelText.empty() && bytes.starts_with(labelText)) bytes.erase(0, labelText.size());
        recording.labelText_.clear();
        if (recording.pendingWordStart_.size() < kMaxDetails) recording.pendingWordStart_ += bytes;
        return;
    }
    AddLineToLastStage(recording.stages_, text);
}
