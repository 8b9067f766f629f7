// Whether this machine can load the TessSvcK driver that the build made. The
// kernel driver check always removes an old driver entry; its second half
// (the fresh copy, the load request to TessSvcB and the second pass) runs
// only where the load can succeed, so that a machine which refuses the
// driver for its signature is not reported as a failure of the services.
#pragma once

#include <string_view>

// What decides it, as read from the machine and the build.
struct DriverLoading {
    bool wow64 = false;              // a 32-bit program under 64-bit Windows' emulation
    bool signedDriversOnly = false;  // the kernel loads only drivers that the
                                     // platform's own driver signing signed
    bool testSigning = false;        // test-signing mode: any signed driver loads
    bool platformSigned = false;     // the build's driver carries that signature
};

// The decision: never under WOW64 (the program cannot load a driver there);
// otherwise wherever the kernel takes any signed driver, or the build's
// driver has the platform's signature, or test-signing mode is on.
bool CanLoadDriver(const DriverLoading& machine);

// Whether Windows' boot options (the text of SystemStartOptions, options
// separated by blanks) hold TESTSIGNING, in any letter case.
bool BootOptionsHoldTestSigning(std::string_view options);

// This machine's and this build's answers: the bitness, the kernel's
// signature rule (64-bit Windows; the Linux machine loads any driver in its
// format), the running system's boot options in the registry, and the
// TG_DRIVER_PLATFORM_SIGNED build setting.
DriverLoading ReadDriverLoading();
