// The kernel driver check's first pass against a TessSvcK entry made by the
// test from the build's driver image (running, stopped, one that a handle
// keeps, one already marked for deletion), and its second pass against a
// TessSvcB that never loads the driver (about 45 s). The whole check with
// the real TessSvcB loading the driver is part of the full runs.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <ostream>

#include "common/components.h"
#include "datagram_peer.h"
#include "servicetest/datagram.h"
#include "servicetest/driver_check.h"
#include "servicetest_fixture.h"
#include "site_settings.h"
#include "wx_testing.h"

namespace tgtest {
namespace {

namespace fs = std::filesystem;

class DriverCheckTest : public ServiceTestsTest {
  protected:
    // A TessSvcK kernel-driver entry on the build's signed image, as TessSvcB
    // would make it; running when asked.
    SC_HANDLE MakeDriver(bool running) {
        const std::string image = components::DriverImagePath();
        fs::create_directories(fs::path(image).parent_path());
        fs::copy_file(BinPath("TessSvcK.sys"), image, fs::copy_options::overwrite_existing);
        SC_HANDLE driver = Create(components::kServiceK, image, SERVICE_KERNEL_DRIVER);
        EXPECT_NE(driver, nullptr) << GetLastError();
        if (driver && running) {
            EXPECT_TRUE(Start(driver)) << GetLastError();
        }
        return driver;
    }
};

enum class Entry {
    kRunning,        // running; nothing holds it
    kStopped,        // stopped; nothing holds it
    kHeld,           // running; the test keeps a handle, so the entry stays
    kAlreadyMarked,  // the test marked it for deletion and keeps its handle
};

struct FirstPassCase {
    const char* name;
    Entry entry;
    std::string report;  // the expected report
    std::optional<std::pair<const char*, DWORD>> box;
};

void PrintTo(const FirstPassCase& c, std::ostream* out) {
    *out << c.name;
}

class FirstPassTest : public DriverCheckTest, public testing::WithParamInterface<FirstPassCase> {};

TEST_P(FirstPassTest, StopsAndDeletesTheDriverWithoutSettingAFlag) {
    const FirstPassCase& c = GetParam();
    SC_HANDLE driver = MakeDriver(c.entry != Entry::kStopped);
    ASSERT_NE(driver, nullptr);
    if (c.entry == Entry::kAlreadyMarked) {
        ASSERT_TRUE(DeleteService(driver));
    }
    if (c.entry == Entry::kRunning || c.entry == Entry::kStopped) Close(driver);

    StageResult result = StageResult::kAbandon;
    if (c.box) {
        wxTEST_DIALOG(result = RemoveExistingDriver(Run()),
                      ExpectBox(SystemErrorBoxText(c.box->first, c.box->second)));
    } else {
        EXPECT_NO_DIALOG(result = RemoveExistingDriver(Run()));
    }

    EXPECT_EQ(result, StageResult::kContinue);
    EXPECT_EQ(Report(), c.report);
    EXPECT_FALSE(Run().testFailed);
    EXPECT_FALSE(Run().testWarning);
    const bool gone = c.entry == Entry::kRunning || c.entry == Entry::kStopped;
    EXPECT_EQ(IsGone(components::kServiceK), gone);
    if (!gone) {
        // The entry that stayed is red, STILL FOUND.
        EXPECT_EQ(ColourAt(text, static_cast<long>(Report().find("STILL FOUND"))),
                  wxColour(255, 0, 0));
    }
}

const std::string kStatus = L("Checking TessSvcK driver status");
const std::string kStopped = "RUNNING\n" + L("Stopping TessSvcK") + "STOPPED\n";

INSTANTIATE_TEST_SUITE_P(
    Entries, FirstPassTest,
    testing::Values(FirstPassCase{"Running", Entry::kRunning,
                                  kStatus + kStopped + L("Deleting TessSvcK") + "OK\n" + kStatus +
                                      "DELETED\n",
                                  std::nullopt},
                    FirstPassCase{"Stopped", Entry::kStopped,
                                  kStatus + "STOPPED\n" + L("Deleting TessSvcK") + "OK\n" +
                                      kStatus + "DELETED\n",
                                  std::nullopt},
                    FirstPassCase{"HeldByAHandle", Entry::kHeld,
                                  kStatus + kStopped + L("Deleting TessSvcK") + "OK\n" + kStatus +
                                      "STILL FOUND (driver status 1)\n",
                                  std::nullopt},
                    FirstPassCase{"AlreadyMarkedForDeletion", Entry::kAlreadyMarked,
                                  kStatus + kStopped + L("Deleting TessSvcK") + "ERROR\n" +
                                      kStatus + "STILL FOUND (driver status 1)\n",
                                  std::make_pair("Could not delete the TessSvcK service.",
                                                 DWORD{ERROR_SERVICE_MARKED_FOR_DELETE})}),
    [](const testing::TestParamInfo<FirstPassCase>& info) { return info.param.name; });

// Forty looks for the driver's entry, a second apart, counted rather than
// waited out.
TEST_F(DriverCheckTest, ServiceBThatNeverLoadsTheDriverFailsAfterFortyLooks) {
    // TessSvcB's port, where nobody listens: the load request goes out and
    // nothing ever loads the driver.
    Run().portB = ClosedPort();
    ASSERT_EQ(OpenClientSocket(Run()), StageResult::kContinue);
    text->Clear();
    WriteServiceLog("TessSvcB.log", "TessSvcB version 1030 starting\n");
    LivenessProbe probe(frame, text);

    StageResult result = StageResult::kAbandon;
    unsigned long waitedMs = 0;
    {
        CountedWaits waits(probe);
        EXPECT_NO_DIALOG(result = CheckKernelDriver(Run()));
        waitedMs = waits.WaitedMs();
    }
    probe.Stop();
    EXPECT_GE(waitedMs, 44000UL);

    EXPECT_EQ(result, StageResult::kContinue);
    const std::string copy = UserDirectory() + "/TessSvcK.sys";
    EXPECT_EQ(Report(), kStatus + "NOT FOUND\n" + "Extracting new TessSvcK to:\n   \"" + copy +
                            "\"\n" + L("") + "OK\n" + L("Sending load packet to TessSvcB") +
                            "SENT\n" + kStatus + "NOT FOUND\n");
    EXPECT_EQ(ColourAt(text, static_cast<long>(Report().rfind("NOT FOUND"))), wxColour(255, 0, 0));
    EXPECT_TRUE(Run().testFailed);
    EXPECT_EQ(ReadFile(copy), ReadFile(BinPath("TessSvcK.sys")));
    EXPECT_GE(probe.ClicksDuring(kStatus), 100) << "the GUI runs while the check looks";

    text->Clear();
    wxTEST_DIALOG(
        FinishRun(),
        ExpectBox(std::string("  WARNING:  One or more tests failed.  Please copy the "
                              "output from the test and open a trouble ticket at:\n  \"") +
                  troubleTicketUrl + "\"."));
    EXPECT_EQ(Report(), std::string("  TessSvcA.log:  [EMPTY]\n") +
                            "  TessSvcB.log:  TessSvcB version 1030 starting\n\n" +
                            "\n----------------------------------\n  Tests finished.\n");
}

}  // namespace
}  // namespace tgtest
