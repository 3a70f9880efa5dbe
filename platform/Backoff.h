// The wait before the next try of a link that went away, shared by the
// links that reconnect by themselves (XMPP, MQTT): 5 s at first, twice the
// last wait after each failed try, at most 5 minutes; a link that is up
// again starts its next loss at 5 s.
#pragma once

#include <algorithm>

class Backoff {
  public:
    static constexpr int kFirstDelayMs = 5000;
    static constexpr int kMaxDelayMs = 300000;

    // The wait before this try; the next one waits twice as long.
    int next() {
        const int delay = delayMs_;
        delayMs_ = std::min(delayMs_ * 2, kMaxDelayMs);
        return delay;
    }
    // The wait next() gives next.
    int peek() const { return delayMs_; }
    void reset() { delayMs_ = kFirstDelayMs; }

  private:
    int delayMs_ = kFirstDelayMs;
};
