// Whether this machine can load the build's driver (see driver_loading.h).
#include "servicetest/driver_loading.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/process.h"
#include "platform/system_facts.h"
#include "platform/win32.h"

namespace {

// Where Windows keeps the options that the running system was booted with.
constexpr char kControlKey[] = "SYSTEM\\CurrentControlSet\\Control";
constexpr char kBootOptionsValue[] = "SystemStartOptions";
constexpr char kTestSigningOption[] = "TESTSIGNING";

bool SameLetters(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) ==
               std::toupper(static_cast<unsigned char>(y));
    });
}

// The running system's boot options; empty when they cannot be read.
std::string ReadBootOptions() {
    HKEY control = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kControlKey, 0, KEY_QUERY_VALUE, &control) !=
        ERROR_SUCCESS) {
        return std::string();
    }
    DWORD type = 0, size = 0;
    std::string options;
    if (RegQueryValueExA(control, kBootOptionsValue, nullptr, &type, nullptr, &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
        options.resize(size);
        if (RegQueryValueExA(control, kBootOptionsValue, nullptr, nullptr,
                             reinterpret_cast<BYTE*>(options.data()), &size) != ERROR_SUCCESS) {
            size = 0;
        }
        // The stored text may or may not end in its terminating zero.
        options.resize(std::min<size_t>(size, options.find('\0')));
    }
    RegCloseKey(control);
    return options;
}

// 64-bit Windows loads only drivers with the platform's own signature; 32-bit
// Windows and the Linux machine layer load any driver in their format.
bool KernelTakesSignedDriversOnly() {
    return kSignedDriversOnlyOn64Bit && IsSystem64Bit();
}

}  // namespace

bool CanLoadDriver(const DriverLoading& machine) {
    if (machine.wow64) return false;
    return !machine.signedDriversOnly || machine.testSigning || machine.platformSigned;
}

bool BootOptionsHoldTestSigning(std::string_view options) {
    const std::string_view blanks = " \t";
    for (size_t start = options.find_first_not_of(blanks); start != std::string_view::npos;) {
        const size_t end = std::min(options.find_first_of(blanks, start), options.size());
        const std::string_view option = options.substr(start, end - start);
        if (SameLetters(option, kTestSigningOption)) return true;
        start = options.find_first_not_of(blanks, end);
    }
    return false;
}

DriverLoading ReadDriverLoading() {
    DriverLoading machine;
    machine.wow64 = IsWow64() != 0;
    machine.signedDriversOnly = KernelTakesSignedDriversOnly();
    machine.testSigning = BootOptionsHoldTestSigning(ReadBootOptions());
    machine.platformSigned = TG_DRIVER_PLATFORM_SIGNED != 0;
    return machine;
}
