// Timers double: time stands still until a test moves it with advance(),
// which fires every timer that falls due, in the order of their times.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Timers.h"

class FakeTimers : public Timers {
  public:
    class Timer final : public OneShotTimer {
      public:
        explicit Timer(FakeTimers& owner) : owner_(owner) { owner_.timers_.push_back(this); }
        ~Timer() override { std::erase(owner_.timers_, this); }
        void start(int ms) override {
            active_ = true;
            due_ = owner_.now_ + ms;
            lastMs = ms;
            ++starts;
        }
        void stop() override { active_ = false; }
        bool isActive() const override { return active_; }

        int lastMs = -1;
        int starts = 0;

      private:
        friend class FakeTimers;
        FakeTimers& owner_;
        bool active_ = false;
        std::int64_t due_ = 0;
    };

    std::unique_ptr<OneShotTimer> make() override { return std::make_unique<Timer>(*this); }

    // Moves time on by `ms`, firing the timers due on the way.
    void advance(std::int64_t ms) {
        const std::int64_t end = now_ + ms;
        while (Timer* next = nextDue(end)) {
            now_ = next->due_;
            next->active_ = false;
            if (next->onTimeout) next->onTimeout();
        }
        now_ = end;
    }
    // Fires the next active timer whatever its time; false when none runs.
    bool fireNext() {
        Timer* next = nextDue(INT64_MAX);
        if (!next) return false;
        advance(next->due_ - now_);
        return true;
    }
    int active() const {
        return static_cast<int>(
            std::count_if(timers_.begin(), timers_.end(), [](Timer* t) { return t->active_; }));
    }
    std::int64_t now() const { return now_; }

  private:
    Timer* nextDue(std::int64_t end) const {
        Timer* best = nullptr;
        for (Timer* t : timers_)
            if (t->active_ && t->due_ <= end && (!best || t->due_ < best->due_)) best = t;
        return best;
    }

    std::vector<Timer*> timers_;
    std::int64_t now_ = 0;
};
