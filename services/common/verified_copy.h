// Carrying out a start or load request: a dependent service (TessSvcB, the
// TessSvcK driver) is replaced from a copy of the named file, and only when
// the file is signed by the publisher. The copy holds exactly the bytes
// that were checked and lies where only administrators write; the named
// file itself is never run. Every outcome is one log line; a refusal keeps
// the one wording of kRefusedFile and adds the reason behind it (the log is
// the administrator's alone).
#pragma once

#include <string>

#include "services/common/dependent_service.h"

namespace services {

class ServiceLog;

// How the log tells the outcome: "TessSvcB started from a verified copy of
// "..." (l1)" or "TessSvcB not started from "...": ... (l0)".
struct ReplaceWording {
    const char* done;          // "started", "loaded"
    const char* doneReply;     // the reply to a success, in brackets at the line's end; or nullptr
    const char* notDoneReply;  // the same for a failure
};

// Whether `dependant` now runs from a verified copy of `path`.
bool ReplaceFromVerifiedCopy(const std::string& path, const DependentService& dependant,
                             const ReplaceWording& wording, ServiceLog& log);

}  // namespace services
