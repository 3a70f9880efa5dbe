// Wall-clock seam, so time-outs and "seconds since start" can be tested
// without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

class Clock {
  public:
    virtual ~Clock() = default;
    // Seconds since the epoch.
    virtual std::int64_t now() const = 0;
};

class SystemClock : public Clock {
  public:
    std::int64_t now() const override;
};

// Milliseconds on a steady clock, for ages and deadlines shorter than a
// second (a reading's freshness, a client's silence). Tests hand in their
// own, usually FakeTimers' time.
using MonotonicClock = std::function<std::chrono::milliseconds()>;
std::chrono::milliseconds SteadyNow();
