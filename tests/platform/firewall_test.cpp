// The four firewall functions in process, in a fresh machine per test: their
// result codes, what they leave in the firewall store, and every box they
// show (each answered by the test; an unexpected or missing one fails).
// Failures that the store cannot produce by itself are injected into the
// firewall's objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/error_box.h"
#include "platform/firewall.h"
#include "scratch_machine.h"
#include "wincompat/firewall_admin.h"
#include "wx_testing.h"

namespace {

using wincompat::FirewallCall;

// The same path in two encodings: UTF-16 as the firewall functions take it, and UTF-8 for
// comparing with imagePath in the store. Change both together.
const char16_t kPathA[] = u"/opt/tessaguard/TessSvcA.exe";
const char kPathAUtf8[] = "/opt/tessaguard/TessSvcA.exe";

// Runs `code` and answers exactly the boxes `texts` in that order.
void ExpectBoxes(const std::vector<std::string>& texts, const std::function<void()>& code) {
    // With an empty `texts` the hook holds no expectation, so the failure cases without a box go
    // through this helper too.
    GTestModalHook hook(__FILE__, __LINE__, "ExpectBoxes");
    // A deque leaves its elements where they are when it grows at the end. A vector could move
    // them and leave the hook with dangling addresses.
    std::deque<ExpectBox> boxes;  // the hook keeps their addresses
    for (const std::string& text : texts) {
        boxes.emplace_back(wxString::FromUTF8(text));
        hook.AddExpectation(boxes.back());
    }
    code();
    // A box that never came can be told only once `code` has returned.
    hook.CheckUnmetExpectations();
}

// Runs the test with the effective user id 65534, then returns to root.
class NobodyScope {
  public:
    // Only the effective id changes. The real and saved ids stay root, which is what lets the
    // destructor switch back.
    NobodyScope() : ok_(seteuid(65534) == 0) {}
    ~NobodyScope() {
        // If the switch failed there is nothing to undo, and the test learns of it through ok().
        if (ok_) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

// Each test gets a new fixture object and so its own machine. `profile` stays null until a test
// fills it, mostly through OpenProfile(), and the fixture owns that one reference.
class Firewall : public ::testing::Test {
  protected:
    void SetUp() override { SetErrorBoxesShown(true); }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the profile is released while the
        // scratch machine still exists. Faults and the box setting are then reset, so that no test
        // passes its own on to the next.
        if (profile) profile->Release();
        wincompat::ClearFirewallFaults();
        SetErrorBoxesShown(true);
    }

    void OpenProfile() {
        EXPECT_NO_DIALOG(ASSERT_EQ(WindowsFirewallGetProfile(&profile), S_OK));
        ASSERT_NE(profile, nullptr);
    }

    // A listed program's entry as the store has it.
    std::vector<wincompat::FirewallProgram> Programs() {
        wincompat::FirewallState state;
        EXPECT_EQ(wincompat::ReadFirewall(&state), static_cast<DWORD>(ERROR_SUCCESS));
        return state.programs;
    }

    // Switches an entry off through the firewall's own interfaces and leaves it in the list, which
    // gives the state "listed but not enabled". Needs an open profile and a listed path.
    void DisableListed(const char16_t* path) {
        INetFwAuthorizedApplications* apps = nullptr;
        INetFwAuthorizedApplication* app = nullptr;
        BSTR bPath = SysAllocString(path);
        ASSERT_EQ(profile->get_AuthorizedApplications(&apps), S_OK);
        // An EXPECT, not an ASSERT: when the lookup fails the function must still go on to release
        // the collection and free the string.
        EXPECT_EQ(apps->Item(bPath, &app), S_OK);
        if (app) {
            EXPECT_EQ(app->put_Enabled(VARIANT_FALSE), S_OK);
            app->Release();
        }
        apps->Release();
        SysFreeString(bPath);
    }

    tgtest::ScratchMachine machine;
    INetFwProfile* profile = nullptr;
};

TEST_F(Firewall, UnavailableProfileFailsSilently) {
    ASSERT_EQ(wincompat::SetFirewallAvailable(false), static_cast<DWORD>(ERROR_SUCCESS));
    // A non-null start value proves that the failing call itself sets the pointer to null.
    profile = reinterpret_cast<INetFwProfile*>(static_cast<uintptr_t>(0xdeadbeef));
    HRESULT hr = S_OK;
    EXPECT_NO_DIALOG(hr = WindowsFirewallGetProfile(&profile));
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(profile, nullptr);
}

TEST_F(Firewall, IsEnabledFollowsTheFirewallState) {
    OpenProfile();
    // Both directions are covered with one and the same profile, so a value remembered from an
    // earlier call would be caught.
    for (bool state : {false, true, false}) {
        ASSERT_EQ(wincompat::SetFirewallEnabled(state), static_cast<DWORD>(ERROR_SUCCESS));
        // 7 is neither of the two valid answers, so a call that returns S_OK without writing the
        // flag fails the test.
        int on = 7;
        // Starts at a failure code because success is expected. The tests of failing calls start
        // at S_OK instead, so a result that was never assigned shows up.
        HRESULT hr = E_FAIL;
        EXPECT_NO_DIALOG(hr = WindowsFirewallIsEnabled(profile, &on));
        EXPECT_EQ(hr, S_OK);
        EXPECT_EQ(on, state ? 1 : 0);
    }
}

TEST_F(Firewall, ProgramNotListedIsASuccessWithoutABox) {
    OpenProfile();
    int enabled = 7;
    HRESULT hr = E_FAIL;
    EXPECT_NO_DIALOG(hr = WindowsFirewallAppIsEnabled(profile, kPathA, &enabled));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(enabled, 0);
}

TEST_F(Firewall, AuthorizedProgramIsEnabled) {
    OpenProfile();
    HRESULT hr = E_FAIL;
    EXPECT_NO_DIALOG(hr = WindowsFirewallAuthorizeApp(profile, kPathA, u"TessSvcA"));
    EXPECT_EQ(hr, S_OK);
    int enabled = 0;
    EXPECT_NO_DIALOG(hr = WindowsFirewallAppIsEnabled(profile, kPathA, &enabled));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(enabled, 1);
    const auto programs = Programs();
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].imagePath, kPathAUtf8);
    EXPECT_EQ(programs[0].name, "TessSvcA");
    EXPECT_TRUE(programs[0].enabled);
}

TEST_F(Firewall, AlreadyEnabledProgramIsLeftAlone) {
    OpenProfile();
    ASSERT_EQ(WindowsFirewallAuthorizeApp(profile, kPathA, u"TessSvcA"), S_OK);
    // Were it added again, the entry would take the new name.
    HRESULT hr = E_FAIL;
    EXPECT_NO_DIALOG(hr = WindowsFirewallAuthorizeApp(profile, kPathA, u"Another name"));
    EXPECT_EQ(hr, S_OK);
    const auto programs = Programs();
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].name, "TessSvcA");
}

TEST_F(Firewall, ListedButDisabledProgramIsAddedAgain) {
    OpenProfile();
    ASSERT_EQ(WindowsFirewallAuthorizeApp(profile, kPathA, u"TessSvcA"), S_OK);
    DisableListed(kPathA);
    int enabled = 7;
    // A disabled entry reads the same as a missing one: S_OK with 0. That answer is what sends the
    // next WindowsFirewallAuthorizeApp on to add the program again.
    EXPECT_NO_DIALOG(EXPECT_EQ(WindowsFirewallAppIsEnabled(profile, kPathA, &enabled), S_OK));
    EXPECT_EQ(enabled, 0);

    HRESULT hr = E_FAIL;
    EXPECT_NO_DIALOG(hr = WindowsFirewallAuthorizeApp(profile, kPathA, u"TessSvcA again"));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(WindowsFirewallAppIsEnabled(profile, kPathA, &enabled), S_OK);
    EXPECT_EQ(enabled, 1);
    const auto programs = Programs();
    // Adding a path that is already listed replaces its entry: still one program, now with the new
    // name and enabled.
    ASSERT_EQ(programs.size(), 1u);
    EXPECT_EQ(programs[0].name, "TessSvcA again");
    EXPECT_TRUE(programs[0].enabled);
}

// One failing run of a function: what makes it fail, the boxes in order, the
// result code and the flag it leaves.
struct FailureCase {
    const char* name;
    // Set up the failure: a fault, a change of the store, or the arguments.
    std::function<void()> arrange;
    // Calls the function with the profile; `flag` receives on/enabled.
    std::function<HRESULT(INetFwProfile*, int* flag)> run;
    std::vector<std::string> boxes;
    HRESULT result;
    int flagAfter;      // 0 from the checks; 7 (untouched) from WindowsFirewallAuthorizeApp
    bool listsNothing;  // the store has no program afterwards
};

// Found by GoogleTest through the argument's namespace; failure messages then show the case's name
// instead of the raw bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

// This and the next two functions bring the calls under test to the one signature of
// FailureCase::run. Authorize has no flag to hand on, so the caller's 7 survives it.
HRESULT IsEnabled(INetFwProfile* profile, int* on) {
    return WindowsFirewallIsEnabled(profile, on);
}
HRESULT AppIsEnabled(INetFwProfile* profile, int* enabled) {
    return WindowsFirewallAppIsEnabled(profile, kPathA, enabled);
}
HRESULT Authorize(INetFwProfile* profile, int*) {
    return WindowsFirewallAuthorizeApp(profile, kPathA, u"TessSvcA");
}
// Returns a closure rather than setting the fault, because the table is built before any test
// runs; the fault may take effect only when arrange() is called. The arguments are captured by
// value since they are gone by then.
std::function<void()> Fault(FirewallCall call, HRESULT code) {
    return [=] { wincompat::SetFirewallFault(call, code); };
}
// A program listed before the failing call.
std::function<void()> ListedWithFault(FirewallCall call, HRESULT code) {
    // The closure cannot reach the fixture's profile, so it opens and releases one of its own. The
    // fault comes last; set earlier, it could break the authorization that prepares the case.
    return [=] {
        INetFwProfile* profile = nullptr;
        ASSERT_EQ(WindowsFirewallGetProfile(&profile), S_OK);
        ASSERT_EQ(WindowsFirewallAuthorizeApp(profile, kPathA, u"TessSvcA"), S_OK);
        profile->Release();
        wincompat::SetFirewallFault(call, code);
    };
}

// The macro puts the Win32 code in the low 16 bits below 0x8007: 1722 is 0x6ba, which gives the
// 0x800706ba in the box text.
constexpr HRESULT kGone = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);

// Each box names the failing call and its code in eight hex digits. When the check inside
// WindowsFirewallAuthorizeApp fails, two boxes appear, the inner one first, with the same code. A
// failing Item is the exception: it counts as "not listed", so even a listed program gives S_OK, 0
// and no box.
const FailureCase kFailures[] = {
    {"FirewallEnabledUnreadable",
     Fault(FirewallCall::GetFirewallEnabled, E_FAIL),
     IsEnabled,
     {"get_FirewallEnabled failed: 0x80004005\n"},
     E_FAIL,
     0,
     true},
    {"FirewallGoneAfterTheProfile",
     [] { wincompat::SetFirewallAvailable(false); },
     IsEnabled,
     {"get_FirewallEnabled failed: 0x800706ba\n"},
     kGone,
     0,
     true},
    {"ListUnreadable",
     Fault(FirewallCall::GetAuthorizedApplications, E_ACCESSDENIED),
     AppIsEnabled,
     {"get_AuthorizedApplications failed: 0x80070005\n"},
     E_ACCESSDENIED,
     0,
     true},
    {"NullPath",
     [] {},
     [](INetFwProfile* profile, int* enabled) {
         // SysAllocString returns null for a null string, and the function reports any such null
         // as E_OUTOFMEMORY.
         return WindowsFirewallAppIsEnabled(profile, nullptr, enabled);
     },
     {"SysAllocString failed: 0x8007000e\n"},
     E_OUTOFMEMORY,
     0,
     true},
    {"LookupFailsOnAListedProgram",
     ListedWithFault(FirewallCall::Item, E_FAIL),
     AppIsEnabled,
     {},
     S_OK,
     0,
     false},
    {"EnabledUnreadable",
     ListedWithFault(FirewallCall::GetEnabled, E_UNEXPECTED),
     AppIsEnabled,
     {"get_Enabled failed: 0x8000ffff\n"},
     E_UNEXPECTED,
     0,
     false},
    {"CheckFailsInAuthorize",
     Fault(FirewallCall::GetAuthorizedApplications, E_FAIL),
     Authorize,
     {"get_AuthorizedApplications failed: 0x80004005\n",
      "WindowsFirewallAppIsEnabled failed: 0x80004005\n"},
     E_FAIL,
     7,
     true},
    {"NullPathInAuthorize",
     [] {},
     [](INetFwProfile* profile, int*) {
         return WindowsFirewallAuthorizeApp(profile, nullptr, u"TessSvcA");
     },
     {"SysAllocString failed: 0x8007000e\n", "WindowsFirewallAppIsEnabled failed: 0x8007000e\n"},
     E_OUTOFMEMORY,
     7,
     true},
    {"ObjectNotCreated",
     Fault(FirewallCall::CreateAuthorizedApplication, REGDB_E_CLASSNOTREG),
     Authorize,
     {"CoCreateInstance failed: 0x80040154\n"},
     REGDB_E_CLASSNOTREG,
     7,
     true},
    {"EmptyPathRefused",
     [] {},
     [](INetFwProfile* profile, int*) {
         // An empty path, unlike a null one, still makes a valid BSTR. The check therefore passes
         // as "not listed", and the refusal comes only when the path is set on the new object.
         return WindowsFirewallAuthorizeApp(profile, u"", u"TessSvcA");
     },
     {"put_ProcessImageFileName failed: 0x80070057\n"},
     E_INVALIDARG,
     7,
     true},
    {"PathRefused",
     Fault(FirewallCall::PutProcessImageFileName, E_FAIL),
     Authorize,
     {"put_ProcessImageFileName failed: 0x80004005\n"},
     E_FAIL,
     7,
     true},
    {"EmptyName",
     [] {},
     [](INetFwProfile* profile, int*) { return WindowsFirewallAuthorizeApp(profile, kPathA, u""); },
     {"SysAllocString failed: 0x8007000e\n"},
     E_OUTOFMEMORY,
     7,
     true},
    {"NullName",
     [] {},
     [](INetFwProfile* profile, int*) {
         // One box, not two: the check by path has already passed, so this failure belongs to
         // WindowsFirewallAuthorizeApp itself. An empty name ends the same way, although an empty
         // path does not.
         return WindowsFirewallAuthorizeApp(profile, kPathA, nullptr);
     },
     {"SysAllocString failed: 0x8007000e\n"},
     E_OUTOFMEMORY,
     7,
     true},
    {"NameRefused",
     Fault(FirewallCall::PutName, E_INVALIDARG),
     Authorize,
     {"put_Name failed: 0x80070057\n"},
     E_INVALIDARG,
     7,
     true},
    {"AddRefused",
     Fault(FirewallCall::Add, E_FAIL),
     Authorize,
     {"Add failed: 0x80004005\n"},
     E_FAIL,
     7,
     true},
};

// A suite of its own, because GoogleTest does not allow TEST_F and TEST_P under the same suite
// name.
class FirewallFailure : public Firewall, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FirewallFailure, ShowsItsBoxesAndReturnsTheCode) {
    const FailureCase& c = GetParam();
    // The profile must be opened before arrange(): some cases make the firewall unavailable, and
    // then no profile could be had.
    OpenProfile();
    c.arrange();
    int flag = 7;
    HRESULT hr = S_OK;
    ExpectBoxes(c.boxes, [&] { hr = c.run(profile, &flag); });
    EXPECT_EQ(hr, c.result);
    EXPECT_EQ(flag, c.flagAfter);
    // The arranged failure is taken back before Programs() reads the store, so the read is not
    // affected by it.
    wincompat::ClearFirewallFaults();
    wincompat::SetFirewallAvailable(true);
    // The cases marked false have put a program in the list themselves, so an empty list would be
    // wrong there.
    if (c.listsNothing) {
        EXPECT_TRUE(Programs().empty());
    }
}

// With boxes off, every failure gives the same code and shows nothing.
TEST_P(FirewallFailure, NoDisplayShowsNothingAndReturnsTheSameCode) {
    const FailureCase& c = GetParam();
    OpenProfile();
    // Set after OpenProfile() and before the failing call; TearDown switches the boxes on again.
    SetErrorBoxesShown(false);
    c.arrange();
    int flag = 7;
    HRESULT hr = S_OK;
    EXPECT_NO_DIALOG(hr = c.run(profile, &flag));
    EXPECT_EQ(hr, c.result);
}

// The names end up in the test names, such as
// Cases/FirewallFailure.ShowsItsBoxesAndReturnsTheCode/NullPath, so they must be unique and hold
// only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, FirewallFailure, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

// The manager that cannot be created and the profile that cannot be read
// fail silently; the policy that cannot be read shows its box. Boxes on and
// off give the same codes and a null profile.
TEST_F(Firewall, GetProfileFailures) {
    const struct {
        FirewallCall call;
        HRESULT code;
        const char* box;  // null: none
    } cases[] = {
        {FirewallCall::CreateManager, E_FAIL, nullptr},
        {FirewallCall::GetLocalPolicy, E_ACCESSDENIED, "get_LocalPolicy failed: 0x80070005\n"},
        {FirewallCall::GetCurrentProfile, E_UNEXPECTED, nullptr},
    };
    for (const auto& c : cases) {
        for (bool shown : {true, false}) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(c.call) << (shown ? " shown" : ""));
            SetErrorBoxesShown(shown);
            wincompat::SetFirewallFault(c.call, c.code);
            // A local pointer with a non-null start value: it shows that failure writes null, and
            // TearDown never gets to release it.
            INetFwProfile* failed = reinterpret_cast<INetFwProfile*>(1);
            HRESULT hr = S_OK;
            std::vector<std::string> boxes;
            if (c.box && shown) boxes.push_back(c.box);
            ExpectBoxes(boxes, [&] { hr = WindowsFirewallGetProfile(&failed); });
            EXPECT_EQ(hr, c.code);
            EXPECT_EQ(failed, nullptr);
            // Needed in every round: a CreateManager fault left in place would end the
            // GetLocalPolicy case too early, with E_FAIL instead of E_ACCESSDENIED.
            wincompat::ClearFirewallFaults();
        }
    }
}

// Writing the list needs the administrator: the failed Add is shown.
TEST_F(Firewall, AuthorizeAsAnotherUserShowsTheRefusedAdd) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become user 65534";
    OpenProfile();
    HRESULT hr = S_OK;
    {
        // The profile was opened as root, and the scope ends before the store is read, so only the
        // authorization runs as the other user. Its check and the filling of the object succeed
        // there; Add is the first step to be refused.
        NobodyScope nobody;
        ASSERT_TRUE(nobody.ok());
        ExpectBoxes({"Add failed: 0x80070005\n"},
                    [&] { hr = WindowsFirewallAuthorizeApp(profile, kPathA, u"TessSvcA"); });
    }
    EXPECT_EQ(hr, E_ACCESSDENIED);
    EXPECT_TRUE(Programs().empty());
}

TEST_F(Firewall, NullArgumentsAreRefusedWithoutABox) {
    int flag = 7;
    // The calls that need no profile come first. After OpenProfile() the profile is valid, so
    // E_POINTER can come only from the missing flag pointer.
    EXPECT_NO_DIALOG({
        EXPECT_EQ(WindowsFirewallGetProfile(nullptr), E_POINTER);
        EXPECT_EQ(WindowsFirewallIsEnabled(nullptr, &flag), E_POINTER);
        EXPECT_EQ(WindowsFirewallAppIsEnabled(nullptr, kPathA, &flag), E_POINTER);
        EXPECT_EQ(WindowsFirewallAuthorizeApp(nullptr, kPathA, u"TessSvcA"), E_POINTER);
    });
    OpenProfile();
    EXPECT_NO_DIALOG({
        EXPECT_EQ(WindowsFirewallIsEnabled(profile, nullptr), E_POINTER);
        EXPECT_EQ(WindowsFirewallAppIsEnabled(profile, kPathA, nullptr), E_POINTER);
    });
}

}  // namespace
