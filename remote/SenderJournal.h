// Journal lines about what senders asked for and did not get (a command
// refused, dropped, a relay kept off the line), kept from flooding the
// journal: the first from a sender is written at once; its repeats within
// the minute that follows are counted and go into one later line. Only so
// many senders are followed at once; the rest share one count. A command
// quoted in a line is cut at 80 bytes with "…".
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "Clock.h"
#include "Timers.h"

namespace remote {

// Longest command quoted whole in a journal line, in bytes.
inline constexpr std::size_t kQuotedCommandBytes = 80;
// A sender's repeats are summed over this time.
inline constexpr std::chrono::milliseconds kRepeatWindow{60'000};
// Senders followed at once; more share one line.
inline constexpr std::size_t kFollowedSenders = 64;

// The command for a journal line: at most kQuotedCommandBytes bytes (never
// half a UTF-8 character) and "…" when cut; control bytes become blanks.
std::string QuoteCommand(std::string_view command);

class SenderJournal {
  public:
    using Log = std::function<void(const std::string& line)>;

    // `log` writes a line (the program's journal by default).
    explicit SenderJournal(Timers& timers, MonotonicClock now = SteadyNow, Log log = {});
    ~SenderJournal();
    SenderJournal(const SenderJournal&) = delete;
    SenderJournal& operator=(const SenderJournal&) = delete;

    // One event: `what` is the line's head ("command dropped, too many
    // waiting"), `from` the sender's full JID, `command` what it sent
    // after "at+".
    void report(const std::string& what, const std::string& from, std::string_view command);

    // What the quoted command is written after: "at+" by default; the
    // alarms' answers, which are no "at+" commands, quote them bare.
    void setCommandPrefix(std::string prefix) { prefix_ = std::move(prefix); }

    // Writes what is still counted (the program ends, the session closed).
    void flush();

  private:
    struct Window {
        std::chrono::milliseconds until{};
        std::size_t repeats = 0;
    };
    using Key = std::pair<std::string, std::string>;  // what, from

    void sweep(bool all);
    void arm();
    void write(const std::string& line) const;

    std::unique_ptr<OneShotTimer> timer_;
    MonotonicClock now_;
    Log log_;
    std::string prefix_ = "at+";
    std::map<Key, Window> windows_;
    // Repeats of senders beyond kFollowedSenders, by `what`.
    std::map<std::string, Window> others_;
};

}  // namespace remote
