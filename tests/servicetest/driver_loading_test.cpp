// Whether the driver check's second half runs: the decision over every
// combination of what the machine and the build say, the boot options'
// TESTSIGNING, and what this machine reads (the Linux machine loads any
// driver in its format, whatever its boot options say).
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/win32.h"
#include "scratch_machine.h"
#include "servicetest/driver_loading.h"

namespace {

// Tests the decision in two halves that meet in DriverLoading. The table cases feed hand-made
// values to CanLoadDriver, and the option cases feed strings to BootOptionsHoldTestSigning, so
// neither needs a machine. The fixture at the end writes SystemStartOptions to the registry and
// lets ReadDriverLoading fill in the struct. Its last test passes that result on to CanLoadDriver,
// joining both halves.
struct LoadingCase {
    const char* name;
    DriverLoading machine;
    bool loads;
};

// GoogleTest finds this by its name and uses it in failure messages; otherwise it would print the
// case as raw bytes.
void PrintTo(const LoadingCase& c, std::ostream* out) {
    *out << c.name;
}

// {wow64, signedDriversOnly, testSigning, platformSigned}
const LoadingCase kLoadingCases[] = {
    {"32-bit Windows or the Linux machine", {false, false, false, false}, true},
    {"64-bit Windows", {false, true, false, false}, false},
    {"64-bit Windows in test-signing mode", {false, true, true, false}, true},
    {"64-bit Windows, a platform-signed driver", {false, true, false, true}, true},
    {"64-bit Windows, both", {false, true, true, true}, true},
    {"WOW64", {true, true, false, false}, false},
    {"WOW64 in test-signing mode", {true, true, true, false}, false},
    {"WOW64, a platform-signed driver", {true, true, true, true}, false},
};

class DriverLoadingDecision : public testing::TestWithParam<LoadingCase> {};

// Where only signed drivers load, either test signing or a platform signature is enough, but under
// WOW64 neither helps: {true, true, true, true} is still false.
TEST_P(DriverLoadingDecision, LoadsOnlyWhereTheKernelTakesTheDriver) {
    EXPECT_EQ(CanLoadDriver(GetParam().machine), GetParam().loads);
}

// Cases are numbered, since their names hold spaces and commas, which GoogleTest doesn't allow in
// test names.
INSTANTIATE_TEST_SUITE_P(Machines, DriverLoadingDecision, testing::ValuesIn(kLoadingCases));

// Spaces, tabs and the ends of the string delimit an option. A plain substring search would
// wrongly accept " NOTESTSIGNING" and " TESTSIGNING=OFF".
TEST(BootOptions, TestSigningIsOneWholeOptionInAnyCase) {
    const struct {
        const char* options;
        bool testSigning;
    } cases[] = {
        {"", false},
        {" NOEXECUTE=OPTIN  FVEBOOT=2576384", false},
        {" TESTSIGNING  NOEXECUTE=OPTIN", true},
        {" NOEXECUTE=OPTIN  TESTSIGNING", true},
        {"TESTSIGNING", true},
        {" testsigning", true},
        {"\tTestSigning\t", true},
        {" NOTESTSIGNING", false},
        {" TESTSIGNINGX", false},
        {" TESTSIGNING=OFF", false},
        {" TESTSIGNIN", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BootOptionsHoldTestSigning(c.options), c.testSigning) << '"' << c.options << '"';
    }
}

// The registry value as a machine holds it.
class MachineDriverLoading : public testing::Test {
  protected:
    // Stores exactly data.size() bytes, so a terminating zero is written only if the caller put
    // one in the string. Creating a key that exists just opens it, and setting the value replaces
    // the old one, so tests can call this repeatedly.
    void SetBootOptions(DWORD type, const std::string& data) {
        HKEY control = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control", 0,
                                  nullptr, 0, KEY_SET_VALUE, nullptr, &control, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(control, "SystemStartOptions", 0, type,
                                 reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(control);
    }

    tgtest::ScratchMachine machine;
};

TEST_F(MachineDriverLoading, ReadsTestSigningFromTheBootOptions) {
    // Has to come before the first SetBootOptions, which creates the value.
    EXPECT_FALSE(ReadDriverLoading().testSigning) << "no boot options";
    // The same text counts as REG_SZ but not as REG_BINARY. In the last case the option starts at
    // byte 4000 of 4011, so a reader with a short fixed buffer would miss it.
    const struct {
        DWORD type;
        std::string data;
        bool testSigning;
    } cases[] = {
        {REG_SZ, std::string(" NOEXECUTE=OPTIN  TESTSIGNING") + '\0', true},
        {REG_SZ, " TESTSIGNING", true},  // stored without its terminating zero
        {REG_SZ, std::string(" NOEXECUTE=OPTIN") + '\0', false},
        {REG_BINARY, " TESTSIGNING", false},
        {REG_SZ, std::string(4000, ' ') + "TESTSIGNING", true},
    };
    for (const auto& c : cases) {
        SetBootOptions(c.type, c.data);
        // Cut to 40 characters to keep the message for the 4011-byte case readable.
        EXPECT_EQ(ReadDriverLoading().testSigning, c.testSigning) << c.data.substr(0, 40);
    }
}

TEST_F(MachineDriverLoading, TheLinuxMachineLoadsTheDriverWhateverItsBootOptions) {
    // The empty string stores a value of zero bytes, which must read as no options.
    for (const char* options : {"", " TESTSIGNING"}) {
        SetBootOptions(REG_SZ, options);
        const DriverLoading loading = ReadDriverLoading();
        // With this and the next flag false, the machine matches the first row of kLoadingCases,
        // which loads without test signing.
        EXPECT_FALSE(loading.wow64);
        EXPECT_FALSE(loading.signedDriversOnly);
        EXPECT_TRUE(CanLoadDriver(loading)) << options;
    }
}

}  // namespace
