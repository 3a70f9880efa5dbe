// What the watcher knows of the serving copy it watches: when it was last
// heard (a valid state answer), whether its presence says it is gone, and
// whether it has been quiet long enough to count as lost. No timers and no
// session here: the owner feeds it moments and acts on the changes.
#pragma once

#include <chrono>
#include <cstdint>

namespace watcher {

// A point in time on both clocks: the steady one for durations, the wall
// one for the time a message names.
struct Moment {
    std::chrono::milliseconds steady{0};
    std::int64_t wallSeconds = 0;
};

class QuietStation {
  public:
    enum class Change { None, Lost, Back };

    explicit QuietStation(std::chrono::milliseconds lostAfter) : lostAfter_(lostAfter) {}

    // The watch (re)starts, signed in: a station not lost counts its quiet
    // from here, as nothing could be heard before.
    void start(Moment now);
    // A valid state answer came: Back when it had been lost.
    Change answered(Moment now);
    // Its presence: "unavailable" stops the asking until it is available
    // again (a message to a copy that is gone would only be stored for it).
    void presence(bool available);
    // Lost once it has been quiet for lostAfter (said once per loss).
    Change check(Moment now);

    bool lost() const { return lost_; }
    bool shouldAsk() const { return available_; }
    // The wall-clock time of the last answer (or of the start before any).
    std::int64_t quietSinceWall() const { return since_.wallSeconds; }
    // How long until check() would say Lost; zero when it is due or lost.
    std::chrono::milliseconds untilLost(Moment now) const;

  private:
    std::chrono::milliseconds lostAfter_;
    Moment since_;
    bool lost_ = false;
    bool available_ = true;
};

}  // namespace watcher
