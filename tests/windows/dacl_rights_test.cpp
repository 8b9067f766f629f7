// The DACL reading of the "can others change this path" check, over DACLs
// built here ACE by ACE: every allowing kind (plain, object with and without
// its GUIDs, callback), inherit-only ACEs for the named directory and for
// one above it, the machine's own accounts, denials, and kinds the check
// does not know (which count as allowing others).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/windows/dacl_rights.h"

namespace {

// The rights that change a named directory or what is made in it.
constexpr ACCESS_MASK kChanges = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD |
                                 DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr ACCESS_MASK kReadAndRun = FILE_GENERIC_READ | FILE_GENERIC_EXECUTE;
constexpr ACCESS_MASK kModify = kReadAndRun | FILE_GENERIC_WRITE | DELETE;

class Sid {
  public:
    explicit Sid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof bytes_;
        EXPECT_TRUE(CreateWellKnownSid(type, nullptr, bytes_, &size)) << GetLastError();
    }
    PSID get() { return bytes_; }

  private:
    BYTE bytes_[SECURITY_MAX_SID_SIZE] = {};
};

Sid users(WinBuiltinUsersSid);
Sid administrators(WinBuiltinAdministratorsSid);
Sid creatorOwner(WinCreatorOwnerSid);

// One ACE to add: a plain allowing or denying one through the system's
// calls, any other kind laid out here byte by byte (Wine has no
// AddAccessAllowedObjectAce).
struct Ace {
    enum Form { Plain, Denied, Raw, Object, ObjectWithGuids } form;
    BYTE type;  // for the laid-out forms
    BYTE flags;
    ACCESS_MASK mask;
    Sid* sid;
};

// The header, the mask, for the object forms their flags and GUIDs, the SID,
// and four bytes of a callback's condition after it.
std::vector<BYTE> LaidOut(const Ace& ace) {
    const bool object = ace.form == Ace::Object || ace.form == Ace::ObjectWithGuids;
    const DWORD objectFlags = ace.form == Ace::ObjectWithGuids
                                  ? ACE_OBJECT_TYPE_PRESENT | ACE_INHERITED_OBJECT_TYPE_PRESENT
                                  : 0;
    const GUID guid{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    std::vector<BYTE> bytes(sizeof(ACE_HEADER));
    auto append = [&bytes](const void* data, size_t size) {
        const BYTE* from = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), from, from + size);
    };
    append(&ace.mask, sizeof ace.mask);
    if (object) append(&objectFlags, sizeof objectFlags);
    if (objectFlags) {
        append(&guid, sizeof guid);
        append(&guid, sizeof guid);
    }
    append(ace.sid->get(), GetLengthSid(ace.sid->get()));
    bytes.resize(bytes.size() + 4, 0);
    ACE_HEADER header{ace.type, ace.flags, static_cast<WORD>(bytes.size())};
    std::memcpy(bytes.data(), &header, sizeof header);
    return bytes;
}

void Add(ACL* acl, const Ace& ace) {
    switch (ace.form) {
        case Ace::Plain:
            ASSERT_TRUE(
                AddAccessAllowedAceEx(acl, ACL_REVISION_DS, ace.flags, ace.mask, ace.sid->get()))
                << GetLastError();
            return;
        case Ace::Denied:
            ASSERT_TRUE(
                AddAccessDeniedAceEx(acl, ACL_REVISION_DS, ace.flags, ace.mask, ace.sid->get()))
                << GetLastError();
            return;
        default: {
            std::vector<BYTE> bytes = LaidOut(ace);
            ASSERT_TRUE(AddAce(acl, ACL_REVISION_DS, MAXDWORD, bytes.data(),
                               static_cast<DWORD>(bytes.size())))
                << GetLastError();
        }
    }
}

struct DaclCase {
    const char* name;
    std::vector<Ace> aces;
    bool named;  // the named directory (inherit-only ACEs count) or one above it
    bool grantsOthers;
};

void PrintTo(const DaclCase& c, std::ostream* out) {
    *out << c.name;
}

class DaclRights : public ::testing::TestWithParam<DaclCase> {};

TEST_P(DaclRights, GrantsOthersExactlyWhatTheAcesAllow) {
    const DaclCase& c = GetParam();
    std::vector<BYTE> buffer(4096);
    ACL* acl = reinterpret_cast<ACL*>(buffer.data());
    ASSERT_TRUE(InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION_DS));
    // The machine's own full rights come first in every case.
    Add(acl, {Ace::Plain, 0, 0, GENERIC_ALL, &administrators});
    for (const Ace& ace : c.aces) Add(acl, ace);
    EXPECT_EQ(DaclGrantsOthers(acl, kChanges, c.named), c.grantsOthers);
}

constexpr BYTE kInheritOnly = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE | INHERIT_ONLY_ACE;

INSTANTIATE_TEST_SUITE_P(
    Table, DaclRights,
    ::testing::Values(
        DaclCase{"MachineOnly", {}, true, false},
        DaclCase{"UsersReadAndRun", {{Ace::Plain, 0, 0, kReadAndRun, &users}}, true, false},
        DaclCase{"UsersModify", {{Ace::Plain, 0, 0, kModify, &users}}, false, true},
        DaclCase{"UsersModifyInheritOnlyOnTheNamed",
                 {{Ace::Plain, 0, kInheritOnly, kModify, &users}},
                 true,
                 true},
        DaclCase{"UsersModifyInheritOnlyAbove",
                 {{Ace::Plain, 0, kInheritOnly, kModify, &users}},
                 false,
                 false},
        DaclCase{"CreatorOwnerInheritOnly",
                 {{Ace::Plain, 0, kInheritOnly, GENERIC_ALL, &creatorOwner}},
                 true,
                 false},
        DaclCase{"UsersObjectAce",
                 {{Ace::Object, ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, FILE_ADD_FILE, &users}},
                 true,
                 true},
        DaclCase{"UsersObjectAceWithGuids",
                 {{Ace::ObjectWithGuids, ACCESS_ALLOWED_OBJECT_ACE_TYPE, 0, FILE_ADD_FILE, &users}},
                 true,
                 true},
        DaclCase{"UsersCallbackObjectAceReadOnly",
                 {{Ace::ObjectWithGuids, ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE, 0, kReadAndRun,
                   &users}},
                 true,
                 false},
        DaclCase{"UsersCallbackAce",
                 {{Ace::Raw, ACCESS_ALLOWED_CALLBACK_ACE_TYPE, 0, DELETE, &users}},
                 false,
                 true},
        DaclCase{"UsersDenied", {{Ace::Denied, 0, 0, GENERIC_ALL, &users}}, true, false},
        DaclCase{"CompoundAce",
                 {{Ace::Raw, ACCESS_ALLOWED_COMPOUND_ACE_TYPE, 0, kReadAndRun, &users}},
                 true,
                 true},
        DaclCase{"UnknownKind", {{Ace::Raw, 0x1f, 0, kReadAndRun, &administrators}}, true, true}),
    [](const ::testing::TestParamInfo<DaclCase>& info) { return info.param.name; });

// A program's own DACL: SYSTEM and Administrators may do everything, Users
// read and run it, and nobody else may change it.
TEST(ProgramDacl, HoldsTheMachineAndUsersReadAndRun) {
    BYTE buffer[kProgramDaclSize];
    ACL* acl = reinterpret_cast<ACL*>(buffer);
    ASSERT_TRUE(BuildProgramDacl(acl, sizeof buffer)) << GetLastError();
    Sid system(WinLocalSystemSid);
    Sid* expectedSids[] = {&system, &administrators, &users};
    const ACCESS_MASK expectedMasks[] = {FILE_ALL_ACCESS, FILE_ALL_ACCESS, kReadAndRun};
    ASSERT_EQ(acl->AceCount, 3u);
    for (DWORD index = 0; index < 3; ++index) {
        void* ace = nullptr;
        ASSERT_TRUE(GetAce(acl, index, &ace));
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE) << index;
        EXPECT_EQ(allowed->Header.AceFlags, 0) << index;
        EXPECT_TRUE(EqualSid(const_cast<DWORD*>(&allowed->SidStart), expectedSids[index]->get()))
            << index;
        EXPECT_EQ(allowed->Mask, expectedMasks[index]) << index;
    }
    EXPECT_FALSE(DaclGrantsOthers(acl, kChanges, true));
}

TEST(DaclRightsNull, NoDaclGrantsEveryoneEverything) {
    EXPECT_TRUE(DaclGrantsOthers(nullptr, kChanges, false));
}

}  // namespace
