// Replacing a dependent service from a verified copy (see verified_copy.h).
#include "services/common/verified_copy.h"

#include <vector>

#include "services/common/request.h"
#include "services/common/service_log.h"
#include "services/common/verified_image.h"

namespace services {
namespace {

// " (l1)" after a line whose outcome is also a reply; nothing otherwise.
std::string ReplyMark(const char* reply) {
    return reply ? std::string(" (") + reply + ")" : "";
}

}  // namespace

bool ReplaceFromVerifiedCopy(const std::string& path, const DependentService& dependant,
                             const ReplaceWording& wording, ServiceLog& log) {
    const std::string shown = "\"" + Printable(path) + "\"";
    const std::string notDone =
        std::string(dependant.name) + " not " + wording.done + " from " + shown + ": ";
    std::vector<BYTE> image;
    std::string reason;
    if (!ReadVerifiedImage(path, &image, &reason, dependant.signer)) {
        log.Write(notDone + kRefusedFile + ReplyMark(wording.notDoneReply) + "; reason: " + reason);
        return false;
    }
    std::string failedStep;
    const DWORD error = ReplaceAndStart(dependant, image, &failedStep);
    if (error != ERROR_SUCCESS) {
        log.Write(notDone + "cannot " + failedStep + " (error " + std::to_string(error) + ")" +
                  ReplyMark(wording.notDoneReply));
        return false;
    }
    log.Write(std::string(dependant.name) + " " + wording.done + " from a verified copy of " +
              shown + ReplyMark(wording.doneReply));
    return true;
}

}  // namespace services
