// Security (advapi32) against this process's real credentials: the
// Administrators group is the effective user id 0, and the token privileges
// are capabilities raised from the permitted into the effective set.
#include <gtest/gtest.h>
#include <sys/capability.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "child_process.h"
#include "scratch_machine.h"
#include "stand_in_process.h"
#include "wincompat/windows.h"

namespace {

using namespace tgtest;

// Checks the SID, token and privilege calls against the process's own Linux user id and
// capabilities. Most table tests preset the last error to this sentinel, make one call, then
// compare the result and the last error, so an untouched error code can be told from a written
// one. The capability tests change flags directly through libcap, call AdjustTokenPrivileges, and
// read the flags back through libcap, which keeps the check independent of the calls under test.
// The fixture saves the capabilities before a test and puts them back afterwards; tests that give
// up a permitted capability do so in a child process.
constexpr DWORD kSentinel = 0xdeadbeef;

// Ties a privilege to the low part of its LUID and to the capability that must move with it. The
// name serves only for failure messages here; requests are built from the LUID.
struct NamedPrivilege {
    const char* name;
    DWORD luid;
    cap_value_t capability;
};

// Each capability listed must be in the permitted set of the test process, or
// EachPrivilegeIsItsCapability stops at its first assertion.
const NamedPrivilege kFive[] = {
    {SE_DEBUG_NAME, 20, CAP_SYS_PTRACE},
    {SE_LOAD_DRIVER_NAME, 10, CAP_SYS_MODULE},
    {SE_SECURITY_NAME, 8, CAP_AUDIT_CONTROL},
    {SE_PROF_SINGLE_PROCESS_NAME, 13, CAP_PERFMON},
    {SE_SYSTEM_ENVIRONMENT_NAME, 22, CAP_SYS_ADMIN},
};

// cap_get_proc hands out an allocated snapshot of the calling thread's sets, which must be freed.
// A later change is not seen in it, so each query takes a new one.
bool HasCapability(cap_value_t capability, cap_flag_t set) {
    cap_t caps = cap_get_proc();
    // Starting from CAP_CLEAR makes a failed cap_get_flag read as "not held".
    cap_flag_value_t value = CAP_CLEAR;
    cap_get_flag(caps, capability, set, &value);
    cap_free(caps);
    return value == CAP_SET;
}

bool IsEffective(cap_value_t capability) {
    return HasCapability(capability, CAP_EFFECTIVE);
}

// Changes one flag in a fresh snapshot and writes the whole snapshot back, so the other
// capabilities keep their state. The kernel refuses a state in which a capability is effective but
// not permitted, so callers must clear the effective flag before the permitted one.
void SetCapability(cap_value_t capability, cap_flag_t set, cap_flag_value_t value) {
    cap_t caps = cap_get_proc();
    cap_set_flag(caps, set, 1, &capability, value);
    // ASSERT leaves only this helper; the calling test records the failure and goes on.
    ASSERT_EQ(cap_set_proc(caps), 0);
    cap_free(caps);
}

// Builds a request with one entry, the number TOKEN_PRIVILEGES has room for. Request(20,
// SE_PRIVILEGE_ENABLED) asks to enable the debug privilege, and attributes of 0 ask to disable it.
TOKEN_PRIVILEGES Request(DWORD luid, DWORD attributes) {
    TOKEN_PRIVILEGES request{};
    request.PrivilegeCount = 1;
    request.Privileges[0].Luid = LUID{luid, 0};
    request.Privileges[0].Attributes = attributes;
    return request;
}

// The authority value sits in the last of six big-endian bytes, and count says how many of the
// subauthorities belong to the SID. MakeSid(5, 1, 32, 0) is therefore S-1-5-32, with the trailing
// 0 ignored. The caller releases the result with FreeSid.
PSID MakeSid(BYTE authority, BYTE count, DWORD sub0, DWORD sub1) {
    SID_IDENTIFIER_AUTHORITY identifier = {{0, 0, 0, 0, 0, authority}};
    PSID sid = nullptr;
    EXPECT_TRUE(AllocateAndInitializeSid(&identifier, count, sub0, sub1, 0, 0, 0, 0, 0, 0, &sid));
    return sid;
}

// Runs the test body with the effective user id 65534, then returns to root.
class UnprivilegedScope {
  public:
    // seteuid leaves the real and saved user ids alone, which is what allows the return to 0.
    // Linux also empties the effective capabilities when the effective id leaves 0, and refills
    // them from the permitted set on the way back.
    UnprivilegedScope() { ok_ = seteuid(65534) == 0; }
    ~UnprivilegedScope() {
        // Goes back only if the switch happened, so a failed constructor is reported once, through
        // ok().
        if (ok_) {
            EXPECT_EQ(seteuid(0), 0);
        }
    }
    bool ok() const { return ok_; }

  private:
    bool ok_;
};

// Keeps this thread's capabilities as they were before the test.
class SecurityTest : public ::testing::Test {
  protected:
    // gtest builds a new fixture object for each test, so this snapshot is taken before SetUp and
    // before the body touches any flag.
    SecurityTest() : saved_(cap_get_proc()) {}
    ~SecurityTest() override {
        // This can raise effective flags again while they are still permitted, but it cannot bring
        // back a permitted flag that was dropped. Hence the tests that drop one run in a child.
        cap_set_proc(saved_);
        cap_free(saved_);
    }
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running.
        if (geteuid() != 0) GTEST_SKIP() << "needs root, which holds the privileges";
    }
    // The default rights cover both changing privileges and reading back the previous state; the
    // refusal tests ask for less. The caller closes the handle.
    HANDLE openToken(DWORD access = TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY) {
        HANDLE token = nullptr;
        EXPECT_TRUE(OpenProcessToken(GetCurrentProcess(), access, &token));
        return token;
    }

  private:
    cap_t saved_;
};

TEST_F(SecurityTest, AdministratorsGroupMembership) {
    // The rows differ from the Administrators SID in one respect or another: 545 changes the last
    // subauthority, S-1-5-32 leaves it out, and 16 changes the authority. A comparison that
    // skipped any of these parts would report a wrong member.
    struct Case {
        const char* sid;
        PSID value;
        BOOL memberAsRoot;
    } cases[] = {
        {"S-1-5-32-544", MakeSid(5, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS), TRUE},
        {"S-1-5-32-545 (Users)", MakeSid(5, 2, SECURITY_BUILTIN_DOMAIN_RID, 545), FALSE},
        {"S-1-5-32", MakeSid(5, 1, SECURITY_BUILTIN_DOMAIN_RID, 0), FALSE},
        {"S-1-1-0 (Everyone)", MakeSid(1, 1, 0, 0), FALSE},
        {"S-1-16-32-544", MakeSid(16, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS),
         FALSE},
    };
    for (const Case& c : cases) {
        // 2 is neither TRUE nor FALSE, so a call that succeeds without writing its answer fails
        // the comparison.
        BOOL member = 2;
        SetLastError(kSentinel);
        EXPECT_TRUE(CheckTokenMembership(nullptr, c.value, &member)) << c.sid;
        EXPECT_EQ(member, c.memberAsRoot) << c.sid;
        // A successful check must leave the last error as it was.
        EXPECT_EQ(GetLastError(), kSentinel) << c.sid;
        {
            // The inner block returns to user id 0 before the next row, whose first check expects
            // root again.
            UnprivilegedScope nobody;
            ASSERT_TRUE(nobody.ok());
            member = 2;
            EXPECT_TRUE(CheckTokenMembership(nullptr, c.value, &member)) << c.sid;
            // The SID that gave TRUE as root must now give FALSE in the same process, so the
            // answer has to follow the current effective user id and cannot be remembered from the
            // first call.
            EXPECT_EQ(member, FALSE) << c.sid << " as user 65534";
        }
        // FreeSid returns null on success.
        EXPECT_EQ(FreeSid(c.value), nullptr);
    }
}

TEST_F(SecurityTest, SidAndMembershipFailures) {
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID sid = nullptr;
    SetLastError(kSentinel);
    // The call takes eight subauthority arguments, so a count of 9 is one too many. The output
    // pointer must stay null.
    EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 1, 2, 3, 4, 5, 6, 7, 8, &sid));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_SID));
    EXPECT_EQ(sid, nullptr);

    // A valid SID of which root is a member, so that the rows using it can fail only because of
    // the token or the missing output pointer.
    PSID admins = MakeSid(5, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
    // The second byte announces two subauthorities, and 8 + 2 * 4 = 16 bytes is exactly the size
    // of such a SID, which leaves the revision as the only thing wrong with it.
    BYTE garbage[16] = {7, 2};  // revision 7
    // OpenProcessToken yields a primary token, while CheckTokenMembership wants an impersonation
    // token, or null for the caller's own identity.
    HANDLE primaryToken = openToken(TOKEN_QUERY);
    BOOL member = FALSE;
    struct Case {
        const char* what;
        HANDLE token;
        PSID sid;
        PBOOL member;
        DWORD error;
    } cases[] = {
        {"no SID", nullptr, nullptr, &member, ERROR_INVALID_SID},
        {"a malformed SID", nullptr, garbage, &member, ERROR_INVALID_SID},
        {"a primary token", primaryToken, admins, &member, ERROR_NO_IMPERSONATION_TOKEN},
        {"not a token", reinterpret_cast<HANDLE>(0x7654), admins, &member, ERROR_INVALID_HANDLE},
        {"no answer to fill", nullptr, admins, nullptr, ERROR_NOACCESS},
    };
    for (const Case& c : cases) {
        SetLastError(kSentinel);
        EXPECT_FALSE(CheckTokenMembership(c.token, c.sid, c.member)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    CloseHandle(primaryToken);
    FreeSid(admins);
}

TEST_F(SecurityTest, OpenProcessToken) {
    ScratchMachine machine;
    ProgramCopies copies;
    // A live process other than this one, so its row is refused because of whose process it is and
    // not because the handle is bad.
    StandInProcess other(copies, "Other.exe", {machine.root()});
    HANDLE otherProcess = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, other.pid());
    ASSERT_NE(otherProcess, nullptr);
    // Two real handles to this same process that differ only in access rights. Comparing their
    // rows shows that the query right decides the result.
    HANDLE selfTerminateOnly = OpenProcess(PROCESS_TERMINATE, FALSE, getpid());
    HANDLE selfQuery = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, getpid());
    HANDLE token = nullptr;
    struct Case {
        const char* what;
        HANDLE process;
        PHANDLE token;
        DWORD error;  // ERROR_SUCCESS: a token, last error untouched
    } cases[] = {
        {"this process (pseudo handle)", GetCurrentProcess(), &token, ERROR_SUCCESS},
        {"this process (a real handle)", selfQuery, &token, ERROR_SUCCESS},
        {"without query rights", selfTerminateOnly, &token, ERROR_ACCESS_DENIED},
        {"another process", otherProcess, &token, ERROR_ACCESS_DENIED},
        {"not a process", reinterpret_cast<HANDLE>(0x7654), &token, ERROR_INVALID_HANDLE},
        {"nowhere to put it", GetCurrentProcess(), nullptr, ERROR_NOACCESS},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a handle from an earlier row cannot pass for this row's result.
        token = nullptr;
        SetLastError(kSentinel);
        EXPECT_EQ(OpenProcessToken(c.process, TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, c.token),
                  c.error == ERROR_SUCCESS)
            << c.what;
        // On success the sentinel must survive; on failure the row's code must have replaced it.
        EXPECT_EQ(GetLastError(), c.error == ERROR_SUCCESS ? kSentinel : c.error) << c.what;
        // This also holds for the row with a null output pointer, where the local variable simply
        // stays null.
        EXPECT_EQ(token != nullptr, c.error == ERROR_SUCCESS) << c.what;
        if (token) CloseHandle(token);
    }
    for (HANDLE process : {otherProcess, selfTerminateOnly, selfQuery}) CloseHandle(process);
}

TEST_F(SecurityTest, LookupPrivilegeValue) {
    char host[256] = {};
    // One byte is held back so the zeroed array still ends in a terminator if the host name is cut
    // short.
    gethostname(host, sizeof host - 1);
    struct Case {
        const char* system;
        const char* name;
        DWORD luid;  // 0: fails
        DWORD error;
    } cases[] = {
        {nullptr, SE_DEBUG_NAME, 20, kSentinel},
        {nullptr, SE_LOAD_DRIVER_NAME, 10, kSentinel},
        {nullptr, SE_SECURITY_NAME, 8, kSentinel},
        {nullptr, SE_PROF_SINGLE_PROCESS_NAME, 13, kSentinel},
        {nullptr, SE_SYSTEM_ENVIRONMENT_NAME, 22, kSentinel},
        {nullptr, "SeShutdownPrivilege", 19, kSentinel},
        {nullptr, "sedebugprivilege", 20, kSentinel},  // names ignore case
        {"", SE_DEBUG_NAME, 20, kSentinel},
        {host, SE_DEBUG_NAME, 20, kSentinel},  // this machine by name
        {nullptr, "SeNoSuchPrivilege", 0, ERROR_NO_SUCH_PRIVILEGE},
        {nullptr, "", 0, ERROR_NO_SUCH_PRIVILEGE},
        {"\\\\elsewhere", SE_DEBUG_NAME, 0, RPC_S_SERVER_UNAVAILABLE},
    };
    for (const Case& c : cases) {
        // Both halves start with values that no row expects, so a lookup that writes only the low
        // part is caught by the HighPart check.
        LUID luid{0xffff, 0x7fff};
        SetLastError(kSentinel);
        EXPECT_EQ(LookupPrivilegeValueA(c.system, c.name, &luid), c.luid != 0) << c.name;
        EXPECT_EQ(GetLastError(), c.error) << c.name;
        // After a failed lookup the LUID is not examined, as its content is not part of the
        // expectation.
        if (c.luid) {
            EXPECT_EQ(luid.LowPart, c.luid) << c.name;
            EXPECT_EQ(luid.HighPart, 0) << c.name;
        }
    }
}

TEST_F(SecurityTest, AdjustTokenPrivilegesRefusals) {
    // Three tokens of the same process with different rights, so each refusal can be traced to the
    // one right that is absent.
    HANDLE queryOnly = openToken(TOKEN_QUERY);
    HANDLE adjustOnly = openToken(TOKEN_ADJUST_PRIVILEGES);
    HANDLE token = openToken();
    // A valid handle of the wrong kind must give the same error as a number that is no handle at
    // all.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, getpid());
    TOKEN_PRIVILEGES request = Request(20, SE_PRIVILEGE_ENABLED);
    TOKEN_PRIVILEGES previous{};
    DWORD length = 0;
    struct Case {
        const char* what;
        HANDLE token;
        PTOKEN_PRIVILEGES newState;
        // Asking for the previous state reads the token as well as changing it, so
        // TOKEN_ADJUST_PRIVILEGES alone is not enough once this pointer is set.
        PTOKEN_PRIVILEGES previousState;
        DWORD error;
    } cases[] = {
        {"not a token", reinterpret_cast<HANDLE>(0x7654), &request, nullptr, ERROR_INVALID_HANDLE},
        {"a process handle", process, &request, nullptr, ERROR_INVALID_HANDLE},
        {"a token without adjust rights", queryOnly, &request, nullptr, ERROR_ACCESS_DENIED},
        {"previous state without query rights", adjustOnly, &request, &previous,
         ERROR_ACCESS_DENIED},
        {"no new state", token, nullptr, nullptr, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        SetLastError(kSentinel);
        EXPECT_FALSE(AdjustTokenPrivileges(c.token, FALSE, c.newState, sizeof previous,
                                           c.previousState, &length))
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    for (HANDLE handle : {queryOnly, adjustOnly, token, process}) CloseHandle(handle);
}

TEST_F(SecurityTest, EachPrivilegeIsItsCapability) {
    HANDLE token = openToken();
    for (const NamedPrivilege& privilege : kFive) {
        // Enabling can only raise a capability that is already permitted, so without this the
        // checks below would say nothing about the mapping.
        ASSERT_TRUE(HasCapability(privilege.capability, CAP_PERMITTED)) << privilege.name;
        // Root normally starts with the flag raised. Lowering it first makes the later IsEffective
        // check prove that the call did the raising.
        SetCapability(privilege.capability, CAP_EFFECTIVE, CAP_CLEAR);
        TOKEN_PRIVILEGES enable = Request(privilege.luid, SE_PRIVILEGE_ENABLED);
        SetLastError(kSentinel);
        EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, &enable, sizeof enable, nullptr, nullptr));
        // Unlike the other calls here, this one writes the last error on success too, because TRUE
        // alone does not tell whether all the privileges were assigned. The sentinel must be gone.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << privilege.name;
        EXPECT_TRUE(IsEffective(privilege.capability)) << privilege.name << " raised";

        TOKEN_PRIVILEGES disable = Request(privilege.luid, 0);
        SetLastError(kSentinel);
        EXPECT_TRUE(
            AdjustTokenPrivileges(token, FALSE, &disable, sizeof disable, nullptr, nullptr));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << privilege.name;
        EXPECT_FALSE(IsEffective(privilege.capability)) << privilege.name << " lowered";
        // Disabling touches the effective set only; the privilege stays permitted and can be
        // enabled again.
        EXPECT_TRUE(HasCapability(privilege.capability, CAP_PERMITTED)) << privilege.name;
    }
    CloseHandle(token);
}

TEST_F(SecurityTest, UnknownPrivilegeIsNotAssignedButTheRestIs) {
    HANDLE token = openToken();
    SetCapability(CAP_SYS_PTRACE, CAP_EFFECTIVE, CAP_CLEAR);
    // TOKEN_PRIVILEGES declares a single entry, so this struct repeats its layout with room for
    // two and is cast for the call.
    struct {
        DWORD count;
        // The unknown LUID 999 comes first, so the call has to carry on past it to reach 20, the
        // debug privilege.
        LUID_AND_ATTRIBUTES entries[2];
    } request = {2, {{{999, 0}, SE_PRIVILEGE_ENABLED}, {{20, 0}, SE_PRIVILEGE_ENABLED}}};
    SetLastError(kSentinel);
    EXPECT_TRUE(AdjustTokenPrivileges(token, FALSE, reinterpret_cast<PTOKEN_PRIVILEGES>(&request),
                                      0, nullptr, nullptr));
    // Partial success returns TRUE, and this code is the only sign that an entry was passed over.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ALL_ASSIGNED));
    EXPECT_TRUE(IsEffective(CAP_SYS_PTRACE));
    CloseHandle(token);
}

TEST_F(SecurityTest, PreviousState) {
    HANDLE token = openToken();
    // Privilege 10 starts lowered and 20 starts raised. The request enables both, so only 10
    // really changes, and one entry is the expected previous state.
    SetCapability(CAP_SYS_MODULE, CAP_EFFECTIVE, CAP_CLEAR);
    SetCapability(CAP_SYS_PTRACE, CAP_EFFECTIVE, CAP_SET);
    struct {
        DWORD count;
        LUID_AND_ATTRIBUTES entries[2];
    } request = {2, {{{20, 0}, SE_PRIVILEGE_ENABLED}, {{10, 0}, SE_PRIVILEGE_ENABLED}}};
    struct {
        DWORD count;
        // Ample room, since disable-all may list more privileges than the five in kFive.
        LUID_AND_ATTRIBUTES entries[32];
    } previous{};
    DWORD length = 0;
    auto* newState = reinterpret_cast<PTOKEN_PRIVILEGES>(&request);
    auto* previousState = reinterpret_cast<PTOKEN_PRIVILEGES>(&previous);

    // Too small: nothing changes, and the size needed is told.
    SetLastError(kSentinel);
    // 8 bytes cannot hold even one entry: the count takes 4 and an entry 12 (an 8-byte LUID and 4
    // bytes of attributes), 16 in all.
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, newState, 8, previousState, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // The size told covers the one privilege that would change, not the two requested.
    EXPECT_EQ(length, sizeof(TOKEN_PRIVILEGES));
    EXPECT_FALSE(IsEffective(CAP_SYS_MODULE));

    // Only the privilege whose state changed is listed, with its old state.
    EXPECT_TRUE(
        AdjustTokenPrivileges(token, FALSE, newState, sizeof previous, previousState, &length));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(length, sizeof(TOKEN_PRIVILEGES));
    ASSERT_EQ(previous.count, 1u);
    EXPECT_EQ(previous.entries[0].Luid.LowPart, 10u);
    // 0 is the state before the call, when the privilege was disabled. Feeding this buffer back as
    // a new state would undo the change.
    EXPECT_EQ(previous.entries[0].Attributes, 0u);
    EXPECT_TRUE(IsEffective(CAP_SYS_MODULE));

    // Disable-all lowers every privilege and lists each one that was enabled.
    EXPECT_TRUE(
        AdjustTokenPrivileges(token, TRUE, nullptr, sizeof previous, previousState, &length));
    // The null new state is accepted above because disable-all is TRUE; with FALSE the same null
    // gives ERROR_INVALID_PARAMETER in AdjustTokenPrivilegesRefusals.
    for (const NamedPrivilege& privilege : kFive) {
        EXPECT_FALSE(IsEffective(privilege.capability)) << privilege.name;
        // The order of the returned entries is not assumed, so the whole list is searched. An
        // entry counts only if it also records the privilege as enabled beforehand.
        bool listed = false;
        for (DWORD i = 0; i < previous.count; ++i) {
            listed |= previous.entries[i].Luid.LowPart == privilege.luid &&
                      previous.entries[i].Attributes == SE_PRIVILEGE_ENABLED;
        }
        EXPECT_TRUE(listed) << privilege.name;
    }
    CloseHandle(token);
}

// A privilege outside the permitted set cannot be enabled: the call succeeds
// and says so with ERROR_NOT_ALL_ASSIGNED. Dropping a capability from the
// permitted set cannot be undone, so this runs in a child process.
TEST_F(SecurityTest, PrivilegeNotHeld) {
    // The results are gathered in a bool because gtest expectations that fail in the child are not
    // counted by the parent; only the exit code and stderr get across.
    auto body = [this] {
        HANDLE token = openToken();
        // Effective goes first, since the kernel would refuse to drop a permitted capability that
        // is still effective.
        SetCapability(CAP_SYS_PTRACE, CAP_EFFECTIVE, CAP_CLEAR);
        SetCapability(CAP_SYS_PTRACE, CAP_PERMITTED, CAP_CLEAR);
        TOKEN_PRIVILEGES debug = Request(20, SE_PRIVILEGE_ENABLED);
        TOKEN_PRIVILEGES loadDriver = Request(10, SE_PRIVILEGE_ENABLED);
        bool ok = true;
        SetLastError(kSentinel);
        ok &= AdjustTokenPrivileges(token, FALSE, &debug, 0, nullptr, nullptr) == TRUE;
        ok &= GetLastError() == ERROR_NOT_ALL_ASSIGNED;
        ok &= !IsEffective(CAP_SYS_PTRACE);
        // The second request, for a privilege still held, must overwrite the last error with
        // ERROR_SUCCESS, which shows that the refusal concerned only the missing privilege.
        SetLastError(kSentinel);
        ok &= AdjustTokenPrivileges(token, FALSE, &loadDriver, 0, nullptr, nullptr) == TRUE;
        ok &= GetLastError() == ERROR_SUCCESS;
        fprintf(stderr, ok ? "as expected" : "unexpected");
        // _exit ends the child at once, without running the test program's exit handlers or the
        // fixture's destructor.
        _exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "as expected");
}

TEST_F(SecurityTest, RemovedPrivilegeIsGoneForGood) {
    auto body = [this] {
        HANDLE token = openToken();
        TOKEN_PRIVILEGES remove = Request(20, SE_PRIVILEGE_REMOVED);
        TOKEN_PRIVILEGES enable = Request(20, SE_PRIVILEGE_ENABLED);
        bool ok = AdjustTokenPrivileges(token, FALSE, &remove, 0, nullptr, nullptr) == TRUE;
        ok &= GetLastError() == ERROR_SUCCESS;
        // Removal has to reach the permitted set. Clearing only the effective flag would be a
        // plain disable, and the enable that follows would then succeed in full.
        ok &= !HasCapability(CAP_SYS_PTRACE, CAP_PERMITTED);
        ok &= AdjustTokenPrivileges(token, FALSE, &enable, 0, nullptr, nullptr) == TRUE;
        ok &= GetLastError() == ERROR_NOT_ALL_ASSIGNED;
        fprintf(stderr, ok ? "as expected" : "unexpected");
        _exit(ok ? 0 : 1);
    };
    // Both the exit code and the stderr text must match. "unexpected" does not contain "as
    // expected", so the two outcomes cannot be confused.
    EXPECT_EXIT(body(), ::testing::ExitedWithCode(0), "as expected");
}

}  // namespace
