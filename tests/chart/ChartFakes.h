// Doubles around the chart job: a log source the test answers and a host
// that records the polling it is told to stop and start.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LogSource.h"

namespace charttest {

class FakeLogSource : public chart::LogSource {
  public:
    void requestLog(const std::string& to, const std::string& body,
                    std::function<void(std::optional<std::string>)> done) override {
        requests.push_back({to, body});
        pending = std::move(done);
    }
    void cancel() override {
        ++cancels;
        pending = nullptr;
    }
    // Answers the pending request as the peer would.
    void answer(std::optional<std::string> reply) {
        ASSERT_TRUE(pending) << "no request pending";
        auto done = std::move(pending);
        pending = nullptr;
        done(std::move(reply));
    }

    std::vector<std::pair<std::string, std::string>> requests;
    std::function<void(std::optional<std::string>)> pending;
    int cancels = 0;
};

class FakeChartHost : public chart::ChartHost {
  public:
    std::string remoteJid() const override { return jid; }
    void stopPolling() override {
        polling = false;
        ++stops;
    }
    void startPolling() override {
        polling = true;
        ++starts;
    }
    std::string jid = "tarvel@localhost/serwer";
    bool polling = true;
    int stops = 0;
    int starts = 0;
};

}  // namespace charttest
