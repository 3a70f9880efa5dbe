/*
 * Walks the radio module through a chain of callbacks: reserve the line, HCATON, a pause, one AT
 * command, HCATOFF, release. afterOpen() and setChannel() build their chains from line() and
 * pauseThen(), each step starting from the answer or timeout before it. A sequence finishes
 * through end(), directly or by way of fail(), while cancel() abandons it by raising generation_,
 * so that late grants and answers are ignored.
 */
#include "Radio.h"

#include <cstdio>
#include <cstring>

namespace station {

std::optional<int> ParseChannelAnswer(const char* answer) {
    static constexpr char kPrefix[] = "OK+RC";
    if (std::strncmp(answer, kPrefix, sizeof kPrefix - 1) != 0) return std::nullopt;
    const char* p = answer + sizeof kPrefix - 1;
    int value = 0;
    int digits = 0;
    // Reading stops at the first character that is not a digit, the terminating zero included, or
    // after three digits: "OK+RC005" gives 5, and "OK+RC0123" gives 12.
    while (digits < 3 && p[digits] >= '0' && p[digits] <= '9')
        value = value * 10 + (p[digits++] - '0');
    // Without this check a bare "OK+RC" would pass for channel 0.
    if (digits == 0) return std::nullopt;
    return value;
}

std::string ChannelName(int channel) {
    char text[16];
    std::snprintf(text, sizeof text, "C%03d", channel);
    return text;
}

RadioSetup::RadioSetup(LineGate& gate, LinkModel& model, Timers& timers, std::string& channelLabel,
                       QObject* parent)
    : QObject(parent),
      gate_(gate),
      model_(model),
      pause_(timers.make()),
      channelLabel_(channelLabel) {
    pause_->onTimeout = [this] {
        // The step is moved out before it runs because it may call pauseThen() itself; clearing
        // afterPause_ afterwards would lose the new step.
        auto next = std::move(afterPause_);
        afterPause_ = nullptr;
        if (next) next();
    };
}

void RadioSetup::line(const std::string& command, LineDone done) {
    const unsigned generation = generation_;
    gate_.bracketExchange(command, ReplyEnd::Line,
                          [this, generation, done = std::move(done)](const ExchangeResult& r) {
                              if (generation != generation_) return;  // cancelled
                              if (r.kind == ExchangeResult::Kind::PortFault) {
                                  // The bracket is given back before the model hears of the fault,
                                  // so its observers find the line released and busy() false.
                                  end();
                                  model_.applyPoll(PollResult::Fault(r.text));
                                  return;
                              }
                              if (r.kind == ExchangeResult::Kind::WriteFailed) {
                                  end();
                                  model_.applyPoll(PollResult::WriteFailed());
                                  return;
                              }
                              std::string text;
                              const bool ok = LineOf(r, text);
                              done(ok, text);
                          });
}

// There is room for one pending step; a second call before the timeout replaces the first.
void RadioSetup::pauseThen(std::function<void()> next) {
    afterPause_ = std::move(next);
    pause_->start(kRadioPauseMs);
}

void RadioSetup::openBracket(LineDone done) {
    const unsigned generation = generation_;
    gate_.reserve([this, generation, done = std::move(done)] {
        // A grant that arrives after cancel() must still be returned, or the line would stay
        // reserved with nobody using it.
        if (generation != generation_) return gate_.release();  // cancelled meanwhile
        // Set before HCATON goes out, because a failure in line() calls end(), which releases just
        // what holding_ marks as ours.
        holding_ = true;
        line("HCATON", done);
    });
}

void RadioSetup::end() {
    // Whatever came of it, the line is free again for the work that waits.
    if (holding_) {
        // Cleared before release(), so that work started from there cannot lead to a second
        // release.
        holding_ = false;
        gate_.release();
    }
    busy_ = false;
    Q_EMIT finished();
}

void RadioSetup::fail() {
    // The module may be left in command mode: nothing on screen may look
    // live until a later bracket closes cleanly.
    model_.clearReadings();
    model_.setLinkState(LinkState::Error);
    Q_EMIT bracketFailed();
    end();
}

void RadioSetup::closeBracket() {
    line("HCATOFF", [this](bool ok, const std::string&) {
        if (!ok) return fail();
        // A clean close lifts the error that an earlier failed bracket left; other link states
        // stay as they are.
        if (model_.linkState() == LinkState::Error) model_.setLinkState(LinkState::Connected);
        // A serving copy does not poll for itself. The first poll joins the
        // state queries that waited for the bracket.
        if (!model_.serverMode()) model_.resumePolling();
        end();
    });
}

void RadioSetup::afterOpen(bool hc12) {
    channelLabel_ = "C000";
    if (!hc12) return;
    busy_ = true;
    pauseThen([this] {
        openBracket([this](bool ok, const std::string&) {
            // Polling has not been stopped yet at this point, so a missing acknowledgement needs
            // no repair.
            if (!ok) return end();  // channel not read; polling runs
            model_.stopPolling();
            pauseThen([this] {
                line("AT+RC\r\n", [this](bool ok, const std::string& answer) {
                    if (!ok) return fail();
                    // An answer without a number leaves the label at "C000", but the bracket is
                    // still closed.
                    if (const auto channel = ParseChannelAnswer(answer.c_str())) {
                        channelLabel_ = ChannelName(*channel);
                        Q_EMIT channelRead(*channel);
                    }
                    closeBracket();
                });
            });
        });
    });
}

void RadioSetup::setChannel(const std::string& channelName) {
    busy_ = true;
    openBracket([this, channelName](bool ok, const std::string&) {
        if (!ok) return end();  // nothing changes
        model_.stopPolling();
        pauseThen([this, channelName] {
            // For C005 the module receives "AT+C005" and a line end.
            line("AT+" + channelName + "\r\n",
                 [this, channelName](bool ok, const std::string& answer) {
                     if (!ok) return fail();
                     // Only a module that says "OK" has taken the channel.
                     if (answer.rfind("OK", 0) == 0) {
                         channelLabel_ = channelName;
                         Q_EMIT channelTaken(channelName);
                     }
                     closeBracket();
                 });
        });
    });
}

// Neither releases the line nor emits finished(). Raising generation_ disarms outstanding
// callbacks, and stopping the timer covers a sequence that is between two commands.
void RadioSetup::cancel() {
    ++generation_;
    pause_->stop();
    afterPause_ = nullptr;
    busy_ = false;
    holding_ = false;  // the gate drops its reservation when the port closes
}

}  // namespace station
