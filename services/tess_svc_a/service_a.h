// The TessSvcA service: on start it sets its "Port" to 0, writes its
// "Version", opens its datagram port on 127.0.0.1 and writes that "Port";
// it then answers version and start requests; on stop it sets "Port" to 0.
#pragma once

#include "services/common/datagram_port.h"
#include "services/common/service_log.h"
#include "services/common/service_program.h"
#include "services/tess_svc_a/start_requests.h"

namespace tess_svc_a {

class ServiceA : public services::ServiceBody {
  public:
    ServiceA();

    DWORD Start() override;
    void Serve(const std::atomic<bool>& stop) override;
    void Stop() override;

  private:
    std::string OnDatagram(const services::Datagram& datagram);
    void WriteValue(const char* valueName, DWORD value);

    services::ServiceLog log_;
    services::DatagramPort port_;
    StartGate gate_;
};

}  // namespace tess_svc_a
