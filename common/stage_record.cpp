// The record of a run's stages (see stage_record.h).
#include "common/stage_record.h"

namespace {

bool recording = false;
std::vector<RecordedStage> stages;
// Text written between a label and its word ("None Found - " before "OK")
// is the start of the word.
std::string pendingWordStart;
// The label as written, which the next text starts with: not part of the
// word.
std::string labelText;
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

void StartStageRecord() {
    recording = true;
    stages.clear();
}

const std::vector<RecordedStage>& RecordedStages() {
    return stages;
}

// A stage without a label of its own ("Extracting ... to:" and its path on
// lines before it) is named by the last such heading line, else by the
// stage before it.
std::string UnlabelledStageName() {
    if (stages.empty()) return "(unnamed stage)";
    const std::string& details = stages.back().details;
    size_t end = details.size();
    while (end > 0) {
        const size_t start = details.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        const std::string line = Trimmed(wxString::FromUTF8(details.substr(from, end - from)));
        if (line.ends_with(":")) return line;
        if (start == std::string::npos) break;
        end = start;
    }
    return stages.back().label;
}

void RecordStageLabel(const wxString& label, const wxString& written) {
    if (!recording) return;
    std::string name = Trimmed(label);
    if (name.empty()) name = UnlabelledStageName();
    stages.push_back(RecordedStage{name, "", "", ""});
    pendingWordStart.clear();
    labelText = written.utf8_string();
}

// "ERROR (Could not open TessSvcA: error 5)" is the word "ERROR" with its
// reason as details; "ERROR:" is "ERROR", its reason follows on the line.
void RecordStageWord(StageKind kind) {
    if (!recording || stages.empty() || !stages.back().word.empty()) return;
    RecordedStage& stage = stages.back();
    wxString text = wxString::FromUTF8(pendingWordStart);
    pendingWordStart.clear();
    text.Trim(true).Trim(false);
    wxString rest;
    const int parenthesis = text.Find(" (");
    if (parenthesis != wxNOT_FOUND && text.EndsWith(")")) {
        rest = text.Mid(parenthesis + 2, text.length() - parenthesis - 3);
        text = text.Left(parenthesis);
    }
    if (text.EndsWith(":")) text.RemoveLast();
    stage.word = Trimmed(text);
    stage.kind = StageKindName(kind);
    AddDetails(stage, Trimmed(rest));
}

void RecordStageText(const wxString& text) {
    if (!recording || stages.empty()) return;
    if (stages.back().word.empty()) {
        std::string bytes = text.utf8_string();
        if (!labelText.empty() && bytes.starts_with(labelText)) bytes.erase(0, labelText.size());
        labelText.clear();
        if (pendingWordStart.size() < kMaxDetails) pendingWordStart += bytes;
        return;
    }
    AddDetails(stages.back(), Trimmed(text));
}
