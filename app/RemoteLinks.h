// The remote core's and the chart window's interfaces over the program's
// own parts: the chart window's log request over the session's chat
// request, and the server's log answers from the station history.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Clock.h"
#include "CommandService.h"
#include "LogSource.h"
#include "StationHistory.h"
#include "XmppSession.h"

// The log request of the chart window as a chat request to the peer. A
// cancelled request's answer is dropped when it comes.
class SessionLogSource final : public chart::LogSource {
  public:
    explicit SessionLogSource(XmppSession& session) : session_(session) {}

    void requestLog(const std::string& to, const std::string& body,
                    std::function<void(std::optional<std::string>)> done) override;
    void cancel() override { ++generation_; }

  private:
    XmppSession& session_;
    std::shared_ptr<std::uint64_t> alive_ = std::make_shared<std::uint64_t>(0);
    std::uint64_t generation_ = 0;
};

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

// The command service's view of the station, over two functions of its
// owner (the window's serial link).
class FunctionStationAccess final : public remote::StationAccess {
  public:
    using Query = std::function<void(StateDone)>;
    using RelayFunction = std::function<void(const std::string&, RelayDone)>;
    FunctionStationAccess(Query query, RelayFunction relay)
        : query_(std::move(query)), relay_(std::move(relay)) {}
    void QueryState(StateDone done) override { query_(std::move(done)); }
    void Relay(const std::string& name, RelayDone done) override { relay_(name, std::move(done)); }

  private:
    Query query_;
    RelayFunction relay_;
};
