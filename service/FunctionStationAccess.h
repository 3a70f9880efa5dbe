// The command service's station access over two plain functions.
#pragma once

#include <functional>
#include <string>

#include "CommandService.h"

// The command service's view of the station, over two functions of its
// owner (the service's serial link).
class FunctionStationAccess final : public remote::StationAccess {
  public:
    using Query = std::function<void(StateDone)>;
    using RelayFunction = std::function<void(const std::string&, RelayDone)>;
    FunctionStationAccess(Query query, RelayFunction relay)
        : query_(std::move(query)), relay_(std::move(relay)) {}
    Admission QueryState(const std::string&, StateDone done) override {
        query_(std::move(done));
        return Admission::Accepted;
    }
    Admission Relay(const std::string&, const std::string& name, RelayDone done) override {
        relay_(name, std::move(done));
        return Admission::Accepted;
    }
    Admission Local(const std::string&, std::function<void()> run) override {
        run();
        return Admission::Accepted;
    }

  private:
    Query query_;
    RelayFunction relay_;
};
