// Clock double: time stands still until a test moves it.
#pragma once

#include "Clock.h"

class FakeClock : public Clock {
  public:
    explicit FakeClock(std::int64_t start = 1'000'000) : now_(start) {}
    std::int64_t now() const override { return now_; }
    void set(std::int64_t t) { now_ = t; }
    void advance(std::int64_t seconds) { now_ += seconds; }

  private:
    std::int64_t now_;
};
