// Timer double: nothing fires until a test moves time with Advance. Due tasks
// run in order of their time, then of their start; restartable timers run on
// them too, in the double's time. When given a FakeClock it
// moves that clock along, in whole seconds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "FakeClock.h"
#include "Timers.h"

class FakeTimers : public Timers {
  public:
    explicit FakeTimers(FakeClock* clock = nullptr)
        : clock_(clock), clockStart_(clock ? clock->now() : 0) {}

    Id Start(int msecs, std::function<void()> task) override {
        const Id id = next_++;
        tasks_.emplace(std::make_pair(nowMs_ + std::max(msecs, 0), id), std::move(task));
        return id;
    }
    void Cancel(Id id) override {
        for (auto it = tasks_.begin(); it != tasks_.end(); ++it) {
            if (it->first.second == id) {
                tasks_.erase(it);
                return;
            }
        }
    }

    // Moves time on by msecs, running every task that falls due on the way,
    // also those that due tasks start.
    void Advance(std::int64_t msecs) {
        const std::int64_t target = nowMs_ + msecs;
        while (!tasks_.empty() && tasks_.begin()->first.first <= target) {
            auto first = tasks_.begin();
            SetNow(first->first.first);
            std::function<void()> task = std::move(first->second);
            tasks_.erase(first);
            task();
        }
        SetNow(target);
    }

    // Runs the next pending task whatever its time; false when none waits.
    bool FireNext() {
        if (tasks_.empty()) return false;
        Advance(std::max<std::int64_t>(tasks_.begin()->first.first - nowMs_, 0));
        return true;
    }

    std::int64_t NowNs() const override { return nowMs_ * 1'000'000; }
    std::int64_t NowMs() const { return nowMs_; }
    std::size_t Pending() const { return tasks_.size(); }

  private:
    void SetNow(std::int64_t ms) {
        nowMs_ = ms;
        if (clock_) clock_->set(clockStart_ + nowMs_ / 1000);
    }

    FakeClock* clock_;
    std::int64_t clockStart_;
    std::int64_t nowMs_ = 0;
    Id next_ = 1;
    std::map<std::pair<std::int64_t, Id>, std::function<void()>> tasks_;
};
