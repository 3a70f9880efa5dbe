// The clients a serving copy serves: a set keyed by full JID. A client
// joins with its first command and leaves with its presence "unavailable",
// or after kClientIdle without a command (a client that stopped polling
// without signing off). The journal says `client attached: <full JID>` and
// `client detached: <full JID>` once per join and leave, however many
// clients alternate. The owner hears of both (the remote model keeps the
// set the window and the presence light follow).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "Clock.h"
#include "Timers.h"

namespace remote {

inline constexpr std::chrono::milliseconds kClientIdle{10'000};
// Clients followed at once; a command from one more is served, unfollowed.
inline constexpr std::size_t kMaxAttached = 4096;

class AttachedClients {
  public:
    using Notice = std::function<void(const std::string& fullJid)>;

    explicit AttachedClients(Timers& timers, MonotonicClock now = SteadyNow);
    ~AttachedClients();
    AttachedClients(const AttachedClients&) = delete;
    AttachedClients& operator=(const AttachedClients&) = delete;

    // A command from `fullJid` was served: it joins when new, and its
    // silence counts afresh. True when it joined.
    bool command(const std::string& fullJid);
    // Its presence said "unavailable". True when it was attached.
    bool unavailable(const std::string& fullJid);
    // The session closed: everyone leaves.
    void clear();

    bool empty() const { return lastSeen_.empty(); }
    std::size_t size() const { return lastSeen_.size(); }
    bool contains(const std::string& fullJid) const { return lastSeen_.count(fullJid) != 0; }

    Notice onJoin;
    Notice onLeave;

  private:
    void leave(std::map<std::string, std::chrono::milliseconds>::iterator it);
    void sweep();
    void arm();

    std::unique_ptr<OneShotTimer> timer_;
    MonotonicClock now_;
    std::map<std::string, std::chrono::milliseconds> lastSeen_;
};

}  // namespace remote
