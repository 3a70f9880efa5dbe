// The command service's way onto the station line: its state queries,
// relays and log answers go through the line's gatekeeper, which shares
// the state exchanges and bounds the rest by sender.
#pragma once

#include "CommandService.h"
#include "LineGate.h"

namespace remote {

class GateStationAccess final : public StationAccess {
  public:
    explicit GateStationAccess(station::LineGate& gate) : gate_(gate) {}

    Admission QueryState(const std::string& from, StateDone done) override;
    Admission Relay(const std::string& from, const std::string& name, RelayDone done) override;
    Admission Local(const std::string& from, std::function<void()> run) override;

  private:
    station::LineGate& gate_;
};

}  // namespace remote
