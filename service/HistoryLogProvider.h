// The server's log answers from the station history.
#pragma once

#include <string>

#include "Clock.h"
#include "CommandService.h"
#include "StationHistory.h"

// The log commands answered from the station history at the clock's time.
class HistoryLogProvider final : public remote::LogProvider {
  public:
    HistoryLogProvider(StationHistory& history, const Clock& clock)
        : history_(history), clock_(clock) {}
    std::string Answer(const std::string& name, const std::string& kind) override {
        return history_.answer(name, kind, clock_.now());
    }

  private:
    StationHistory& history_;
    const Clock& clock_;
};
