/*
 * Shares one station line between many askers by queueing their work as turns and running one at a
 * time. Callers add state queries, relays, local work or a reservation; pump() picks the next
 * turn, start() runs it, and stateOver() or relayOver() hands out the result and pumps again.
 * State queries share a turn where they can, and after a command a waiting one may pass further
 * commands, so that readings are not starved. cancel() raises the generation number, so a late
 * answer to an earlier exchange is ignored.
 */
#include "LineGate.h"

#include <algorithm>
#include <iterator>

#include "RelayName.h"

namespace station {

namespace {

constexpr const char* kStateCommand = "at+state?";
// Senders whose last relay is remembered, before the old ones are let go.
constexpr std::size_t kRelaySendersKept = 256;

ExchangeResult NoAnswer() {
    return ExchangeResult{};
}

}  // namespace

LineGate::LineGate(StationLink& link, MonotonicClock now, QObject* parent)
    : QObject(parent), link_(link), now_(std::move(now)) {}

LineGate::~LineGate() = default;

void LineGate::push(std::unique_ptr<Turn> turn) {
    turn->order = ++order_;
    queue_.push_back(std::move(turn));
}

// Gives the newest waiting state turn to join, or queues a new one when there is none or it stands
// ahead of `after`: with `after` 7 and the waiting turn at 5, a new turn goes to the back.
// nextState_ is a plain pointer; queue_ owns the turn.
LineGate::Turn& LineGate::nextStateTurn(std::uint64_t after) {
    if (!nextState_ || nextState_->order < after) {
        auto turn = std::make_unique<Turn>();
        turn->kind = Turn::Kind::State;
        nextState_ = turn.get();
        push(std::move(turn));
    }
    return *nextState_;
}

// A named sender may have one query waiting; an empty name is held only to kStateWaiters. A
// dropped query does not get its `done` called.
Admission LineGate::queryState(const std::string& sender, StateDone done) {
    if (stateWaiting_ >= kStateWaiters || (!sender.empty() && stateSenders_.count(sender))) {
        ++counts_.dropped;
        return Admission::Dropped;
    }
    // Behind the sender's own command, if one waits, so that its answers
    // come in the order it asked.
    std::uint64_t after = 0;
    if (!sender.empty())
        if (const auto it = commandSenders_.find(sender); it != commandSenders_.end())
            after = it->second;
    nextStateTurn(after).waiters.push_back({sender, std::move(done)});
    ++stateWaiting_;
    if (!sender.empty()) stateSenders_.insert(sender);
    pump();
    return Admission::Accepted;
}

bool LineGate::commandRoom(const std::string& sender) const {
    return commandsWaiting_ < kCommandsWaiting &&
           (sender.empty() || !commandSenders_.count(sender));
}

void LineGate::enqueueCommand(std::unique_ptr<Turn> turn) {
    ++commandsWaiting_;
    const std::string sender = turn->sender;
    push(std::move(turn));
    if (!sender.empty()) commandSenders_[sender] = order_;
    pump();
}

Admission LineGate::relay(const std::string& sender, const std::string& name, ExchangeDone done) {
    if (CheckRelayName(name) != RelayNameFault::None) {
        ++counts_.refused;
        return Admission::Refused;
    }
    if (!commandRoom(sender) || relayTooSoon(sender)) {
        ++counts_.dropped;
        return Admission::Dropped;
    }
    auto turn = std::make_unique<Turn>();
    turn->kind = Turn::Kind::Relay;
    turn->sender = sender;
    turn->command = name;
    turn->exchangeDone = std::move(done);
    enqueueCommand(std::move(turn));
    return Admission::Accepted;
}

// A relay of `sender` now would reach the line sooner than kRelayInterval
// after its last one. Its last one is on the wire or done: a waiting one
// has already kept this one out.
bool LineGate::relayTooSoon(const std::string& sender) {
    if (sender.empty()) return false;
    const auto now = now_();
    // Only senders past the interval are let go, as they hold nothing back any more, so the map
    // may stay above the limit.
    if (relayedAt_.size() > kRelaySendersKept)
        for (auto it = relayedAt_.begin(); it != relayedAt_.end();)
            it = now - it->second >= kRelayInterval ? relayedAt_.erase(it) : std::next(it);
    const auto it = relayedAt_.find(sender);
    if (it == relayedAt_.end() || now - it->second >= kRelayInterval) return false;
    ++counts_.limited;
    return true;
}

Admission LineGate::local(const std::string& sender, std::function<void()> run) {
    if (!commandRoom(sender)) {
        ++counts_.dropped;
        return Admission::Dropped;
    }
    auto turn = std::make_unique<Turn>();
    turn->kind = Turn::Kind::Local;
    turn->sender = sender;
    turn->run = std::move(run);
    enqueueCommand(std::move(turn));
    return Admission::Accepted;
}

void LineGate::reserve(std::function<void()> granted) {
    auto turn = std::make_unique<Turn>();
    turn->kind = Turn::Kind::Bracket;
    turn->run = std::move(granted);
    push(std::move(turn));
    pump();
}

// Needs a granted reservation; without one nothing is sent and `done` is not called, nor is it
// after a cancel().
void LineGate::bracketExchange(std::string command, ReplyEnd end, ExchangeDone done) {
    if (!reserved_) return;
    const std::uint64_t generation = generation_;
    link_.exchange(std::move(command), end,
                   [this, generation, done = std::move(done)](const ExchangeResult& r) {
                       if (generation != generation_) return;
                       noteFault(r);
                       if (done) done(r);
                   });
}

void LineGate::release() {
    if (!reserved_) return;
    reserved_ = false;
    pump();
}

// Queues a state turn without waiters, whose result goes out through stateRead. None is added
// while a state turn waits to be joined or is on the line, since its result will serve.
void LineGate::wantReadingWithin(std::chrono::milliseconds freshness) {
    if (lastReading_ && now_() - *lastReading_ <= freshness) return;
    if (nextState_ || (current_ && current_->kind == Turn::Kind::State)) return;
    nextStateTurn();
    pump();
}

void LineGate::failTurn(Turn& turn) {
    switch (turn.kind) {
        case Turn::Kind::State:
            for (auto& waiter : turn.waiters)
                if (waiter.done) waiter.done(PollResult::NoAnswer());
            break;
        case Turn::Kind::Relay:
            if (turn.exchangeDone) turn.exchangeDone(NoAnswer());
            break;
        case Turn::Kind::Local:
        case Turn::Kind::Bracket:
            break;  // no line work to answer for
    }
}

// The generation is raised before link_.cancel(), so an answer given during that call is ignored.
// The queue and its counts are cleared before the waiters are failed, so work queued from their
// callbacks starts in an empty gate and is not failed with the old. relayedAt_ stays, so the relay
// interval still holds afterwards.
void LineGate::cancel() {
    ++generation_;
    link_.cancel();
    std::deque<std::unique_ptr<Turn>> waiting = std::move(queue_);
    queue_.clear();
    std::unique_ptr<Turn> current = std::move(current_);
    nextState_ = nullptr;
    stateSenders_.clear();
    commandSenders_.clear();
    commandsWaiting_ = 0;
    stateWaiting_ = 0;
    afterCommand_ = false;
    reserved_ = false;
    faultSaid_ = false;
    if (current) failTurn(*current);
    for (auto& turn : waiting) failTurn(*turn);
}

std::unique_ptr<LineGate::Turn> LineGate::popFront() {
    std::unique_ptr<Turn> turn = std::move(queue_.front());
    queue_.pop_front();
    return turn;
}

// After a command: the first waiting state turn, or its waiters that may
// go before the commands ahead of it. A waiter whose own command is among
// those stays behind it, in its turn; a bracket keeps its place. Nothing
// when no state query may go now.
std::unique_ptr<LineGate::Turn> LineGate::waitingStateTurn() {
    for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        Turn& turn = **it;
        if (turn.kind == Turn::Kind::Bracket) return nullptr;
        if (turn.kind != Turn::Kind::State) continue;
        // A command holds back its sender's query only when queued first: with B's relay at 4 and
        // a state turn at 5 for B and C, C may go and B stays.
        auto mayGo = [&](const StateWaiter& w) {
            const auto command = commandSenders_.find(w.sender);
            return w.sender.empty() || command == commandSenders_.end() ||
                   command->second > turn.order;
        };
        const auto held = std::count_if(turn.waiters.begin(), turn.waiters.end(),
                                        [&](const StateWaiter& w) { return !mayGo(w); });
        if (held == 0) {
            std::unique_ptr<Turn> whole = std::move(*it);
            queue_.erase(it);
            return whole;
        }
        if (held == static_cast<std::ptrdiff_t>(turn.waiters.size())) continue;
        // The split-off part runs now; the turn itself keeps its place with the held waiters, and
        // queries may still join it if nextState_ points there.
        auto part = std::make_unique<Turn>();
        part->kind = Turn::Kind::State;
        part->order = turn.order;
        std::vector<StateWaiter> stay;
        for (auto& w : turn.waiters) (mayGo(w) ? part->waiters : stay).push_back(std::move(w));
        turn.waiters = std::move(stay);
        return part;
    }
    return nullptr;
}

// Starts the waiting turns one by one until one holds the line. Local work
// that ends at once only lets the loop go on, so a long queue never nests
// callbacks.
void LineGate::pump() {
    // A call from a callback inside the loop returns here; the outer loop then sees the new work.
    if (pumping_) return;
    pumping_ = true;
    while (!current_ && !reserved_ && !queue_.empty()) {
        // With afterCommand_ false and relays from A and B and then a state query from C waiting,
        // the line carries A's relay, C's query, then B's relay.
        std::unique_ptr<Turn> turn = afterCommand_ ? waitingStateTurn() : nullptr;
        if (!turn) turn = popFront();
        // From here no query may join this turn; a split-off part has its own address and leaves
        // nextState_ as it is.
        if (turn.get() == nextState_) nextState_ = nullptr;
        afterCommand_ = turn->kind == Turn::Kind::Relay || turn->kind == Turn::Kind::Local;
        if (turn->kind == Turn::Kind::State) {
            // Senders are let go as the turn starts, so each may queue its next query while this
            // one is on the line.
            stateWaiting_ -= turn->waiters.size();
            for (const auto& waiter : turn->waiters)
                if (!waiter.sender.empty()) stateSenders_.erase(waiter.sender);
        }
        if (afterCommand_) {
            --commandsWaiting_;
            if (!turn->sender.empty()) commandSenders_.erase(turn->sender);
        }
        // The interval counts from the start of the relay, not from its answer.
        if (turn->kind == Turn::Kind::Relay && !turn->sender.empty())
            relayedAt_[turn->sender] = now_();
        start(std::move(turn));
    }
    pumping_ = false;
}

void LineGate::start(std::unique_ptr<Turn> turn) {
    const std::uint64_t generation = generation_;
    switch (turn->kind) {
        case Turn::Kind::State:
            ++counts_.stateExchanges;
            current_ = std::move(turn);
            link_.exchange(kStateCommand, ReplyEnd::Packet,
                           [this, generation](const ExchangeResult& r) {
                               if (generation == generation_) stateOver(r);
                           });
            return;
        case Turn::Kind::Relay: {
            ++counts_.relays;
            std::string command = turn->command;
            current_ = std::move(turn);
            link_.exchange(
                std::move(command), ReplyEnd::Quiet,
                [this, generation](const ExchangeResult& r) {
                    if (generation == generation_) relayOver(r);
                },
                kRelayFirstByteWaitMs);
            return;
        }
        case Turn::Kind::Local:
            if (turn->run) turn->run();
            return;
        case Turn::Kind::Bracket:
            // Set before the call, so `run` can already use bracketExchange() or release().
            reserved_ = true;
            if (turn->run) turn->run();
            return;
    }
}

// Says a run of port faults once, until a reply ends it: fault, no answer, fault, reply, fault
// gives two signals.
void LineGate::noteFault(const ExchangeResult& r) {
    if (r.kind == ExchangeResult::Kind::Reply) faultSaid_ = false;
    if (r.kind != ExchangeResult::Kind::PortFault || faultSaid_) return;
    faultSaid_ = true;
    Q_EMIT portFault(r.text);
}

void LineGate::stateOver(const ExchangeResult& r) {
    std::unique_ptr<Turn> turn = std::move(current_);
    const PollResult result = PollResultOf(r);
    if (result.kind == PollResult::Kind::Payload) lastReading_ = now_();
    noteFault(r);
    Q_EMIT stateRead(result);
    counts_.stateAnswers += turn->waiters.size();
    // A state exchange next is started before these answers go out, so the
    // line does not stand idle while they are written; it answers nobody
    // before it is over. Any other turn starts after them: a log answer
    // waiting behind this exchange must not overtake them.
    if (!queue_.empty() && queue_.front()->kind == Turn::Kind::State) pump();
    for (auto& waiter : turn->waiters)
        if (waiter.done) waiter.done(result);
    pump();
}

void LineGate::relayOver(const ExchangeResult& r) {
    std::unique_ptr<Turn> turn = std::move(current_);
    noteFault(r);
    // Before pump(), so no later answer can overtake this one.
    if (turn->exchangeDone) turn->exchangeDone(r);
    pump();
}

// Asks the gate for a shared state reading under no name; the command text is ignored. `done`
// hears NoAnswer at once when the gate drops the query.
void GateSource::query(const std::string&, Done done) {
    pending_ = true;
    std::weak_ptr<bool> alive = alive_;
    const Admission admitted = gate_.queryState({}, [this, alive, done](const PollResult& result) {
        // The gate may hold this callback longer than the source lives, so this is checked before
        // a member is touched.
        if (alive.expired()) return;
        pending_ = false;
        done(result);
    });
    if (admitted != Admission::Accepted) {
        pending_ = false;
        done(PollResult::NoAnswer());
    }
}

}  // namespace station
