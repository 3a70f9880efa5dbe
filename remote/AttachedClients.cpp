/*
 * A map of last-heard times and a single one-shot timer decide who is attached. Served commands
 * add or refresh entries, while sign-off, silence and session end all remove them through leave(),
 * so each departure is journalled and announced the same way.
 */
#include "AttachedClients.h"

#include <algorithm>

#include "Journal.h"

namespace remote {

AttachedClients::AttachedClients(Timers& timers, MonotonicClock now)
    : timer_(timers.make()), now_(std::move(now)) {
    timer_->onTimeout = [this] { sweep(); };
}

AttachedClients::~AttachedClients() = default;

bool AttachedClients::command(const std::string& fullJid) {
    if (fullJid.empty()) return false;
    const auto now = now_();
    if (const auto it = lastSeen_.find(fullJid); it != lastSeen_.end()) {
        it->second = now;
        return false;
    }
    // A newcomer beyond the limit gets false too, with no entry, journal line or onJoin call.
    if (lastSeen_.size() >= kMaxAttached) return false;
    lastSeen_.emplace(fullJid, now);
    journal::log("client attached: " + fullJid);
    if (onJoin) onJoin(fullJid);
    if (!timer_->isActive()) arm();
    return true;
}

bool AttachedClients::unavailable(const std::string& fullJid) {
    const auto it = lastSeen_.find(fullJid);
    if (it == lastSeen_.end()) return false;
    leave(it);
    if (lastSeen_.empty()) timer_->stop();
    return true;
}

void AttachedClients::clear() {
    timer_->stop();
    while (!lastSeen_.empty()) leave(lastSeen_.begin());
}

void AttachedClients::leave(std::map<std::string, std::chrono::milliseconds>::iterator it) {
    // Copied because erasing destroys the key; the entry goes first so that onLeave sees the set
    // without it.
    const std::string jid = it->first;
    lastSeen_.erase(it);
    journal::log("client detached: " + jid);
    if (onLeave) onLeave(jid);
}

// The timer falls due when the client heard from longest ago would have
// been silent for kClientIdle; those that spoke since only move it on.
void AttachedClients::sweep() {
    const auto now = now_();
    for (auto it = lastSeen_.begin(); it != lastSeen_.end();) {
        const auto next = std::next(it);
        if (now - it->second >= kClientIdle) leave(it);
        it = next;
    }
    arm();
}

void AttachedClients::arm() {
    if (lastSeen_.empty()) return timer_->stop();
    auto oldest = lastSeen_.begin()->second;
    for (const auto& [jid, seen] : lastSeen_) oldest = std::min(oldest, seen);
    // Heard at 3,000 ms and now 9,000 gives a wait of 4,000; an overdue entry gives 0, not a
    // negative wait.
    const auto wait =
        std::max<std::chrono::milliseconds::rep>(0, (oldest + kClientIdle - now_()).count());
    timer_->start(static_cast<int>(wait));
}

}  // namespace remote
