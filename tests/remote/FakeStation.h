// Station double for the command service: records every exchange asked for
// and either answers at once from a preset reply or keeps the callback until
// the test answers it.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CommandService.h"

class FakeStation : public remote::StationAccess {
  public:
    // What was asked, in order: "at+state?" for a state query, "local" for
    // work without the line, else the relayed name as written to the port;
    // and who asked.
    std::vector<std::string> asked;
    std::vector<std::string> askedBy;

    // How the line takes the next work; anything but Accepted keeps it.
    Admission admission = Admission::Accepted;
    // Answer at once with these (nothing = no usable answer); when unset,
    // keep the callback for Answer().
    bool answerAtOnce = true;
    std::optional<std::string> statePayload;
    std::optional<std::string> relayAnswer;

    Admission QueryState(const std::string& from, StateDone done) override {
        return Take(from, "at+state?", statePayload, std::move(done));
    }
    Admission Relay(const std::string& from, const std::string& name, RelayDone done) override {
        return Take(from, name, relayAnswer, std::move(done));
    }
    Admission Local(const std::string& from, std::function<void()> run) override {
        return Take(from, "local", std::nullopt,
                    [run = std::move(run)](std::optional<std::string>) { run(); });
    }

    std::size_t Pending() const { return pending_.size(); }

    // Ends the oldest work still open.
    void Answer(std::optional<std::string> result) {
        auto done = std::move(pending_.front());
        pending_.pop_front();
        done(std::move(result));
    }

  private:
    using Done = std::function<void(std::optional<std::string>)>;
    Admission Take(const std::string& from, const std::string& what,
                   const std::optional<std::string>& answer, Done done) {
        if (admission != Admission::Accepted) return admission;
        asked.push_back(what);
        askedBy.push_back(from);
        if (answerAtOnce)
            done(answer);
        else
            pending_.push_back(std::move(done));
        return Admission::Accepted;
    }

    std::deque<Done> pending_;
};

struct SentMessage {
    std::string to;
    std::string type;
    std::string body;
    bool operator==(const SentMessage&) const = default;
};
