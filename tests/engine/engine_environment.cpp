// The engine tests' surroundings: files named as the program names them (in
// the system code page, UTF-8, whatever the locale), and the library's own
// messages (a copy or a directory that failed on purpose) on standard error
// rather than in a box at the end of the run.
#include <gtest/gtest.h>
#include <wx/log.h>

#include "platform/code_page.h"

namespace {

class EngineEnvironment : public testing::Environment {
  public:
    void SetUp() override {
        UseSystemCodePageForFileNames();
        delete wxLog::SetActiveTarget(new wxLogStderr);
    }
};

testing::Environment* const engineEnvironment =
    testing::AddGlobalTestEnvironment(new EngineEnvironment);

}  // namespace
