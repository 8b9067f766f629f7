// TessSvcB.exe: the auxiliary service of the Tessaguard services, which
// loads the kernel driver on request; started by the service manager.
#include "common/components.h"
#include "services/common/service_program.h"
#include "services/tess_svc_b/service_b.h"

int main() {
    tess_svc_b::ServiceB service;
    return services::RunServiceProgram(components::kServiceB, service);
}
