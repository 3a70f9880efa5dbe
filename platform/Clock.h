// Wall-clock seam, so time-outs and "seconds since start" can be tested
// without waiting.
#pragma once

#include <cstdint>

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
