// The library's log, routed to the program's log file.
#include "app/library_log.h"

#include <wx/log.h>

#include "common/log.h"

namespace {

class LogFileTarget : public wxLog {
  protected:
    // The bare message: the program's log has no time stamps.
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
        // Writing the log may itself fail and report through this log.
        if (busy_ || level > wxLOG_Message) return;
        busy_ = true;
        KeepLibraryMessage(message);
        busy_ = false;
    }

  private:
    bool busy_ = false;
};

}  // namespace

void RouteLibraryLog(bool showBoxes) {
    if (showBoxes) {
        // The chain passes each message on to the library's own target too.
        new wxLogChain(new LogFileTarget);
    } else {
        delete wxLog::SetActiveTarget(new LogFileTarget);
    }
}
