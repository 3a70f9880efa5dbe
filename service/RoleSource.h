// The source of polls for the role in force: serial or client.
#pragma once

#include "ComPort.h"
#include "StationSource.h"

// Polls go the serial way while the port is really open, otherwise the
// client way (a client started after a failed open polls over XMPP).
class RoleSource final : public station::StationSource {
  public:
    RoleSource(const ComPort& port, station::StationSource& serial, station::StationSource& client)
        : port_(port), serial_(serial), client_(client) {}
    bool busy() const override { return pick().busy(); }
    void query(const std::string& command, Done done) override {
        pick().query(command, std::move(done));
    }

  private:
    station::StationSource& pick() const { return port_.connected() ? serial_ : client_; }

    const ComPort& port_;
    station::StationSource& serial_;
    station::StationSource& client_;
};
