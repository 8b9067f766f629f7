// TessSvcK.sys: the kernel driver of the Windows build. The install loads it
// through TessSvcB and the driver check looks for it; it does no work of its
// own yet, so it only announces its load and unload.
#include <ddk/wdm.h>

static VOID TessSvcKUnload(PDRIVER_OBJECT driver) {
    UNREFERENCED_PARAMETER(driver);
    DbgPrint("TessSvcK: unloaded\n");
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    UNREFERENCED_PARAMETER(registryPath);
    driver->DriverUnload = TessSvcKUnload;
    DbgPrint("TessSvcK: loaded\n");
    return STATUS_SUCCESS;
}
