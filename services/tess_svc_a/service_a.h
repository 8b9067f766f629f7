// The TessSvcA service: a datagram service (datagram_service.h) that also
// writes its "Version" before its port opens, and answers version and start
// requests.
#pragma once

#include "services/common/datagram_service.h"
#include "services/tess_svc_a/start_requests.h"

namespace tess_svc_a {

class ServiceA : public services::DatagramService {
  public:
    ServiceA();

  private:
    void OnStarting() override;
    services::Action Decide(const services::Datagram& datagram, DWORD now) override;
    std::string CarryOut(const services::Action& action) override;

    StartGate gate_;
};

}  // namespace tess_svc_a
