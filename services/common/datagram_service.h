// What TessSvcA and TessSvcB share as services: a log, a datagram port on
// 127.0.0.1 and the "Port" value under the service's key. On start the
// service sets "Port" to 0, opens its port and writes that "Port"; it then
// hands each datagram to its request rules and carries out what they pass;
// on stop it closes the port and sets "Port" to 0 again. Each service adds
// its own values around the open (OnStarting, OnListening) and its own
// requests (Decide, CarryOut).
#pragma once

#include <string>

#include "services/common/datagram_port.h"
#include "services/common/service_log.h"
#include "services/common/service_program.h"

namespace services {

class DatagramService : public ServiceBody {
  public:
    // `name`: the service name; `key`: its key under HKEY_LOCAL_MACHINE.
    DatagramService(const char* name, const char* key, std::string logPath);

    DWORD Start() final;
    void Serve(const std::atomic<bool>& stop) final;
    void Stop() final;

  protected:
    // Values written before the port opens.
    virtual void OnStarting() {}
    // Values written once the port's number is stored; returns what goes
    // before "listening on ..." in the log ("" or "instance 3 ").
    virtual std::string OnListening() { return ""; }
    // The request rules for a datagram that arrived at `now`.
    virtual Action Decide(const Datagram& datagram, DWORD now) = 0;
    // Carries out a request that the rules passed (ActionKind::kRun);
    // returns the reply ("" for none).
    virtual std::string CarryOut(const Action& action) = 0;

    // Writes a value under the service's key; a failure goes to the log.
    void WriteValue(const char* valueName, DWORD value);

    ServiceLog log_;

  private:
    std::string OnDatagram(const Datagram& datagram);

    const char* name_;
    const char* key_;
    DatagramPort port_;
};

}  // namespace services
