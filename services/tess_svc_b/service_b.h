// The TessSvcB service: a datagram service (datagram_service.h) that writes
// a new "Instance" once its "Port" is stored (so that whoever sees the new
// instance finds its port already there); it answers version requests and
// carries out load requests that pass its gate.
#pragma once

#include "services/common/datagram_service.h"
#include "services/tess_svc_b/load_requests.h"

namespace tess_svc_b {

class ServiceB : public services::DatagramService {
  public:
    ServiceB();

  private:
    std::string OnListening() override;
    services::Action Decide(const services::Datagram& datagram, DWORD now) override;
    std::string CarryOut(const services::Action& action) override;

    LoadGate gate_;
};

}  // namespace tess_svc_b
