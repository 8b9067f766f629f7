// Winsock conformance: each call with its result and last error, on real
// datagram sockets over the loopback interface. The sentinel is set before
// every call that is expected to fail, so a call that forgets to set its
// error is caught.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "child_process.h"
#include "wincompat/windows.h"

namespace {

using namespace std::chrono_literals;

constexpr DWORD kSentinel = 0xdeadbeef;
constexpr int kAddressSize = sizeof(sockaddr_in);

sockaddr_in Address(const char* dotted, USHORT port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(dotted);
    address.sin_port = htons(port);
    return address;
}

const sockaddr* AsName(const sockaddr_in& address) {
    return reinterpret_cast<const sockaddr*>(&address);
}

// Started in SetUp, cleaned up in TearDown; the sockets that a test opens
// through it are closed first.
class WinsockTest : public ::testing::Test {
  protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    }
    void TearDown() override {
        for (SOCKET s : sockets_) closesocket(s);
        EXPECT_EQ(WSACleanup(), 0);
    }

    SOCKET Open() {
        SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        EXPECT_NE(s, INVALID_SOCKET) << WSAGetLastError();
        sockets_.push_back(s);
        return s;
    }
    // A socket bound to 127.0.0.1 at a port that the system picks.
    SOCKET OpenBound(const char* dotted = "127.0.0.1") {
        SOCKET s = Open();
        sockaddr_in address = Address(dotted, 0);
        EXPECT_EQ(bind(s, AsName(address), kAddressSize), 0) << WSAGetLastError();
        return s;
    }
    SOCKET OpenNonBlocking() {
        SOCKET s = OpenBound();
        ULONG on = 1;
        EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
        return s;
    }
    static sockaddr_in NameOf(SOCKET s) {
        sockaddr_in address{};
        int length = kAddressSize;
        EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0)
            << WSAGetLastError();
        return address;
    }
    static int SendTo(SOCKET from, SOCKET to, const std::string& bytes) {
        sockaddr_in destination = NameOf(to);
        return sendto(from, bytes.data(), static_cast<int>(bytes.size()), 0, AsName(destination),
                      kAddressSize);
    }
    // A port where nobody listens: it was just bound and let go.
    USHORT FreePort() {
        SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address = Address("127.0.0.1", 0);
        bind(s, AsName(address), kAddressSize);
        const USHORT port = ntohs(NameOf(s).sin_port);
        closesocket(s);
        return port;
    }
    // recvfrom on a non-blocking socket until it gives something other than
    // WSAEWOULDBLOCK (the datagram may still be on its way).
    static int ReceiveSoon(SOCKET s, char* buffer, int size, sockaddr_in* from, int* error) {
        int result = SOCKET_ERROR;
        tgtest::WaitFor(
            [&] {
                int length = kAddressSize;
                SetLastError(kSentinel);
                result = recvfrom(s, buffer, size, 0, reinterpret_cast<sockaddr*>(from), &length);
                *error = WSAGetLastError();
                return result != SOCKET_ERROR || *error != WSAEWOULDBLOCK;
            },
            5s);
        return result;
    }

    std::vector<SOCKET> sockets_;
};

// ---------------------------------------------------------------------------
// Start-up and clean-up

struct StartupCase {
    const char* name;
    WORD requested;
    int result;
    WORD version;  // wVersion when it succeeds
    unsigned short maxUdpDatagram;
};

// Each parameter type prints as its case, so that a failure names it.
void PrintTo(const StartupCase& c, std::ostream* os) {
    *os << c.name << " (version 0x" << std::hex << c.requested << std::dec << ")";
}

class WinsockStartup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(WinsockStartup, GrantsTheVersionThatItCan) {
    const StartupCase& c = GetParam();
    WSADATA data;
    memset(&data, 0xcc, sizeof data);
    ASSERT_EQ(WSAStartup(c.requested, &data), c.result);
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    if (c.result != 0) return;
    EXPECT_EQ(data.wVersion, c.version);
    EXPECT_EQ(data.iMaxUdpDg, c.maxUdpDatagram);
    EXPECT_STREQ(data.szSystemStatus, "Running");
    EXPECT_EQ(WSACleanup(), 0);
}

const StartupCase kStartupCases[] = {
    {"Version1_1", MAKEWORD(1, 1), 0, MAKEWORD(1, 1), 65467},
    {"Version2_2", MAKEWORD(2, 2), 0, MAKEWORD(2, 2), 0},
    {"Version3_0IsCutTo2_2", MAKEWORD(3, 0), 0, MAKEWORD(2, 2), 0},
    {"Version0_9IsRefused", MAKEWORD(0, 9), WSAVERNOTSUPPORTED, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Winsock, WinsockStartup, ::testing::ValuesIn(kStartupCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WinsockStartupEdges, NoDataIsAFault) {
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 1), nullptr), WSAEFAULT);
}

TEST(WinsockStartupEdges, CallsBeforeStartupAreRefused) {
    SetLastError(kSentinel);
    EXPECT_EQ(socket(AF_INET, SOCK_DGRAM, 0), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    SetLastError(kSentinel);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(WinsockStartupEdges, TheLastCleanupClosesOpenSockets) {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    SOCKET s = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(WSACleanup(), 0);
    // One start-up is left: the socket is still there.
    ULONG on = 1;
    EXPECT_EQ(ioctlsocket(s, FIONBIO, &on), 0);
    EXPECT_EQ(WSACleanup(), 0);
    ASSERT_EQ(WSAStartup(MAKEWORD(1, 1), &data), 0);
    SetLastError(kSentinel);
    EXPECT_EQ(closesocket(s), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(WSACleanup(), 0);
}

TEST(WinsockStartupEdges, LastErrorIsTheThreadsLastError) {
    WSASetLastError(WSAEMSGSIZE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(WSAEMSGSIZE));
    SetLastError(WSAECONNRESET);
    EXPECT_EQ(WSAGetLastError(), WSAECONNRESET);
}

// ---------------------------------------------------------------------------
// Sockets and their arguments

struct SocketCase {
    const char* name;
    int af, type, protocol;
    int error;  // 0: a socket
};

void PrintTo(const SocketCase& c, std::ostream* os) {
    *os << c.name << " (af " << c.af << ", type " << c.type << ", protocol " << c.protocol << ")";
}

class WinsockSocket : public WinsockTest, public ::testing::WithParamInterface<SocketCase> {};

TEST_P(WinsockSocket, OpensOnlyInternetDatagramSockets) {
    const SocketCase& c = GetParam();
    SetLastError(kSentinel);
    SOCKET s = socket(c.af, c.type, c.protocol);
    if (c.error == 0) {
        ASSERT_NE(s, INVALID_SOCKET) << WSAGetLastError();
        EXPECT_EQ(closesocket(s), 0);
    } else {
        EXPECT_EQ(s, INVALID_SOCKET);
        EXPECT_EQ(WSAGetLastError(), c.error);
    }
}

const SocketCase kSocketCases[] = {
    {"DatagramAnyProtocol", AF_INET, SOCK_DGRAM, 0, 0},
    {"DatagramUdp", AF_INET, SOCK_DGRAM, IPPROTO_UDP, 0},
    {"OtherFamily", 23, SOCK_DGRAM, 0, WSAEAFNOSUPPORT},
    {"Stream", AF_INET, SOCK_STREAM, 0, WSAESOCKTNOSUPPORT},
    {"DatagramTcp", AF_INET, SOCK_DGRAM, 6, WSAEPROTONOSUPPORT},
};
INSTANTIATE_TEST_SUITE_P(Winsock, WinsockSocket, ::testing::ValuesIn(kSocketCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every call on something that is not one of this process's sockets fails
// with WSAENOTSOCK; descriptor 0 (standard input) is not touched.
TEST_F(WinsockTest, CallsOnWhatIsNotASocketFail) {
    SOCKET closed = Open();
    ASSERT_EQ(closesocket(closed), 0);
    sockets_.clear();
    sockaddr_in address = Address("127.0.0.1", 9);
    char buffer[8];
    int length = kAddressSize;
    ULONG on = 1;
    DWORD yes = 1;
    for (SOCKET s : {closed, SOCKET{0}, SOCKET{12345}, INVALID_SOCKET}) {
        auto check = [&](const char* name, auto call) {
            SetLastError(kSentinel);
            EXPECT_EQ(call(), SOCKET_ERROR) << name << " on " << s;
            EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK) << name << " on " << s;
        };
        check("closesocket", [&] { return closesocket(s); });
        check("bind", [&] { return bind(s, AsName(address), kAddressSize); });
        check("getsockname",
              [&] { return getsockname(s, reinterpret_cast<sockaddr*>(&address), &length); });
        check("ioctlsocket", [&] { return ioctlsocket(s, FIONBIO, &on); });
        check("setsockopt", [&] {
            return setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&yes),
                              sizeof yes);
        });
        check("sendto", [&] { return sendto(s, "x", 1, 0, AsName(address), kAddressSize); });
        check("recvfrom", [&] {
            return recvfrom(s, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&address),
                            &length);
        });
    }
}

TEST_F(WinsockTest, AddressRecordHasTheWindowsLayout) {
    EXPECT_EQ(sizeof(sockaddr_in), 16u);
    EXPECT_EQ(sizeof(sockaddr), 16u);
    EXPECT_EQ(sizeof(in_addr), 4u);
    EXPECT_EQ(offsetof(sockaddr_in, sin_port), 2u);
    EXPECT_EQ(offsetof(sockaddr_in, sin_addr), 4u);
    EXPECT_EQ(offsetof(sockaddr_in, sin_zero), 8u);
    EXPECT_EQ(FIONBIO, static_cast<LONG>(0x8004667EU));
    EXPECT_EQ(SOL_SOCKET, 0xFFFF);
    EXPECT_EQ(SO_REUSEADDR, 4);
}

// ---------------------------------------------------------------------------
// bind and getsockname

TEST_F(WinsockTest, BindToLoopbackGetsAPortFromTheSystem) {
    SOCKET s = OpenBound();
    sockaddr_in name{};
    int length = 99;
    ASSERT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&name), &length), 0);
    EXPECT_EQ(length, kAddressSize);
    EXPECT_EQ(name.sin_family, AF_INET);
    EXPECT_EQ(name.sin_addr.s_addr, inet_addr("127.0.0.1"));
    EXPECT_NE(name.sin_port, 0);
}

struct BindCase {
    const char* name;
    const char* dotted;
    int length;
    short family;
    int error;
};

void PrintTo(const BindCase& c, std::ostream* os) {
    *os << c.name << " (" << c.dotted << ", length " << c.length << ", family " << c.family << ")";
}

class WinsockBind : public WinsockTest, public ::testing::WithParamInterface<BindCase> {};

TEST_P(WinsockBind, RefusesWhatWindowsRefuses) {
    const BindCase& c = GetParam();
    SOCKET s = Open();
    sockaddr_in address = Address(c.dotted, 0);
    address.sin_family = c.family;
    SetLastError(kSentinel);
    EXPECT_EQ(bind(s, AsName(address), c.length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), c.error);
}

const BindCase kBindCases[] = {
    {"ShortRecord", "127.0.0.1", 8, AF_INET, WSAEFAULT},
    {"OtherFamily", "127.0.0.1", kAddressSize, 23, WSAEAFNOSUPPORT},
    {"AddressOfNoInterface", "192.0.2.1", kAddressSize, AF_INET, WSAEADDRNOTAVAIL},
};
INSTANTIATE_TEST_SUITE_P(Winsock, WinsockBind, ::testing::ValuesIn(kBindCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WinsockTest, BindEdges) {
    SOCKET s = OpenBound();
    sockaddr_in again = Address("127.0.0.1", 0);
    SetLastError(kSentinel);
    EXPECT_EQ(bind(s, AsName(again), kAddressSize), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL) << "a socket binds once";

    sockaddr_in taken = NameOf(s);
    SOCKET other = Open();
    SetLastError(kSentinel);
    EXPECT_EQ(bind(other, AsName(taken), kAddressSize), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);

    SetLastError(kSentinel);
    EXPECT_EQ(bind(other, nullptr, kAddressSize), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

TEST_F(WinsockTest, GetsocknameEdges) {
    SOCKET unbound = Open();
    sockaddr_in name{};
    int length = kAddressSize;
    SetLastError(kSentinel);
    EXPECT_EQ(getsockname(unbound, reinterpret_cast<sockaddr*>(&name), &length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    SOCKET bound = OpenBound();
    length = kAddressSize - 1;
    SetLastError(kSentinel);
    EXPECT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&name), &length), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
}

// ---------------------------------------------------------------------------
// Options

TEST_F(WinsockTest, ReuseAddressLetsTwoSocketsShareAPort) {
    DWORD on = 1;
    SOCKET first = Open();
    SOCKET second = Open();
    for (SOCKET s : {first, second}) {
        ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&on), sizeof on),
                  0);
    }
    sockaddr_in any = Address("127.0.0.1", 0);
    ASSERT_EQ(bind(first, AsName(any), kAddressSize), 0);
    sockaddr_in shared = NameOf(first);
    EXPECT_EQ(bind(second, AsName(shared), kAddressSize), 0) << WSAGetLastError();
}

// A socket that asked for exclusive use keeps its port even from one that
// asks for reuse, and the exclusive use undoes an earlier reuse.
TEST_F(WinsockTest, ExclusiveAddressUseKeepsThePort) {
    DWORD on = 1;
    SOCKET owner = Open();
    for (int option : {SO_REUSEADDR, SO_EXCLUSIVEADDRUSE}) {
        ASSERT_EQ(setsockopt(owner, SOL_SOCKET, option, reinterpret_cast<char*>(&on), sizeof on),
                  0);
    }
    sockaddr_in any = Address("127.0.0.1", 0);
    ASSERT_EQ(bind(owner, AsName(any), kAddressSize), 0);
    SOCKET other = Open();
    ASSERT_EQ(setsockopt(other, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<char*>(&on), sizeof on),
              0);
    sockaddr_in taken = NameOf(owner);
    SetLastError(kSentinel);
    EXPECT_EQ(bind(other, AsName(taken), kAddressSize), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRINUSE);
}

struct OptionCase {
    const char* name;
    int level, option, length;
    bool nullValue;
    int error;
};

void PrintTo(const OptionCase& c, std::ostream* os) {
    *os << c.name << " (level " << c.level << ", option 0x" << std::hex << c.option << std::dec
        << ", length " << c.length << (c.nullValue ? ", no value)" : ")");
}

class WinsockOption : public WinsockTest, public ::testing::WithParamInterface<OptionCase> {};

TEST_P(WinsockOption, RefusesWhatItDoesNotKnow) {
    const OptionCase& c = GetParam();
    SOCKET s = Open();
    DWORD value = 1;
    SetLastError(kSentinel);
    EXPECT_EQ(setsockopt(s, c.level, c.option,
                         c.nullValue ? nullptr : reinterpret_cast<char*>(&value), c.length),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), c.error);
}

const OptionCase kOptionCases[] = {
    {"OtherLevel", IPPROTO_IP, SO_REUSEADDR, 4, false, WSAEINVAL},
    {"UnknownOption", SOL_SOCKET, 0x0020, 4, false, WSAENOPROTOOPT},
    {"ShortValue", SOL_SOCKET, SO_REUSEADDR, 2, false, WSAEFAULT},
    {"NoValue", SOL_SOCKET, SO_RCVTIMEO, 4, true, WSAEFAULT},
};
INSTANTIATE_TEST_SUITE_P(Winsock, WinsockOption, ::testing::ValuesIn(kOptionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WinsockTest, IoctlsocketTakesOnlyFionbio) {
    SOCKET s = Open();
    SetLastError(kSentinel);
    EXPECT_EQ(ioctlsocket(s, FIONBIO, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    ULONG value = 1;
    SetLastError(kSentinel);
    EXPECT_EQ(ioctlsocket(s, static_cast<LONG>(0x4004667FU), &value), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);
}

// A blocking socket waits for its receive time-out and reports
// WSAETIMEDOUT; switched to non-blocking it reports WSAEWOULDBLOCK at once;
// switched back, it waits again.
TEST_F(WinsockTest, EmptyQueueDependsOnTheBlockingMode) {
    SOCKET s = OpenBound();
    DWORD timeoutMs = 50;
    ASSERT_EQ(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&timeoutMs),
                         sizeof timeoutMs),
              0);
    char buffer[16];
    const int expected[] = {WSAETIMEDOUT, WSAEWOULDBLOCK, WSAETIMEDOUT};
    const ULONG modes[] = {0, 1, 0};
    for (int i = 0; i < 3; ++i) {
        ULONG mode = modes[i];
        ASSERT_EQ(ioctlsocket(s, FIONBIO, &mode), 0);
        SetLastError(kSentinel);
        EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
        EXPECT_EQ(WSAGetLastError(), expected[i]) << "step " << i;
    }
}

// ---------------------------------------------------------------------------
// sendto and recvfrom

TEST_F(WinsockTest, DatagramTravelsWithItsSender) {
    SOCKET sender = OpenBound();
    SOCKET receiver = OpenNonBlocking();
    ASSERT_EQ(SendTo(sender, receiver, "v"), 1);
    char buffer[1500];
    sockaddr_in from{};
    int error = 0;
    ASSERT_EQ(ReceiveSoon(receiver, buffer, sizeof buffer, &from, &error), 1) << error;
    EXPECT_EQ(buffer[0], 'v');
    const sockaddr_in senderName = NameOf(sender);
    EXPECT_EQ(from.sin_family, AF_INET);
    EXPECT_EQ(from.sin_port, senderName.sin_port);
    EXPECT_EQ(std::string(inet_ntoa(from.sin_addr)), "127.0.0.1");
}

// A connected socket receives its peer's datagrams only; the others are
// dropped before they queue. Connecting again changes the peer.
TEST_F(WinsockTest, ConnectedSocketHearsOnlyItsPeer) {
    SOCKET client = OpenNonBlocking();
    SOCKET peer = OpenBound();
    SOCKET stranger = OpenBound();
    sockaddr_in peerName = NameOf(peer);
    ASSERT_EQ(connect(client, AsName(peerName), kAddressSize), 0) << WSAGetLastError();
    ASSERT_EQ(SendTo(stranger, client, "from the stranger"), 17);
    ASSERT_EQ(SendTo(peer, client, "from the peer"), 13);
    char buffer[32];
    sockaddr_in from{};
    int error = 0;
    // The stranger's came first: had it been queued, it would be read first.
    ASSERT_EQ(ReceiveSoon(client, buffer, sizeof buffer, &from, &error), 13) << error;
    EXPECT_EQ(from.sin_port, peerName.sin_port);

    sockaddr_in strangerName = NameOf(stranger);
    ASSERT_EQ(connect(client, AsName(strangerName), kAddressSize), 0) << WSAGetLastError();
    ASSERT_EQ(SendTo(stranger, client, "now heard"), 9);
    EXPECT_EQ(ReceiveSoon(client, buffer, sizeof buffer, &from, &error), 9) << error;
    EXPECT_EQ(from.sin_port, strangerName.sin_port);

    sockaddr_in nowhere = Address("127.0.0.1", 0);
    SetLastError(kSentinel);
    EXPECT_EQ(connect(client, AsName(nowhere), kAddressSize), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEADDRNOTAVAIL);
}

TEST_F(WinsockTest, EmptyDatagramGivesZero) {
    SOCKET sender = OpenBound();
    SOCKET receiver = OpenNonBlocking();
    ASSERT_EQ(SendTo(sender, receiver, ""), 0);
    char buffer[16];
    sockaddr_in from{};
    int error = 0;
    EXPECT_EQ(ReceiveSoon(receiver, buffer, sizeof buffer, &from, &error), 0) << error;
}

// Linux would cut the datagram silently; Windows fills the buffer, drops
// the rest and fails with WSAEMSGSIZE. A peek leaves the datagram queued.
TEST_F(WinsockTest, LongDatagramFailsWithMessageSize) {
    SOCKET sender = OpenBound();
    SOCKET receiver = OpenNonBlocking();
    std::string big(3000, 'x');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(SendTo(sender, receiver, big), 3000);
    std::vector<char> buffer(1500);
    sockaddr_in from{};
    int length = kAddressSize;
    ASSERT_TRUE(tgtest::WaitFor(
        [&] {
            SetLastError(kSentinel);
            int result = recvfrom(receiver, buffer.data(), 1500, MSG_PEEK,
                                  reinterpret_cast<sockaddr*>(&from), &length);
            return result == SOCKET_ERROR && WSAGetLastError() == WSAEMSGSIZE;
        },
        5s));
    SetLastError(kSentinel);
    EXPECT_EQ(
        recvfrom(receiver, buffer.data(), 1500, 0, reinterpret_cast<sockaddr*>(&from), &length),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
    EXPECT_EQ(std::string(buffer.data(), 1500), big.substr(0, 1500));
    EXPECT_EQ(from.sin_port, NameOf(sender).sin_port);
    SetLastError(kSentinel);
    EXPECT_EQ(recvfrom(receiver, buffer.data(), 1500, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK) << "the long datagram is gone";
}

// A datagram to a port where nobody listens comes back as an ICMP error:
// Windows reports it once, as WSAECONNRESET, on the next receive. Sending
// is not affected by it.
TEST_F(WinsockTest, SendToAClosedPortShowsUpOnceAsReset) {
    SOCKET s = OpenNonBlocking();
    sockaddr_in nobody = Address("127.0.0.1", FreePort());
    ASSERT_EQ(sendto(s, "v", 1, 0, AsName(nobody), kAddressSize), 1);
    char buffer[16];
    sockaddr_in from{};
    int error = 0;
    EXPECT_EQ(ReceiveSoon(s, buffer, sizeof buffer, &from, &error), SOCKET_ERROR);
    EXPECT_EQ(error, WSAECONNRESET);
    SetLastError(kSentinel);
    EXPECT_EQ(recvfrom(s, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);

    // Another one to the closed port leaves its error pending (loopback
    // answers within the send); the next send still goes out.
    SOCKET listener = OpenNonBlocking();
    ASSERT_EQ(sendto(s, "v", 1, 0, AsName(nobody), kAddressSize), 1);
    EXPECT_EQ(SendTo(s, listener, "w"), 1) << WSAGetLastError();
    EXPECT_EQ(ReceiveSoon(listener, buffer, sizeof buffer, &from, &error), 1) << error;
}

struct SendCase {
    const char* name;
    const char* dotted;
    USHORT port;
    int flags;
    int addressLength;
    bool nullBuffer;
    int error;
};

void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.name << " (" << c.dotted << ":" << c.port << ", flags " << c.flags
        << ", address length " << c.addressLength << (c.nullBuffer ? ", no buffer)" : ")");
}

class WinsockSend : public WinsockTest, public ::testing::WithParamInterface<SendCase> {};

TEST_P(WinsockSend, RefusesWhatWindowsRefuses) {
    const SendCase& c = GetParam();
    SOCKET s = OpenBound();
    sockaddr_in to = Address(c.dotted, c.port);
    SetLastError(kSentinel);
    EXPECT_EQ(sendto(s, c.nullBuffer ? nullptr : "abc", 3, c.flags, AsName(to), c.addressLength),
              SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), c.error);
}

const SendCase kSendCases[] = {
    {"PortZero", "127.0.0.1", 0, 0, kAddressSize, false, WSAEADDRNOTAVAIL},
    {"AnyAddress", "0.0.0.0", 9, 0, kAddressSize, false, WSAEADDRNOTAVAIL},
    {"Flags", "127.0.0.1", 9, 1, kAddressSize, false, WSAEOPNOTSUPP},
    {"ShortRecord", "127.0.0.1", 9, 0, 8, false, WSAEFAULT},
    {"NoBuffer", "127.0.0.1", 9, 0, kAddressSize, true, WSAEFAULT},
};
INSTANTIATE_TEST_SUITE_P(Winsock, WinsockSend, ::testing::ValuesIn(kSendCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WinsockTest, RecvfromEdges) {
    char buffer[16];
    sockaddr_in from{};
    int shortLength = kAddressSize - 1;

    SOCKET unbound = Open();
    SetLastError(kSentinel);
    EXPECT_EQ(recvfrom(unbound, buffer, sizeof buffer, 0, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL) << "receiving needs a bound socket";

    SOCKET bound = OpenNonBlocking();
    SetLastError(kSentinel);
    EXPECT_EQ(
        recvfrom(bound, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &shortLength),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    SetLastError(kSentinel);
    EXPECT_EQ(
        recvfrom(bound, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), nullptr),
        SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    SetLastError(kSentinel);
    EXPECT_EQ(recvfrom(bound, buffer, sizeof buffer, 1, nullptr, nullptr), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEOPNOTSUPP);
}

// A sendto on an unbound socket binds it, as on Windows: it can then receive.
TEST_F(WinsockTest, FirstSendBindsTheSocket) {
    SOCKET s = Open();
    SOCKET peer = OpenNonBlocking();
    ASSERT_EQ(SendTo(s, peer, "x"), 1);
    const sockaddr_in name = NameOf(s);
    EXPECT_NE(name.sin_port, 0);
}

// ---------------------------------------------------------------------------
// Byte order and addresses

TEST(WinsockConversions, ByteOrder) {
    EXPECT_EQ(htons(0x1234), 0x3412);
    EXPECT_EQ(ntohs(0x3412), 0x1234);
    EXPECT_EQ(htonl(0x7f000001u), 0x0100007fu);
    EXPECT_EQ(ntohl(0x0100007fu), 0x7f000001u);
}

struct AddressCase {
    const char* text;
    ULONG hostOrder;  // INADDR_NONE: not an address
};

void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class WinsockAddressText : public ::testing::TestWithParam<AddressCase> {};

TEST_P(WinsockAddressText, ParsesDottedText) {
    const AddressCase& c = GetParam();
    const ULONG parsed = inet_addr(c.text);
    EXPECT_EQ(parsed, c.hostOrder == INADDR_NONE ? INADDR_NONE : htonl(c.hostOrder)) << c.text;
}

const AddressCase kAddressCases[] = {
    {"127.0.0.1", INADDR_LOOPBACK}, {"10.1.2.255", 0x0a0102ff},
    {"0x7f.1", 0x7f000001},  // the short and hexadecimal forms Windows reads too
    {"127.0.0.256", INADDR_NONE},   {"", INADDR_NONE},
    {"localhost", INADDR_NONE},
};
INSTANTIATE_TEST_SUITE_P(Winsock, WinsockAddressText, ::testing::ValuesIn(kAddressCases));

TEST(WinsockConversions, NullTextIsNoAddress) {
    EXPECT_EQ(inet_addr(nullptr), INADDR_NONE);
}

TEST(WinsockConversions, DottedTextOfAnAddress) {
    in_addr address;
    address.s_addr = inet_addr("192.168.10.254");
    EXPECT_STREQ(inet_ntoa(address), "192.168.10.254");
    address.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_STREQ(inet_ntoa(address), "127.0.0.1");
}

}  // namespace
