// The owner look-up of start and load requests over a table that the test
// builds: which ports pass, how many tables a flood from many ports costs,
// and that the administrator's socket still passes during one; and the
// Windows build's check that the process under a socket's pid made it.
#include <gtest/gtest.h>

#include "services/common/sender_owner.h"
#include "services/common/socket_maker.h"

namespace {

using services::PortHolders;
using services::PortTable;
using services::SenderOwners;

constexpr USHORT kAdministratorsPort = 40000;
constexpr USHORT kSharedPort = 40001;
constexpr USHORT kOthersPort = 40002;

sockaddr_in From(USHORT port, const char* address = "127.0.0.1") {
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    sender.sin_addr.s_addr = inet_addr(address);
    sender.sin_port = htons(port);
    return sender;
}

// The machine's table as the test sets it, and the count of its readings.
class SenderOwnersTest : public testing::Test {
  protected:
    SenderOwnersTest()
        : owners_(SenderOwners::Lookups{
              [this](PortTable* ports) {
                  ++reads_;
                  *ports = table_;
                  return true;
              },
              [](const PortHolders& holders) { return holders.administrator; }}) {
        Hold(kAdministratorsPort, 1, true);
        Hold(kSharedPort, 2, true);
        Hold(kOthersPort, 1, false);
    }
    void Hold(USHORT port, DWORD rows, bool administrator) {
        PortHolders holders;
        holders.rows = rows;
        holders.administrator = administrator;
        table_[htons(port)] = holders;
    }

    PortTable table_;
    int reads_ = 0;
    SenderOwners owners_;
};

TEST_F(SenderOwnersTest, OnlyAPortThatTheAdministratorHoldsAlonePasses) {
    struct {
        const char* name;
        sockaddr_in sender;
        bool passes;
    } cases[] = {
        {"the administrator's alone", From(kAdministratorsPort), true},
        {"shared with another socket", From(kSharedPort), false},
        {"another user's", From(kOthersPort), false},
        {"in no table", From(40003), false},
        {"not from 127.0.0.1", From(kAdministratorsPort, "127.0.0.2"), false},
    };
    DWORD now = 1000;
    for (const auto& c : cases) {
        EXPECT_EQ(owners_.SentByAdministrator(c.sender, now), c.passes) << c.name;
        now += SenderOwners::kRememberMs;  // each case on a table of its own
    }
}

// Two thousand new ports a second, for ten seconds: a few tables a second,
// and the administrator's request, from a socket that the tables know,
// passes every time, each time on a table read for it.
TEST_F(SenderOwnersTest, AFloodFromManyPortsCostsAFewTablesASecond) {
    DWORD now = 5000;
    int administratorsPassed = 0;
    for (int second = 0; second < 10; ++second) {
        for (int i = 0; i < 2000; ++i) {
            const USHORT port = static_cast<USHORT>(1024 + (second * 2000 + i) % 60000);
            Hold(port, 1, false);
            EXPECT_FALSE(owners_.SentByAdministrator(From(port), now));
            now += 1000 / 2000 + (i % 2);  // 2,000 in about a second
        }
        const int before = reads_;
        administratorsPassed += owners_.SentByAdministrator(From(kAdministratorsPort), now);
        EXPECT_EQ(reads_, before + 1) << "the administrator's port was not looked up anew";
    }
    EXPECT_EQ(administratorsPassed, 10);
    const int perSecond = 1000 / static_cast<int>(SenderOwners::kReadEveryMs);
    EXPECT_LE(reads_, static_cast<int>(SenderOwners::kReadBurst) + 10 * (perSecond + 1))
        << "tables read during the flood";
}

// A port of another user is refused from memory for a second, then looked
// up again; a port that the last table gave to the administrator is looked
// up anew, so a socket that closed and went to another user since is not
// taken for the administrator's.
TEST_F(SenderOwnersTest, RefusalsAreRememberedAndTheAdministratorsPortIsLookedUpAnew) {
    EXPECT_FALSE(owners_.SentByAdministrator(From(kOthersPort), 1000));
    EXPECT_FALSE(owners_.SentByAdministrator(From(kOthersPort), 1500));
    EXPECT_EQ(reads_, 1);
    EXPECT_FALSE(owners_.SentByAdministrator(From(kOthersPort), 1000 + SenderOwners::kRememberMs));
    EXPECT_EQ(reads_, 2);

    EXPECT_TRUE(owners_.SentByAdministrator(From(kAdministratorsPort), 2100));
    Hold(kAdministratorsPort, 1, false);
    EXPECT_FALSE(owners_.SentByAdministrator(From(kAdministratorsPort), 2101));
    Hold(kAdministratorsPort, 2, true);
    EXPECT_FALSE(owners_.SentByAdministrator(From(kAdministratorsPort), 3200));
    EXPECT_EQ(reads_, 5);
}

// The Windows build's process check: the process found under the socket's
// pid passes only when it was made before the socket (a pid handed out
// again after the socket's maker ended does not).
TEST(ProcessMadeSocket, OnlyAProcessOlderThanTheSocketMadeIt) {
    constexpr ULONGLONG kSocketMade = 133'000'000'000'000'000ULL;
    struct {
        const char* name;
        DWORD pid;
        ULONGLONG processCreated, socketCreated;
        bool made;
    } cases[] = {
        {"made before the socket", 1234, kSocketMade - 10'000'000, kSocketMade, true},
        {"made in the same instant", 1234, kSocketMade, kSocketMade, true},
        {"made after the socket: a reused pid", 1234, kSocketMade + 1, kSocketMade, false},
        {"process time unknown", 1234, 0, kSocketMade, false},
        {"no owner (pid 0)", 0, kSocketMade - 1, kSocketMade, false},
        {"the system keeps no socket time", 1234, kSocketMade, 0, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(services::ProcessMadeSocket(c.pid, c.processCreated, c.socketCreated), c.made)
            << c.name;
    }
}

}  // namespace
