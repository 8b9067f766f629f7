// The firewall's COM objects and their store, in the manner of a conformance
// test: each call with its expected result code, in a fresh machine per
// test; out pointers hold a sentinel before each call that must not leave
// one behind.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "scratch_machine.h"
#include "wincompat/firewall_admin.h"
#include "wincompat/machine.h"
#include "wincompat/windows.h"

namespace {

using wincompat::FirewallCall;

// 0x80070002, the result for a path that is not listed. The next one, 0x800706BA, is what calls
// give while the firewall is unavailable.
constexpr HRESULT kNotListed = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
constexpr HRESULT kServerGone = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
// Absolute, because the path setter refuses relative ones, and in UTF-16, as BSTR text is.
const char16_t kPathA[] = u"/opt/tessaguard/TessSvcA.exe";
const char16_t kPathB[] = u"/opt/tessaguard/TessSvcB.exe";

template <class T>
T* Sentinel() {
    // An address that belongs to no object and is never followed: finding it unchanged after a
    // call shows that the call left its out pointer unwritten.
    return reinterpret_cast<T*>(static_cast<uintptr_t>(0xdeadbeef));
}

struct BstrFree {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, BstrFree>;

// Used inside an argument, the string lives until the whole expression ends, so it is freed only
// after the call that takes it has returned. Null text gives a null string.
Bstr MakeBstr(const char16_t* text) {
    return Bstr(SysAllocString(text));
}

// Goes by the length prefix and not the terminator, so embedded zeros survive. A null string has
// length 0 and gives an empty result.
std::u16string TextOf(BSTR text) {
    return std::u16string(text, SysStringLen(text));
}

// Holds one reference to a COM object.
template <class Interface>
class Ref {
  public:
    Ref() = default;
    ~Ref() { reset(); }
    // A copy would release the same reference twice.
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

    Interface* get() const { return object_; }
    Interface* operator->() const { return object_; }
    // Drops the reference held so far before the call gets the slot, so one Ref can serve several
    // calls in turn. The slot then starts as null, and a failed call that writes nothing leaves
    // the Ref empty.
    Interface** out() {
        reset();
        return &object_;
    }
    // No conversion takes place: the pointer stored by the call is used as an Interface pointer as
    // it stands, so the interface id asked for has to fit the Ref's type.
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    void reset() {
        // The sentinel is no object, and calling Release on it would go through a bad address.
        if (object_ && object_ != Sentinel<Interface>()) object_->Release();
        object_ = nullptr;
    }

  private:
    Interface* object_ = nullptr;
};

// One call and the result code it must give.
struct Call {
    const char* what;
    // Deferred, so that a row sees the state left by the rows before it and not the state when the
    // table was built.
    std::function<HRESULT()> call;
    HRESULT expected;
};

// Goes through the rows in order and carries on after a mismatch, so one run reports them all; a
// later row may then fail as a result of an earlier one.
void RunCalls(const std::vector<Call>& calls) {
    for (const Call& c : calls) {
        EXPECT_EQ(c.call(), c.expected) << c.what;
    }
}

class FirewallCom : public ::testing::Test {
  protected:
    // Faults are set through free functions and not kept in the fixture, so they are cleared here,
    // even after a test that stopped early at an ASSERT.
    void TearDown() override { wincompat::ClearFirewallFaults(); }

    // The manager, its policy, the current profile and its list.
    HRESULT OpenAll() {
        // Each step needs the object from the one before, so the first failure ends the chain and
        // gives its code. The Refs of steps not reached keep what they held. A second call
        // replaces the objects of the first.
        HRESULT hr = CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                      manager.outVoid());
        if (SUCCEEDED(hr)) hr = manager->get_LocalPolicy(policy.out());
        if (SUCCEEDED(hr)) hr = policy->get_CurrentProfile(profile.out());
        if (SUCCEEDED(hr)) hr = profile->get_AuthorizedApplications(apps.out());
        return hr;
    }

    // A new authorized-application object with the path and name given.
    HRESULT NewApp(const char16_t* path, const char16_t* name,
                   Ref<INetFwAuthorizedApplication>* app) {
        HRESULT hr =
            CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr, CLSCTX_INPROC_SERVER,
                             IID_INetFwAuthorizedApplication, app->outVoid());
        // A null argument leaves that property unset, which is how the tests get incomplete
        // objects.
        if (SUCCEEDED(hr) && path) hr = (*app)->put_ProcessImageFileName(MakeBstr(path).get());
        if (SUCCEEDED(hr) && name) hr = (*app)->put_Name(MakeBstr(name).get());
        return hr;
    }

    // The reference held here ends on return; the tests reach the entry afterwards through Item or
    // Store.
    HRESULT List(const char16_t* path, const char16_t* name) {
        Ref<INetFwAuthorizedApplication> app;
        HRESULT hr = NewApp(path, name, &app);
        return SUCCEEDED(hr) ? apps->Add(app.get()) : hr;
    }

    // Item, then Enabled: 1 or 0, or the failing call's code.
    HRESULT EnabledOf(const char16_t* path, VARIANT_BOOL* enabled) {
        // When Item fails, the out pointer is not passed on, and the caller's value stays as it
        // was.
        Ref<INetFwAuthorizedApplication> app;
        HRESULT hr = apps->Item(MakeBstr(path).get(), app.out());
        return SUCCEEDED(hr) ? app->get_Enabled(enabled) : hr;
    }

    // Reads the state past the COM objects, so that a test can check what a call really stored and
    // not just what the objects report. It uses EXPECT because ASSERT returns without a value and
    // cannot stand in a function that has one.
    wincompat::FirewallState Store() {
        wincompat::FirewallState state;
        EXPECT_EQ(wincompat::ReadFirewall(&state), static_cast<DWORD>(ERROR_SUCCESS));
        return state;
    }

    // Declared first, so destroyed last: the Refs below give up their objects while the machine
    // still exists.
    tgtest::ScratchMachine machine;
    Ref<INetFwMgr> manager;
    Ref<INetFwPolicy> policy;
    Ref<INetFwProfile> profile;
    Ref<INetFwAuthorizedApplications> apps;
};

TEST(Automation, StringsKeepTheirLengthAndText) {
    struct Case {
        const char16_t* text;
        int length;  // -1: SysAllocString, else SysAllocStringLen
        bool made;
        std::u16string expected;
    };
    // Lengths count UTF-16 units: the character written as \U takes two, so that text has 7. The
    // row with the embedded zero needs a length on both sides, since a plain literal would end at
    // the zero. Null text with length 3 gives three zeros.
    const Case cases[] = {
        {nullptr, -1, false, u""},
        {u"", -1, true, u""},
        {u"TessSvcA", -1, true, u"TessSvcA"},
        {u"Tëst \U0001F512", -1, true, u"Tëst \U0001F512"},
        {u"a\0b", 3, true, std::u16string(u"a\0b", 3)},
        {u"abcdef", 2, true, u"ab"},
        {nullptr, 3, true, std::u16string(3, u'\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        Bstr text(c.length < 0 ? SysAllocString(c.text)
                               : SysAllocStringLen(c.text, static_cast<UINT>(c.length)));
        EXPECT_EQ(text != nullptr, c.made);
        EXPECT_EQ(SysStringLen(text.get()), c.expected.size());
        EXPECT_EQ(TextOf(text.get()), c.expected);
        if (text) {
            // The zero sits behind the counted text: for "abcdef" cut to 2 it is at index 2, where
            // the source has a c.
            EXPECT_EQ(text.get()[c.expected.size()], u'\0') << "zero-terminated";
        }
    }
    // 2147483647 units of two bytes each come to 4294967294 bytes. The source has one character,
    // so the refusal has to come before any copying.
    EXPECT_EQ(SysAllocStringLen(u"x", 0x7FFFFFFF), nullptr) << "larger than a length prefix holds";
}

TEST(Automation, ResultCodesHaveTheWindowsValues) {
    // HRESULT_FROM_WIN32 puts the low 16 bits of the code under 0x80070000: 1722, or 0x6BA,
    // becomes 0x800706BA. Zero is left as zero, or success would turn into a failure.
    const struct {
        HRESULT actual;
        uint32_t expected;
    } codes[] = {
        {HRESULT_FROM_WIN32(ERROR_SUCCESS), 0},
        {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0x80070002},
        {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), 0x80070005},
        {HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE), 0x800706BA},
        {HRESULT_FROM_WIN32(0x80004005), 0x80004005},  // a result code stays itself
        {E_ACCESSDENIED, 0x80070005},
        {E_OUTOFMEMORY, 0x8007000E},
        {E_INVALIDARG, 0x80070057},
        {E_POINTER, 0x80004003},
        {REGDB_E_CLASSNOTREG, 0x80040154},
    };
    for (const auto& code : codes) {
        // HRESULT is signed and failures are negative; as unsigned values they match the
        // hexadecimal constants.
        EXPECT_EQ(static_cast<uint32_t>(code.actual), code.expected);
    }
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY), E_OUTOFMEMORY);
    // S_FALSE is 1, so success is decided by the sign and not by comparing with zero.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_FALSE(FAILED(S_OK));
    EXPECT_TRUE(FAILED(E_OUTOFMEMORY));
    EXPECT_EQ(CLSCTX_INPROC_SERVER, 1);
}

TEST_F(FirewallCom, FreshMachineHasTheFirewallOnWithNoPrograms) {
    // Read before the test creates any COM object, so these defaults come from the store and not
    // from opening the firewall.
    const wincompat::FirewallState state = Store();
    EXPECT_TRUE(state.available);
    EXPECT_TRUE(state.enabled);
    EXPECT_TRUE(state.programs.empty());

    ASSERT_EQ(OpenAll(), S_OK);
    // 7 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, so an unwritten result cannot
    // pass for an answer. The count starts at -1 for the same reason.
    VARIANT_BOOL on = 7;
    EXPECT_EQ(profile->get_FirewallEnabled(&on), S_OK);
    EXPECT_EQ(on, VARIANT_TRUE);
    long count = -1;
    EXPECT_EQ(apps->get_Count(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST_F(FirewallCom, CoCreateInstanceMakesOnlyTheTwoClassesInProcess) {
    struct Case {
        const char* what;
        const CLSID* classId;
        bool outer;
        // A set of bits: CLSCTX_ALL includes the in-process one and is served, while
        // CLSCTX_LOCAL_SERVER alone is not.
        DWORD context;
        const IID* interfaceId;
        HRESULT expected;
    };
    const Case cases[] = {
        {"manager", &CLSID_NetFwMgr, false, CLSCTX_INPROC_SERVER, &IID_INetFwMgr, S_OK},
        {"manager as IUnknown", &CLSID_NetFwMgr, false, CLSCTX_ALL, &IID_IUnknown, S_OK},
        {"application", &CLSID_NetFwAuthorizedApplication, false, CLSCTX_INPROC_SERVER,
         &IID_INetFwAuthorizedApplication, S_OK},
        {"manager, wrong interface", &CLSID_NetFwMgr, false, CLSCTX_INPROC_SERVER,
         &IID_INetFwAuthorizedApplication, E_NOINTERFACE},
        {"application, wrong interface", &CLSID_NetFwAuthorizedApplication, false,
         CLSCTX_INPROC_SERVER, &IID_INetFwProfile, E_NOINTERFACE},
        {"out of process only", &CLSID_NetFwMgr, false, CLSCTX_LOCAL_SERVER, &IID_INetFwMgr,
         REGDB_E_CLASSNOTREG},
        {"an interface as class", &IID_INetFwMgr, false, CLSCTX_INPROC_SERVER, &IID_INetFwMgr,
         REGDB_E_CLASSNOTREG},
        {"aggregated", &CLSID_NetFwMgr, true, CLSCTX_INPROC_SERVER, &IID_INetFwMgr,
         CLASS_E_NOAGGREGATION},
    };
    // A real object to pass as the outer one, so that the aggregation row is refused for
    // aggregating and not for a bad pointer.
    Ref<IUnknown> outer;
    ASSERT_EQ(CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               outer.outVoid()),
              S_OK);
    for (const Case& c : cases) {
        // A refused call must overwrite this with null, which the else branch checks.
        void* object = Sentinel<void>();
        EXPECT_EQ(CoCreateInstance(*c.classId, c.outer ? outer.get() : nullptr, c.context,
                                   *c.interfaceId, &object),
                  c.expected)
            << c.what;
        if (SUCCEEDED(c.expected)) {
            ASSERT_NE(object, nullptr) << c.what;
            // A count of 0 shows that creation handed over exactly one reference, and this call
            // gives it back. The cast relies on COM interfaces starting with the methods of
            // IUnknown.
            EXPECT_EQ(static_cast<IUnknown*>(object)->Release(), 0u) << c.what;
        } else {
            EXPECT_EQ(object, nullptr) << c.what;
        }
    }
    EXPECT_EQ(
        CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr, nullptr),
        E_POINTER);
}

TEST_F(FirewallCom, ReferencesAreCounted) {
    Ref<INetFwAuthorizedApplication> app;
    ASSERT_EQ(NewApp(nullptr, nullptr, &app), S_OK);
    // Creation leaves one reference, so this makes two. The successful QueryInterface makes three,
    // the refused ones add none, and the two releases at the end return two and one.
    EXPECT_EQ(app->AddRef(), 2u);
    IUnknown* unknown = Sentinel<IUnknown>();
    EXPECT_EQ(app->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // In COM the IUnknown pointer is the object's identity, so asking for it must lead back to the
    // same object.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(app.get()));
    INetFwMgr* wrong = Sentinel<INetFwMgr>();
    EXPECT_EQ(app->QueryInterface(IID_INetFwMgr, reinterpret_cast<void**>(&wrong)), E_NOINTERFACE);
    EXPECT_EQ(wrong, nullptr);
    EXPECT_EQ(app->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(unknown->Release(), 2u);
    EXPECT_EQ(app->Release(), 1u);  // the Ref holds the last one
}

TEST_F(FirewallCom, NewApplicationStartsEnabledAndChecksWhatItIsGiven) {
    Ref<INetFwAuthorizedApplication> app;
    ASSERT_EQ(NewApp(nullptr, nullptr, &app), S_OK);
    VARIANT_BOOL enabled = 7;
    EXPECT_EQ(app->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_TRUE);
    BSTR text = Sentinel<OLECHAR>();
    EXPECT_EQ(app->get_Name(&text), S_OK);
    // The getter hands its string over to the caller. Bstr frees it at the end of this statement,
    // and text must not be used again until another getter has written it.
    EXPECT_EQ(TextOf(Bstr(text).get()), u"");

    // 0xD800 is the first half of a surrogate pair, and the terminator stands where the second
    // half belongs, so this is not well-formed UTF-16.
    const char16_t loneSurrogate[] = {u'/', u'x', 0xD800, 0};
    // Made with its length, 8, because MakeBstr would stop at the zero and give the acceptable
    // path /opt/a.
    Bstr embeddedZero(SysAllocStringLen(u"/opt/a\0b", 8));
    const std::vector<Call> calls = {
        {"null path", [&] { return app->put_ProcessImageFileName(nullptr); }, E_INVALIDARG},
        {"empty path", [&] { return app->put_ProcessImageFileName(MakeBstr(u"").get()); },
         E_INVALIDARG},
        {"relative path",
         [&] { return app->put_ProcessImageFileName(MakeBstr(u"tessaguard/TessSvcA.exe").get()); },
         E_INVALIDARG},
        {"unpaired surrogate",
         [&] { return app->put_ProcessImageFileName(MakeBstr(loneSurrogate).get()); },
         E_INVALIDARG},
        {"embedded zero", [&] { return app->put_ProcessImageFileName(embeddedZero.get()); },
         E_INVALIDARG},
        {"null name", [&] { return app->put_Name(nullptr); }, E_INVALIDARG},
        {"empty name", [&] { return app->put_Name(MakeBstr(u"").get()); }, E_INVALIDARG},
        {"full path",
         [&] { return app->put_ProcessImageFileName(MakeBstr(u"/opt/Tëst.exe").get()); }, S_OK},
        {"name", [&] { return app->put_Name(MakeBstr(u"Tëst").get()); }, S_OK},
        {"disable", [&] { return app->put_Enabled(VARIANT_FALSE); }, S_OK},
        {"null out", [&] { return app->get_Enabled(nullptr); }, E_POINTER},
    };
    RunCalls(calls);
    EXPECT_EQ(app->get_ProcessImageFileName(&text), S_OK);
    EXPECT_EQ(TextOf(Bstr(text).get()), u"/opt/Tëst.exe");
    EXPECT_EQ(app->get_Name(&text), S_OK);
    EXPECT_EQ(TextOf(Bstr(text).get()), u"Tëst");
    EXPECT_EQ(app->get_Enabled(&enabled), S_OK);
    EXPECT_EQ(enabled, VARIANT_FALSE);
    EXPECT_TRUE(Store().programs.empty()) << "nothing is listed before Add";
}

TEST_F(FirewallCom, ListedProgramsAreKeyedByTheirExactPath) {
    ASSERT_EQ(OpenAll(), S_OK);
    // Each of the first two lacks one half of what Add asks for: a name or a path.
    Ref<INetFwAuthorizedApplication> unnamed, pathless, listed;
    ASSERT_EQ(NewApp(kPathA, nullptr, &unnamed), S_OK);
    ASSERT_EQ(NewApp(nullptr, u"TessSvcA", &pathless), S_OK);
    VARIANT_BOOL enabled = 7;
    // The rows share one list. A is switched off through its entry and refused the path of B, and
    // then added once more under a new name; that last Add has to overwrite both the name and the
    // disabled state.
    const std::vector<Call> calls = {
        {"Item before Add", [&] { return EnabledOf(kPathA, &enabled); }, kNotListed},
        {"Item of a null path", [&] { return apps->Item(nullptr, listed.out()); }, kNotListed},
        {"Item without out", [&] { return apps->Item(MakeBstr(kPathA).get(), nullptr); },
         E_POINTER},
        {"Add null", [&] { return apps->Add(nullptr); }, E_POINTER},
        {"Add without name", [&] { return apps->Add(unnamed.get()); }, E_INVALIDARG},
        {"Add without path", [&] { return apps->Add(pathless.get()); }, E_INVALIDARG},
        {"Add A", [&] { return List(kPathA, u"TessSvcA"); }, S_OK},
        {"Add B", [&] { return List(kPathB, u"TessSvcB"); }, S_OK},
        {"Item A", [&] { return EnabledOf(kPathA, &enabled); }, S_OK},
        {"other letter case", [&] { return EnabledOf(u"/opt/tessaguard/tesssvca.exe", &enabled); },
         kNotListed},
        {"trailing slash", [&] { return EnabledOf(u"/opt/tessaguard/TessSvcA.exe/", &enabled); },
         kNotListed},
        {"Item A for change", [&] { return apps->Item(MakeBstr(kPathA).get(), listed.out()); },
         S_OK},
        {"disable A through its entry", [&] { return listed->put_Enabled(VARIANT_FALSE); }, S_OK},
        {"rename A onto B",
         [&] { return listed->put_ProcessImageFileName(MakeBstr(kPathB).get()); },
         HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS)},
        {"Add A again", [&] { return List(kPathA, u"TessSvcA again"); }, S_OK},
    };
    RunCalls(calls);
    // Three Adds succeeded for two different paths, so the count is 2.
    long count = 0;
    EXPECT_EQ(apps->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    const wincompat::FirewallState state = Store();
    // ASSERT, because the lines below index the vector.
    ASSERT_EQ(state.programs.size(), 2u);
    EXPECT_EQ(state.programs[0].imagePath, "/opt/tessaguard/TessSvcA.exe");
    EXPECT_EQ(state.programs[0].name, "TessSvcA again") << "Add overwrites the entry";
    EXPECT_TRUE(state.programs[0].enabled) << "and enables it again";
    EXPECT_EQ(state.programs[1].name, "TessSvcB");
}

TEST_F(FirewallCom, AListedEntryIsTheStoresEntry) {
    ASSERT_EQ(OpenAll(), S_OK);
    ASSERT_EQ(List(kPathA, u"TessSvcA"), S_OK);
    Ref<INetFwAuthorizedApplication> entry;
    ASSERT_EQ(apps->Item(MakeBstr(kPathA).get(), entry.out()), S_OK);
    // Any value but VARIANT_FALSE counts as true.
    const struct {
        VARIANT_BOOL put;
        bool stored;
    } states[] = {{VARIANT_FALSE, false}, {1, true}, {VARIANT_FALSE, false}, {VARIANT_TRUE, true}};
    // The values alternate, so each put has to change the stored flag: writing 1 must turn false
    // into true although VARIANT_TRUE is -1.
    for (const auto& s : states) {
        EXPECT_EQ(entry->put_Enabled(s.put), S_OK);
        EXPECT_EQ(Store().programs.at(0).enabled, s.stored) << s.put;
    }
    EXPECT_EQ(entry->put_Name(MakeBstr(u"Renamed").get()), S_OK);
    // The path is the entry's key, so this moves the entry: one program remains, under path B, and
    // a lookup of A fails.
    EXPECT_EQ(entry->put_ProcessImageFileName(MakeBstr(kPathB).get()), S_OK);
    const wincompat::FirewallState state = Store();
    ASSERT_EQ(state.programs.size(), 1u);
    EXPECT_EQ(state.programs[0].name, "Renamed");
    EXPECT_EQ(state.programs[0].imagePath, "/opt/tessaguard/TessSvcB.exe");
    VARIANT_BOOL enabled = 7;
    EXPECT_EQ(EnabledOf(kPathA, &enabled), kNotListed);
    EXPECT_EQ(entry->get_Enabled(&enabled), S_OK) << "the entry follows its new path";
    EXPECT_EQ(enabled, VARIANT_TRUE);
}

TEST_F(FirewallCom, FirewallTurnsOnAndOff) {
    ASSERT_EQ(OpenAll(), S_OK);
    const struct {
        bool throughProfile;
        bool on;
    } steps[] = {{true, false}, {true, true}, {false, false}, {false, true}};
    // Each step flips the state, through the profile or directly, and reads it back both ways. The
    // profile object was opened beforehand, so it must not go on reporting an old value after a
    // direct change.
    for (const auto& step : steps) {
        if (step.throughProfile) {
            EXPECT_EQ(profile->put_FirewallEnabled(step.on ? VARIANT_TRUE : VARIANT_FALSE), S_OK);
        } else {
            EXPECT_EQ(wincompat::SetFirewallEnabled(step.on), static_cast<DWORD>(ERROR_SUCCESS));
        }
        VARIANT_BOOL on = 7;
        EXPECT_EQ(profile->get_FirewallEnabled(&on), S_OK);
        EXPECT_EQ(on, step.on ? VARIANT_TRUE : VARIANT_FALSE);
        EXPECT_EQ(Store().enabled, step.on);
    }
}

// An unavailable firewall: its classes cannot be created, and objects handed
// out before fail every call that reaches the store.
TEST_F(FirewallCom, UnavailableFirewall) {
    ASSERT_EQ(OpenAll(), S_OK);
    ASSERT_EQ(List(kPathA, u"TessSvcA"), S_OK);
    Ref<INetFwAuthorizedApplication> entry, detached, entryOut;
    Ref<IUnknown> out;
    ASSERT_EQ(apps->Item(MakeBstr(kPathA).get(), entry.out()), S_OK);
    // Has both path and name, so that Add below fails for the unavailable firewall and not for an
    // incomplete object.
    ASSERT_EQ(NewApp(kPathB, u"TessSvcB", &detached), S_OK);
    ASSERT_EQ(wincompat::SetFirewallAvailable(false), static_cast<DWORD>(ERROR_SUCCESS));

    VARIANT_BOOL flag = 7;
    long count = -1;
    // Separate Refs, because out() drops the object held: passing the fixture's own would lose
    // objects that later rows still call.
    Ref<INetFwPolicy> newPolicy;
    Ref<INetFwProfile> newProfile;
    Ref<INetFwAuthorizedApplications> newApps;
    // The last row is the contrast: its object was never listed, so its name can be set without
    // reaching the store.
    const std::vector<Call> calls = {
        {"create manager",
         [&] {
             return CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                     out.outVoid());
         },
         REGDB_E_CLASSNOTREG},
        {"create application",
         [&] {
             return CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr,
                                     CLSCTX_INPROC_SERVER, IID_INetFwAuthorizedApplication,
                                     out.outVoid());
         },
         REGDB_E_CLASSNOTREG},
        {"get_LocalPolicy", [&] { return manager->get_LocalPolicy(newPolicy.out()); }, kServerGone},
        {"get_CurrentProfile", [&] { return policy->get_CurrentProfile(newProfile.out()); },
         kServerGone},
        {"get_FirewallEnabled", [&] { return profile->get_FirewallEnabled(&flag); }, kServerGone},
        {"put_FirewallEnabled", [&] { return profile->put_FirewallEnabled(VARIANT_FALSE); },
         kServerGone},
        {"get_AuthorizedApplications",
         [&] { return profile->get_AuthorizedApplications(newApps.out()); }, kServerGone},
        {"get_Count", [&] { return apps->get_Count(&count); }, kServerGone},
        {"Item", [&] { return apps->Item(MakeBstr(kPathA).get(), entryOut.out()); }, kServerGone},
        {"Add", [&] { return apps->Add(detached.get()); }, kServerGone},
        {"entry get_Enabled", [&] { return entry->get_Enabled(&flag); }, kServerGone},
        {"entry put_Enabled", [&] { return entry->put_Enabled(VARIANT_FALSE); }, kServerGone},
        {"detached put_Name", [&] { return detached->put_Name(MakeBstr(u"Own").get()); }, S_OK},
    };
    RunCalls(calls);
    EXPECT_EQ(out.get(), nullptr);
    EXPECT_EQ(entryOut.get(), nullptr);
    EXPECT_EQ(newPolicy.get(), nullptr);
    EXPECT_EQ(newProfile.get(), nullptr);
    EXPECT_EQ(newApps.get(), nullptr);

    ASSERT_EQ(wincompat::SetFirewallAvailable(true), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(entry->get_Enabled(&flag), S_OK) << "the same objects work again";
    // The put_Enabled(VARIANT_FALSE) above was refused, so the entry is still enabled.
    EXPECT_EQ(flag, VARIANT_TRUE);
    const wincompat::FirewallState state = Store();
    EXPECT_TRUE(state.enabled) << "nothing changed while the firewall was away";
    // Only A is listed, as the Add of B was refused.
    EXPECT_EQ(state.programs.size(), 1u);
}

// Runs `calls` in a child process that has become user 65534 for good, and
// returns "what=code" for each, one a line.
std::string RunAsNobody(const std::function<std::string()>& calls) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return "pipe failed";
    // The change of user cannot be undone, so it happens in a child and the parent stays root for
    // the tests that follow. What the child does to objects in memory is lost with it; the report
    // comes back through the pipe.
    const pid_t child = fork();
    if (child == 0) {
        close(pipeFds[0]);
        // Sent as it stands if a step below fails, so that the caller's comparison shows the
        // cause.
        std::string report = "could not become user 65534";
        // The order matters: supplementary groups, then group ids, and user ids last, because a
        // process that is no longer root may not change its groups. Setting the real, effective
        // and saved ids together leaves no way back.
        if (setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
            setresuid(65534, 65534, 65534) == 0) {
            report = calls();
        }
        ssize_t ignored = write(pipeFds[1], report.data(), report.size());
        (void)ignored;
        // _exit skips destructors and exit handlers, so the child's copy of the fixture does not
        // tear down the machine that the parent still uses.
        _exit(0);
    }
    // The parent must close its own write end, or the loop below would never see the end of the
    // data.
    close(pipeFds[1]);
    std::string report;
    char buffer[512];
    ssize_t got;
    while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) report.append(buffer, got);
    close(pipeFds[0]);
    int status = 0;
    // The child is waited for after the pipe is drained; waiting first could hang on a child
    // blocked by a full pipe.
    waitpid(child, &status, 0);
    return report;
}

std::string Line(const char* what, long code) {
    char text[96];
    // Going through 32 bits keeps a negative code at eight digits where long has 64 bits:
    // VARIANT_TRUE, -1, prints as 0xffffffff.
    snprintf(text, sizeof text, "%s=0x%08lx\n", what,
             static_cast<unsigned long>(static_cast<uint32_t>(code)));
    return text;
}

TEST_F(FirewallCom, WritesNeedTheAdministrator) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become user 65534";
    ASSERT_EQ(OpenAll(), S_OK);
    ASSERT_EQ(List(kPathA, u"TessSvcA"), S_OK);
    // The lambda runs in the child on copies of the fixture's objects, and OpenAll replaces them
    // with ones opened as the user.
    const std::string report = RunAsNobody([&] {
        wincompat::ResetMachine();  // its own connection, opened as the user
        std::string lines;
        lines += Line("open", OpenAll());
        VARIANT_BOOL flag = 7;
        lines += Line("get_FirewallEnabled", profile->get_FirewallEnabled(&flag));
        lines += Line("Item", EnabledOf(kPathA, &flag));
        lines += Line("flag", flag);
        lines += Line("put_FirewallEnabled", profile->put_FirewallEnabled(VARIANT_FALSE));
        lines += Line("Add", List(kPathB, u"TessSvcB"));
        Ref<INetFwAuthorizedApplication> entry;
        // Reading is open to the user, so the two writes that follow are tried on an entry that is
        // really listed.
        apps->Item(MakeBstr(kPathA).get(), entry.out());
        lines += Line("entry put_Enabled", entry->put_Enabled(VARIANT_FALSE));
        lines += Line("entry put_Name", entry->put_Name(MakeBstr(u"Mine").get()));
        // These two return Win32 codes and not HRESULTs, so the same refusal is 0x00000005 here
        // and 0x80070005 above.
        lines += Line("SetFirewallEnabled", wincompat::SetFirewallEnabled(false));
        lines += Line("SetFirewallAvailable", wincompat::SetFirewallAvailable(false));
        return lines;
    });
    EXPECT_EQ(report,
              "open=0x00000000\n"
              "get_FirewallEnabled=0x00000000\n"
              "Item=0x00000000\n"
              "flag=0xffffffff\n"
              "put_FirewallEnabled=0x80070005\n"
              "Add=0x80070005\n"
              "entry put_Enabled=0x80070005\n"
              "entry put_Name=0x80070005\n"
              "SetFirewallEnabled=0x00000005\n"
              "SetFirewallAvailable=0x00000005\n");
    // Read in the parent after the child has ended: the refused writes must have had no effect on
    // the store.
    const wincompat::FirewallState state = Store();
    EXPECT_TRUE(state.available);
    EXPECT_TRUE(state.enabled);
    ASSERT_EQ(state.programs.size(), 1u);
    EXPECT_EQ(state.programs[0].name, "TessSvcA");
    EXPECT_TRUE(state.programs[0].enabled);
}

// A fault set by a test fails the call it names, with its code, and only
// that call and the calls that make it; S_OK heals it.
TEST_F(FirewallCom, FaultsFailTheNamedCall) {
    ASSERT_EQ(OpenAll(), S_OK);
    ASSERT_EQ(List(kPathA, u"TessSvcA"), S_OK);
    Ref<INetFwAuthorizedApplication> app, entry;
    Ref<IUnknown> out;
    // Empty at first; the rows that put its path and name come before Add.
    ASSERT_EQ(NewApp(nullptr, nullptr, &app), S_OK);
    VARIANT_BOOL flag = 0;
    Ref<INetFwPolicy> newPolicy;
    Ref<INetFwProfile> newProfile;
    Ref<INetFwAuthorizedApplications> newApps;
    // Each make runs twelve times: once with its own fault, ten times beside another's and once
    // healed. It must therefore be repeatable, as adding B is, which overwrites its own entry. The
    // order counts as well: path and name are put before Add, so the first pass already leaves app
    // complete.
    const struct {
        FirewallCall call;
        std::function<HRESULT()> make;
    } cases[] = {
        {FirewallCall::CreateManager,
         [&] {
             return CoCreateInstance(CLSID_NetFwMgr, nullptr, CLSCTX_INPROC_SERVER, IID_INetFwMgr,
                                     out.outVoid());
         }},
        {FirewallCall::CreateAuthorizedApplication,
         [&] {
             return CoCreateInstance(CLSID_NetFwAuthorizedApplication, nullptr,
                                     CLSCTX_INPROC_SERVER, IID_INetFwAuthorizedApplication,
                                     out.outVoid());
         }},
        {FirewallCall::GetLocalPolicy, [&] { return manager->get_LocalPolicy(newPolicy.out()); }},
        {FirewallCall::GetCurrentProfile,
         [&] { return policy->get_CurrentProfile(newProfile.out()); }},
        {FirewallCall::GetFirewallEnabled, [&] { return profile->get_FirewallEnabled(&flag); }},
        {FirewallCall::GetAuthorizedApplications,
         [&] { return profile->get_AuthorizedApplications(newApps.out()); }},
        {FirewallCall::Item, [&] { return apps->Item(MakeBstr(kPathA).get(), entry.out()); }},
        {FirewallCall::GetEnabled, [&] { return app->get_Enabled(&flag); }},
        {FirewallCall::PutProcessImageFileName,
         [&] { return app->put_ProcessImageFileName(MakeBstr(kPathB).get()); }},
        {FirewallCall::PutName, [&] { return app->put_Name(MakeBstr(u"TessSvcB").get()); }},
        {FirewallCall::Add, [&] { return apps->Add(app.get()); }},
    };
    // No other test here expects this code, so where it turns up it comes from the fault.
    const HRESULT kFault = E_FAIL;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.call));
        wincompat::SetFirewallFault(c.call, kFault);
        EXPECT_EQ(c.make(), kFault);
        for (const auto& other : cases) {
            // Add reads the object's Enabled, so it fails with it.
            const bool dependent =
                c.call == FirewallCall::GetEnabled && other.call == FirewallCall::Add;
            if (other.call != c.call) {
                EXPECT_EQ(other.make(), dependent ? kFault : S_OK) << static_cast<int>(other.call);
            }
        }
        // Healed before the next row, so that one fault is set at a time, and the call must work
        // again at once.
        wincompat::SetFirewallFault(c.call, S_OK);
        EXPECT_EQ(c.make(), S_OK);
    }
}

}  // namespace
