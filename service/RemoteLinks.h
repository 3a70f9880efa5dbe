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
#include "ComPort.h"
#include "CommandService.h"
#include "LogSource.h"
#include "StationHistory.h"
#include "StationSource.h"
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

// The client way of polling: the state query goes to the chosen server
// copy (`remoteJid`, the remote model's chosen server) as a chat request; its Base64 reply is
// checked as a state packet. No reply, a bad one, or nothing sent (not
// signed in, no server chosen) is a miss.
class ClientSource final : public station::StationSource {
  public:
    ClientSource(XmppSession& session, std::function<std::string()> remoteJid)
        : session_(session), remoteJid_(std::move(remoteJid)) {}
    bool busy() const override { return pending_; }
    void query(const std::string& command, Done done) override;

  private:
    void Missed(Done done);

    XmppSession& session_;
    std::function<std::string()> remoteJid_;
    bool pending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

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
