/*
 * Writes an event at once when its head and sender have no open window, and otherwise only counts
 * it. report opens the windows and counts into them, sweep closes those that have ended and writes
 * their sums, and arm sets the one timer to the earliest end in either map. The timer runs sweep,
 * which arms it again, so this goes on until both maps are empty.
 */
#include "SenderJournal.h"

#include <algorithm>

#include "Journal.h"

namespace remote {

std::string QuoteCommand(std::string_view command) {
    std::string out;
    bool cut = false;
    if (command.size() > kQuotedCommandBytes) {
        // command[end] is the first byte left out; if it continues a character, the cut would
        // split that character. With a three-byte character at bytes 79 to 81, end steps from 80
        // to 79 and the whole character goes.
        std::size_t end = kQuotedCommandBytes;
        // Back to the start of a UTF-8 character.
        while (end > 0 && (static_cast<unsigned char>(command[end]) & 0xC0) == 0x80) --end;
        command = command.substr(0, end);
        cut = true;
    }
    out.reserve(command.size() + 3);
    for (const char c : command) {
        const auto byte = static_cast<unsigned char>(c);
        out.push_back(byte < 0x20 || byte == 0x7F ? ' ' : c);
    }
    if (cut) out += "…";
    return out;
}

SenderJournal::SenderJournal(Timers& timers, MonotonicClock now, Log log)
    : timer_(timers.make()), now_(std::move(now)), log_(std::move(log)) {
    timer_->onTimeout = [this] { sweep(false); };
}

SenderJournal::~SenderJournal() = default;

void SenderJournal::write(const std::string& line) const {
    if (log_)
        log_(line);
    else
        journal::log(line);
}

void SenderJournal::report(const std::string& what, const std::string& from,
                           std::string_view command) {
    const auto now = now_();
    const Key key{what, from};
    if (const auto it = windows_.find(key); it != windows_.end() && now < it->second.until) {
        ++it->second.repeats;
        return;
    }
    // Places are counted by head and sender together, so one sender refused under two heads takes
    // two of them.
    if (windows_.size() >= kFollowedSenders && !windows_.count(key)) {
        Window& other = others_[what];
        // A count of zero means the entry was just created. Later events leave its end alone, so
        // the timer needs arming only for the first.
        if (other.repeats == 0) other.until = now + kRepeatWindow;
        if (++other.repeats == 1) arm();
        return;
    }
    windows_[key] = Window{now + kRepeatWindow, 0};
    write(what + ": " + from + " (" + prefix_ + QuoteCommand(command) + ")");
    arm();
}

void SenderJournal::flush() {
    sweep(true);
}

void SenderJournal::sweep(bool all) {
    const auto now = now_();
    for (auto it = windows_.begin(); it != windows_.end();) {
        if (!all && now < it->second.until) {
            ++it;
            continue;
        }
        // A window without repeats ends silently, since its one event was written when it opened.
        if (it->second.repeats > 0)
            write(it->first.first + ": " + it->first.second + ", " +
                  std::to_string(it->second.repeats) + " more within the minute");
        it = windows_.erase(it);
    }
    for (auto it = others_.begin(); it != others_.end();) {
        if (!all && now < it->second.until) {
            ++it;
            continue;
        }
        write(it->first + ": " + std::to_string(it->second.repeats) +
              " from other senders within the minute");
        it = others_.erase(it);
    }
    arm();
}

void SenderJournal::arm() {
    std::chrono::milliseconds next = std::chrono::milliseconds::max();
    for (const auto& [key, window] : windows_) next = std::min(next, window.until);
    for (const auto& [what, window] : others_) next = std::min(next, window.until);
    if (next == std::chrono::milliseconds::max()) return timer_->stop();
    // An end already past gives a wait of 0 instead of a negative one: end 61000 at time 61005 is
    // -5, raised to 0.
    const auto wait = std::max<std::chrono::milliseconds::rep>(0, (next - now_()).count());
    timer_->start(static_cast<int>(wait));
}

}  // namespace remote
