// The TessSvcB service: on start it opens its datagram port on 127.0.0.1,
// writes that "Port" and then a new "Instance" (so that whoever sees the
// new instance finds its port already there); it then answers version
// requests and carries out load requests that pass its gate; on stop it sets
// "Port" to 0.
#pragma once

#include "services/common/datagram_port.h"
#include "services/common/service_log.h"
#include "services/common/service_program.h"
#include "services/tess_svc_b/load_requests.h"

namespace tess_svc_b {

class ServiceB : public services::ServiceBody {
  public:
    ServiceB();

    DWORD Start() override;
    void Serve(const std::atomic<bool>& stop) override;
    void Stop() override;

  private:
    std::string OnDatagram(const services::Datagram& datagram);
    void WriteValue(const char* valueName, DWORD value);

    services::ServiceLog log_;
    services::DatagramPort port_;
    LoadGate gate_;
};

}  // namespace tess_svc_b
