// The record of a run's stages (see stage_record.h).
#include "common/stage_record.h"

#include <wx/textctrl.h>

#include "common/log.h"

namespace {

bool recording = false;
std::vector<RecordedStage> stages;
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

std::string KindOf(const wxTextAttr& style) {
    const wxColour colour = style.GetTextColour();
    if (colour == ErrorStyle.GetTextColour()) return "error";
    if (colour == NoticeStyle.GetTextColour()) return "notice";
    return "ok";
}

}  // namespace

void StartStageRecord() {
    recording = true;
    stages.clear();
}

const std::vector<RecordedStage>& RecordedStages() {
    return stages;
}

void RecordStageLabel(const wxString& label) {
    if (!recording) return;
    stages.push_back(RecordedStage{Trimmed(label), "", "", ""});
}

// "ERROR (Could not open TessSvcA: error 5)" is the word "ERROR" with its
// reason as details; "ERROR:" is "ERROR", its reason follows on the line.
void RecordStageWord(const wxTextAttr& style, const wxString& word) {
    if (!recording || stages.empty() || !stages.back().word.empty()) return;
    RecordedStage& stage = stages.back();
    wxString text = word;
    text.Trim(true).Trim(false);
    wxString rest;
    const int parenthesis = text.Find(" (");
    if (parenthesis != wxNOT_FOUND && text.EndsWith(")")) {
        rest = text.Mid(parenthesis + 2, text.length() - parenthesis - 3);
        text = text.Left(parenthesis);
    }
    if (text.EndsWith(":")) text.RemoveLast();
    stage.word = Trimmed(text);
    stage.kind = KindOf(style);
    AddDetails(stage, Trimmed(rest));
}

void RecordStageText(const wxString& text) {
    if (!recording || stages.empty() || stages.back().word.empty()) return;
    AddDetails(stages.back(), Trimmed(text));
}
