// The one way onto the station line. Every exchange with the station goes
// through here, one at a time and in order of arrival (state queries may go
// sooner; see below): the polling tick, a remote client's state query, a
// relayed text command, the copy's own query for its history, a feed's wish
// for a fresh reading, and the radio module's command-mode bracket.
//
// State queries share exchanges: every one waiting when a state exchange
// starts is answered from that exchange, each through its own callback; one
// that comes while it is on the wire waits for the next. So the line
// carries at most one state exchange at a time however many ask, and each
// answer is at most one exchange older than its question. A sender's own
// work keeps its order: a state query from a sender whose command waits
// goes into a state exchange after that command. Commands (relays
// and the log answers, which need no line but keep their turn) wait one per
// sender and kCommandsWaiting in all; what does not fit is dropped and
// counted. State queries never wait behind more than one command: when one
// waits, the exchange after any command is a state exchange, whatever
// commands came before it (a relay the station leaves unanswered holds the
// line for its whole first-byte wait). A sender's relayed names reach the
// line at most one per kRelayInterval; one sooner is dropped and counted. A bracket reserves the
// line from "HCATON" to "HCATOFF": nothing else is written until its owner releases it; the work
// that waits goes on after it.
#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Clock.h"
#include "ReadingDemand.h"
#include "StationLink.h"
#include "StationSource.h"

namespace station {

// Relays and log commands waiting behind the one under way, at most.
inline constexpr std::size_t kCommandsWaiting = 16;
// State queries waiting for the next state exchange, at most (one a sender).
inline constexpr std::size_t kStateWaiters = 4096;
// A sender's relayed names reach the line at most once in this time; state
// queries and log commands are not counted.
inline constexpr std::chrono::milliseconds kRelayInterval{1000};

enum class Admission {
    Accepted,  // its callback runs once, later (a log answer may run at once)
    Dropped,   // a bound was reached: nothing runs, nothing is answered
    Refused,   // a relayed name that may not reach the line (RelayName.h)
};

class LineGate : public QObject, public ReadingDemand {
    Q_OBJECT
  public:
    using StateDone = std::function<void(const PollResult&)>;
    using ExchangeDone = StationLink::Done;

    explicit LineGate(StationLink& link, MonotonicClock now = SteadyNow, QObject* parent = nullptr);
    ~LineGate() override;

    // In each of these `sender` is the remote client's full JID, the unit
    // the bounds count by, or empty for this copy's own work (the poll, the
    // history, the feeds), which is not bounded per sender.

    // "at+state?", answered from the next state exchange.
    Admission queryState(const std::string& sender, StateDone done);
    // `name` written as it is; the answer is what comes within the longer
    // first-byte wait, until the line falls quiet (at most 256 bytes).
    Admission relay(const std::string& sender, const std::string& name, ExchangeDone done);
    // Work that needs no line (a log answer), run when its turn comes.
    Admission local(const std::string& sender, std::function<void()> run);

    // The radio bracket: `granted` runs when the line is free and reserved
    // for its owner, who then talks to the module with bracketExchange and
    // ends with release(), whatever came of it.
    void reserve(std::function<void()> granted);
    // One exchange of the owner of the reservation; ignored without one.
    void bracketExchange(std::string command, ReplyEnd end, ExchangeDone done);
    void release();
    bool reserved() const { return reserved_; }

    // Adds a state exchange (shared with the queries that wait for it) only
    // when the last reading is older than `freshness` and none is on its
    // way already.
    void wantReadingWithin(std::chrono::milliseconds freshness) override;

    // The port was closed: the exchange under way and all waiting work are
    // dropped; every waiting state query and relay hears "no answer", so
    // nothing waits for a line that is gone. The reservation ends.
    void cancel();

    // Nothing on the wire, reserved or waiting.
    bool idle() const { return !current_ && !reserved_ && queue_.empty(); }
    std::size_t commandsWaiting() const { return commandsWaiting_; }
    // State queries waiting for the next state exchange.
    std::size_t stateWaiting() const { return stateWaiting_; }

    struct Counts {
        std::uint64_t stateExchanges = 0;
        std::uint64_t stateAnswers = 0;  // state queries answered (shared ones each)
        std::uint64_t relays = 0;
        std::uint64_t dropped = 0;  // state queries and commands over a bound
        std::uint64_t limited = 0;  // of them, relays sooner than kRelayInterval
        std::uint64_t refused = 0;  // relay names kept off the line
    };
    const Counts& counts() const { return counts_; }

  Q_SIGNALS:
    // An exchange met a port fault (whoever asked for it). Said once, until
    // an exchange is answered again or the port is reopened (cancel()).
    void portFault(const std::string& text);
    // Every state exchange's outcome, for those that keep the last reading
    // (the history, the feeds).
    void stateRead(const station::PollResult& result);

  private:
    struct StateWaiter {
        std::string sender;
        StateDone done;
    };
    struct Turn {
        enum class Kind { State, Relay, Local, Bracket };
        Kind kind = Kind::State;
        std::uint64_t order = 0;  // place in the queue, rising
        std::string sender;
        std::string command;
        ExchangeDone exchangeDone;
        std::function<void()> run;  // a local command's work, a bracket's grant
        std::vector<StateWaiter> waiters;
    };

    // The last queued state exchange, or a new one when there is none or
    // `after` (a place in the queue) comes after it.
    Turn& nextStateTurn(std::uint64_t after = 0);
    void push(std::unique_ptr<Turn> turn);
    bool commandRoom(const std::string& sender) const;
    void enqueueCommand(std::unique_ptr<Turn> turn);
    bool relayTooSoon(const std::string& sender);
    std::unique_ptr<Turn> popFront();
    std::unique_ptr<Turn> waitingStateTurn();
    void pump();
    void start(std::unique_ptr<Turn> turn);
    void stateOver(const ExchangeResult& r);
    void relayOver(const ExchangeResult& r);
    void noteFault(const ExchangeResult& r);
    static void failTurn(Turn& turn);

    StationLink& link_;
    MonotonicClock now_;
    std::deque<std::unique_ptr<Turn>> queue_;
    Turn* nextState_ = nullptr;      // the last queued state turn: new queries join it
    std::unique_ptr<Turn> current_;  // on the wire
    bool reserved_ = false;
    bool pumping_ = false;
    // Senders with a command waiting, and its place in the queue.
    std::unordered_map<std::string, std::uint64_t> commandSenders_;
    std::unordered_set<std::string> stateSenders_;  // a state query of theirs waits
    // When each sender's last relay reached the line (kept about a second).
    std::unordered_map<std::string, std::chrono::milliseconds> relayedAt_;
    bool afterCommand_ = false;  // the last turn started was a relay or log command
    std::size_t commandsWaiting_ = 0;
    std::size_t stateWaiting_ = 0;
    std::uint64_t order_ = 0;
    std::optional<std::chrono::milliseconds> lastReading_;
    bool faultSaid_ = false;
    std::uint64_t generation_ = 0;  // moved on by cancel(): late answers are dropped
    Counts counts_;
};

// The polling cycle's way onto the line: the poll is one more state query
// of this copy's own, shared like the others.
class GateSource final : public StationSource {
  public:
    explicit GateSource(LineGate& gate) : gate_(gate) {}
    bool busy() const override { return pending_; }
    // Asks for the state whatever `command` says: the line knows only the
    // one state command.
    void query(const std::string& command, Done done) override;

  private:
    LineGate& gate_;
    bool pending_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace station
