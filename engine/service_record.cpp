// TessSvcA's service record (see service_record.h).
#include "engine/service_record.h"

#include "common/components.h"

namespace {

// A multi-string's bytes up to and without its final empty string.
std::string MultiString(const char* text) {
    // Each name keeps its own zero, so "a", "b" and the closing empty string give the four bytes
    // a, 0, b, 0. A null or empty list gives an empty string.
    std::string list;
    while (text && *text) {
        const std::string name(text);
        list += name + '\0';
        text += name.size() + 1;
    }
    return list;
}

// The pointer is into `text`, so it lasts only as long as the caller's string stays alive and
// unchanged.
const char* OrNull(const std::string& text) {
    return text.empty() ? nullptr : text.c_str();
}

}  // namespace

// Group and dependencies stay empty here, which both writers below take as none.
ServiceRecord InstalledServiceRecord() {
    ServiceRecord record;
    record.type = components::kServiceTypeA;
    record.startType = components::kStartTypeA;
    record.errorControl = components::kErrorControlA;
    record.image = components::ServiceImagePathA();
    record.displayName = components::kServiceA;
    return record;
}

DWORD ReadServiceRecord(SC_HANDLE service, ServiceRecord* record) {
    // The query puts the structure at the front and its strings behind it in this one buffer;
    // hence the alignment, and the copies into std::string before it goes out of scope.
    alignas(QUERY_SERVICE_CONFIGA) BYTE buffer[8192];
    auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer);
    DWORD needed = 0;
    // On failure `*record` is untouched, and a configuration too large for the buffer comes back
    // as an error too.
    if (!QueryServiceConfigA(service, config, sizeof buffer, &needed)) return GetLastError();
    record->type = config->dwServiceType;
    record->startType = config->dwStartType;
    record->errorControl = config->dwErrorControl;
    record->image = config->lpBinaryPathName ? config->lpBinaryPathName : "";
    record->group = config->lpLoadOrderGroup ? config->lpLoadOrderGroup : "";
    record->dependencies = MultiString(config->lpDependencies);
    record->displayName = config->lpDisplayName ? config->lpDisplayName : "";
    return ERROR_SUCCESS;
}

bool NamesProgram(const std::string& image, const std::string& program) {
    // The match is exact: a path followed by arguments is refused. Without the first test, an
    // empty program path would match an empty image.
    return !program.empty() && (image == program || image == "\"" + program + "\"");
}

bool NamesSystemImageA(const std::string& image) {
    return NamesProgram(image, components::ServiceImagePathA());
}

SC_HANDLE CreateServiceFromRecord(SC_HANDLE manager, const ServiceRecord& record) {
    // The list ends with an empty name: one more zero after the last.
    const std::string dependencies = record.dependencies + '\0';
    return CreateServiceA(
        manager, components::kServiceA, record.displayName.c_str(), SERVICE_ALL_ACCESS, record.type,
        record.startType, record.errorControl, record.image.c_str(), OrNull(record.group), nullptr,
        record.dependencies.empty() ? nullptr : dependencies.c_str(), nullptr, nullptr);
}

bool ChangeServiceToRecord(SC_HANDLE service, const ServiceRecord& record) {
    const std::string dependencies = record.dependencies + '\0';
    // In this call null means "leave unchanged", so an empty group and list are passed as empty
    // strings to clear old ones, unlike in CreateServiceFromRecord. The null account and password
    // leave the account as it is.
    return ChangeServiceConfigA(service, record.type, record.startType, record.errorControl,
                                record.image.c_str(), record.group.c_str(), nullptr,
                                dependencies.c_str(), nullptr, nullptr, record.displayName.c_str());
}
