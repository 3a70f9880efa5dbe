// Station double for the command service: records every exchange asked for
// and either answers at once from a preset reply or keeps the callback until
// the test answers it.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "CommandService.h"

class FakeStation : public remote::StationAccess {
  public:
    // What was asked, in order: "at+state?" for a state query, else the
    // relayed name as written to the port.
    std::vector<std::string> asked;

    // Answer at once with these (nothing = no usable answer); when unset,
    // keep the callback for Answer().
    bool answerAtOnce = true;
    std::optional<std::string> statePayload;
    std::optional<std::string> relayAnswer;

    void QueryState(StateDone done) override {
        asked.push_back("at+state?");
        if (answerAtOnce) {
            done(statePayload);
        } else {
            pending_.push_back([done](std::optional<std::string> r) { done(std::move(r)); });
        }
    }

    void Relay(const std::string& name, RelayDone done) override {
        asked.push_back(name);
        if (answerAtOnce) {
            done(relayAnswer);
        } else {
            pending_.push_back([done](std::optional<std::string> r) { done(std::move(r)); });
        }
    }

    std::size_t Pending() const { return pending_.size(); }

    // Ends the oldest exchange still open.
    void Answer(std::optional<std::string> result) {
        auto done = std::move(pending_.front());
        pending_.pop_front();
        done(std::move(result));
    }

  private:
    std::deque<std::function<void(std::optional<std::string>)>> pending_;
};

struct SentMessage {
    std::string to;
    std::string type;
    std::string body;
    bool operator==(const SentMessage&) const = default;
};
