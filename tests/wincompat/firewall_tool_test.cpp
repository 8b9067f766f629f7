// `wincompat firewall` as a user runs it: the real build/bin/wincompat in a
// fresh machine, each command with its expected exit code and output, and
// what the firewall's objects in this process see of its changes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "scratch_machine.h"
#include "tool_steps.h"
#include "wincompat/firewall_admin.h"
#include "wincompat/windows.h"

namespace {

// What `show` prints on a machine nobody has changed: no list section follows when the count is 0.
// Tests compare against it again after refused commands to prove that these left the state alone.
const char kFresh[] =
    "Profile             = AVAILABLE\n"
    "State               = ON\n"
    "Authorized programs = 0\n";
const char kBadUsage[] = "ERROR: Invalid syntax.\nUsage: wincompat firewall show";
const char kDenied[] = "ERROR: Access is denied.\n";

// Googletest builds a new fixture for each test, so every test starts with its own machine and
// sees no changes made by another.
class FirewallTool : public ::testing::Test {
  protected:
    // Reads root at the time of the call, so a test that assigns root first sends its later steps
    // to that path instead.
    void run(const std::vector<tgtest::ToolStep>& steps, const char* asUser = nullptr) {
        tgtest::RunToolSteps(root, steps, asUser);
    }

    tgtest::ScratchMachine machine;
    // Must stay below machine, because members are initialised in declaration order and this one
    // reads it. It is a separate string, so a test may replace it while machine keeps its own
    // root.
    std::string root = machine.root();
};

// Lists a program through the firewall's objects, as the install sequence
// would, and sets its state.
HRESULT ListProgram(const char16_t* path, const char16_t* name, VARIANT_BOOL enabled) {
    // All pointers start as null so that the release loop can tell which objects were obtained
    // before a failure.
    INetFwMgr* manager = nullptr;
    INetFwPolicy* policy = nullptr;
    INetFwProfile* profile = nullptr;
    INetFwAuthorizedApplications* apps = nullptr;
    INetFwAuthorizedApplication* app = nullptr;
    BSTR bPath = SysAllocString(path), bName = SysAllocString(name);
    HRESULT hr = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                  reinterpret_cast<void**>(&manager));
    // Each step runs only if hr is still a success, so the first failure skips the rest and is the
    // value returned.
    if (SUCCEEDED(hr)) hr = manager->get_LocalPolicy(&policy);
    if (SUCCEEDED(hr)) hr = policy->get_CurrentProfile(&profile);
    if (SUCCEEDED(hr)) hr = profile->get_AuthorizedApplications(&apps);
    if (SUCCEEDED(hr)) {
        // The entry is created on its own, not through the manager, and belongs to no list until
        // Add is called below.
        hr = CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                              IID_INetFwAuthorizedApplication, reinterpret_cast<void**>(&app));
    }
    if (SUCCEEDED(hr)) hr = app->put_ProcessImageFileName(bPath);
    if (SUCCEEDED(hr)) hr = app->put_Name(bName);
    if (SUCCEEDED(hr)) hr = app->put_Enabled(enabled);
    if (SUCCEEDED(hr)) hr = apps->Add(app);
    // Runs on success and failure alike. If get_CurrentProfile failed, for instance, app, apps and
    // profile are still null and only policy and manager are released.
    for (IUnknown* object : std::initializer_list<IUnknown*>{app, apps, profile, policy, manager}) {
        if (object) object->Release();
    }
    SysFreeString(bPath);
    SysFreeString(bName);
    return hr;
}

TEST_F(FirewallTool, ShowsTheProfileItsStateAndThePrograms) {
    run({{{"firewall", "show"}, "", 0, kFresh, ""}});
    ASSERT_EQ(ListProgram(u"/opt/tessaguard/TessSvcA.exe", u"TessSvcA", VARIANT_TRUE), S_OK);
    ASSERT_EQ(ListProgram(u"/opt/tessaguard/TessSvcB.exe", u"TessSvcB", VARIANT_FALSE), S_OK);
    // Covers a name outside ASCII and a path with a space: the UTF-16 text given here has to come
    // out of the tool as the narrow text below.
    ASSERT_EQ(ListProgram(u"/opt/Prüfung/x y.exe", u"Prüfung", VARIANT_TRUE), S_OK);
    // Rows are expected in the order the programs were added, with the VARIANT_BOOL shown as
    // Enable or Disable.
    const std::string list =
        "\n"
        "Mode     Name / Program\n"
        "-------------------------------------------------------------------\n"
        "Enable   TessSvcA / /opt/tessaguard/TessSvcA.exe\n"
        "Disable  TessSvcB / /opt/tessaguard/TessSvcB.exe\n"
        "Enable   Prüfung / /opt/Prüfung/x y.exe\n";
    // The steps build on each other. The last `show` expects both earlier changes at once, with
    // all three programs still listed and their modes unchanged, so neither switch touches the
    // list.
    run({
        {{"firewall", "show"},
         "",
         0,
         "Profile             = AVAILABLE\nState               = ON\nAuthorized programs = 3\n" +
             list,
         ""},
        {{"firewall", "off"}, "", 0, "The firewall is now OFF.\n", ""},
        {{"firewall", "unavailable"},
         "",
         0,
         "The firewall profile is now UNAVAILABLE: its objects cannot be created.\n",
         ""},
        {{"firewall", "show"},
         "",
         0,
         "Profile             = UNAVAILABLE\nState               = OFF\nAuthorized programs = 3\n" +
             list,
         ""},
    });
}

// What the tool changes, the objects of another process see at once.
TEST_F(FirewallTool, ChangesReachTheFirewallObjects) {
    // Obtained once, before any change, and asked again after each step. The manager and policy
    // are released first, so the profile has to work on its own reference.
    INetFwProfile* profile = nullptr;
    {
        INetFwMgr* manager = nullptr;
        INetFwPolicy* policy = nullptr;
        ASSERT_EQ(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                   reinterpret_cast<void**>(&manager)),
                  S_OK);
        ASSERT_EQ(manager->get_LocalPolicy(&policy), S_OK);
        ASSERT_EQ(policy->get_CurrentProfile(&profile), S_OK);
        policy->Release();
        manager->Release();
    }
    // Row order matters, since each row starts from the state the one before left. "available"
    // expects VARIANT_TRUE because "on" ran earlier and "unavailable" does not alter the on/off
    // state.
    const struct {
        const char* verb;
        const char* said;
        HRESULT enabledResult;
        VARIANT_BOOL enabled;
        HRESULT createResult;
    } steps[] = {
        {"off", "The firewall is now OFF.\n", S_OK, VARIANT_FALSE, S_OK},
        {"on", "The firewall is now ON.\n", S_OK, VARIANT_TRUE, S_OK},
        {"unavailable", "The firewall profile is now UNAVAILABLE: its objects cannot be created.\n",
         HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), 7, REGDB_E_CLASSNOTREG},
        {"available", "The firewall profile is now AVAILABLE.\n", S_OK, VARIANT_TRUE, S_OK},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.verb);
        run({{{"firewall", step.verb}, "", 0, step.said, ""}});
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so it reveals whether the call
        // wrote its output. The "unavailable" row expects it untouched.
        VARIANT_BOOL enabled = 7;
        EXPECT_EQ(profile->get_FirewallEnabled(&enabled), step.enabledResult);
        EXPECT_EQ(enabled, step.enabled);
        IUnknown* manager = nullptr;
        // With the profile unavailable, a new object fails as an unregistered class, while the
        // existing profile reports an unavailable server: two different errors for one state.
        EXPECT_EQ(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                   reinterpret_cast<void**>(&manager)),
                  step.createResult);
        if (manager) manager->Release();
    }
    profile->Release();
}

TEST_F(FirewallTool, BadUsageExitsWithTwo) {
    // A missing verb, an unknown verb, an extra argument and a verb in the wrong case are all
    // refused, so verbs are matched exactly.
    run({
        {{"firewall"}, "", 2, "", kBadUsage},
        {{"firewall", "status"}, "", 2, "", kBadUsage},
        {{"firewall", "on", "now"}, "", 2, "", kBadUsage},
        {{"firewall", "SHOW"}, "", 2, "", kBadUsage},
    });
    run({{{"firewall", "show"}, "", 0, kFresh, ""}});  // nothing changed
}

// Anyone may look; only the administrator may change.
TEST_F(FirewallTool, ChangesNeedTheAdministrator) {
    run({{{"firewall", "show"}, "", 0, kFresh, ""}});  // the machine exists
    // These steps run as user 65534. Reading succeeds, while each of the four changes exits with
    // 1, not the 2 used for bad usage.
    run(
        {
            {{"firewall", "show"}, "", 0, kFresh, ""},
            {{"firewall", "off"}, "", 1, "", kDenied},
            {{"firewall", "on"}, "", 1, "", kDenied},
            {{"firewall", "unavailable"}, "", 1, "", kDenied},
            {{"firewall", "available"}, "", 1, "", kDenied},
        },
        "65534");
    run({{{"firewall", "show"}, "", 0, kFresh, ""}});
}

TEST_F(FirewallTool, UnusableMachineIsNamed) {
    // A regular file stands where the machine's directory should be. A reading verb and a changing
    // verb must both fail, with a message that names this path.
    root = machine.root() + "/plain-file";
    tgtest::WriteFile(root, "not a directory");
    for (const char* verb : {"show", "off"}) {
        run({{{"firewall", verb},
              "",
              1,
              "",
              "ERROR: The path could not be found. (error 3; machine database " + root}});
    }
}

}  // namespace
