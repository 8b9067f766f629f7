// TessSvcA.exe: the user-mode background service of the Tessaguard
// services, started by the service manager.
#include "common/components.h"
#include "services/common/service_program.h"
#include "services/tess_svc_a/service_a.h"

int main() {
    tess_svc_a::ServiceA service;
    return services::RunServiceProgram(components::kServiceA, service);
}
