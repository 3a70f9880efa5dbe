/*
 * Provides restartable one-shot timers and the Qt-based task timers beneath them. OneShotTimer
 * keeps the deadline in steady-clock nanoseconds and leaves the actual waiting to arm and disarm,
 * which either run a task of Timers::Start or drive a QTimer of their own. When the wait ends,
 * fired decides whether the deadline has really come or the rest must still be waited out.
 */
#include "Timers.h"

#include <QTimer>
#include <chrono>

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

// The default restartable timer: one task of Start at a time.
class TaskTimer final : public OneShotTimer {
  public:
    using OneShotTimer::OneShotTimer;
    // The pending task captures `this`, so it must be cancelled before the object goes.
    ~TaskTimer() override { disarm(); }

  protected:
    void arm(int ms) override {
        disarm();
        id_ = timers_.Start(ms, [this] {
            // Cleared before fired(), which may arm the timer again and store a new id; clearing
            // it afterwards would lose that id and leave the new task impossible to cancel.
            id_ = 0;
            fired();
        });
    }
    void disarm() override {
        if (id_ == 0) return;
        timers_.Cancel(id_);
        id_ = 0;
    }

  private:
    Timers::Id id_ = 0;
};

// A restartable timer over its own QTimer, made and connected once.
class QtOneShotTimer final : public OneShotTimer {
  public:
    explicit QtOneShotTimer(Timers& timers) : OneShotTimer(timers) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { fired(); });
    }

  protected:
    void arm(int ms) override { timer_.start(ms); }
    void disarm() override { timer_.stop(); }

  private:
    QTimer timer_;
};

}  // namespace

std::int64_t Timers::NowNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<OneShotTimer> Timers::make() {
    return std::make_unique<TaskTimer>(*this);
}

void OneShotTimer::start(int ms) {
    armFor(std::int64_t{ms < 0 ? 0 : ms} * kNsPerMs);
}

void OneShotTimer::extend(int ms) {
    const std::int64_t now = timers_.NowNs();
    const std::int64_t due = now + std::int64_t{ms < 0 ? 0 : ms} * kNsPerMs;
    // The running timer is left alone when it goes off no later than the new deadline, which makes
    // frequent extending cheap. After start(100), extend(100) at 40 ms moves the deadline to 140;
    // the timer still goes off at 100, and fired then arms it for the remaining 40.
    if (armed_ && firesAtNs_ <= due) {
        dueNs_ = due;
        return;
    }
    armFor(due - now);
}

void OneShotTimer::stop() {
    if (!armed_) return;
    armed_ = false;
    disarm();
}

void OneShotTimer::armFor(std::int64_t ns) {
    const std::int64_t now = timers_.NowNs();
    // Whole milliseconds, rounded up: the timer never goes off early.
    const int ms = static_cast<int>((ns + kNsPerMs - 1) / kNsPerMs);
    armed_ = true;
    dueNs_ = now + ns;
    // Can lie after dueNs_ because of the rounding: 1.2 ms left arms 2 ms. extend compares against
    // this moment, not against the deadline.
    firesAtNs_ = now + std::int64_t{ms} * kNsPerMs;
    arm(ms);
}

void OneShotTimer::fired() {
    if (!armed_) return;
    const std::int64_t rest = dueNs_ - timers_.NowNs();
    if (rest > 0) return armFor(rest);  // pushed out while it ran
    // Cleared before the callback, so that a start() made inside it stays in force.
    armed_ = false;
    if (onTimeout) onTimeout();
}

struct QtTimers::Slot {
    QTimer timer;
    Id id = 0;  // the task it runs; 0 when free
    std::function<void()> task;
};

QtTimers::QtTimers() = default;

// Defined here, where Slot is complete, because destroying the owned slots needs the full type.
QtTimers::~QtTimers() = default;

Timers::Id QtTimers::Start(int msecs, std::function<void()> task) {
    std::size_t free = 0;
    while (free < slots_.size() && slots_[free]->id != 0) ++free;
    if (free == slots_.size()) {
        auto slot = std::make_unique<Slot>();
        slot->timer.setSingleShot(true);
        slot->timer.setTimerType(Qt::PreciseTimer);
        // Captures the index, which stays right because slots are reused and not removed; Fire
        // looks the slot up again.
        QObject::connect(&slot->timer, &QTimer::timeout, [this, free] { Fire(free); });
        slots_.push_back(std::move(slot));
    }
    Slot& slot = *slots_[free];
    slot.id = next_++;
    slot.task = std::move(task);
    slot.timer.start(msecs < 0 ? 0 : msecs);
    return slot.id;
}

// An id whose task has already run matches no slot, so cancelling it late does nothing.
void QtTimers::Cancel(Id id) {
    if (id == 0) return;
    for (auto& slot : slots_) {
        if (slot->id != id) continue;
        slot->timer.stop();
        slot->id = 0;
        slot->task = nullptr;
        return;
    }
}

void QtTimers::Fire(std::size_t index) {
    Slot& slot = *slots_[index];
    if (slot.id == 0) return;
    // Moved to a local first: the task may call Start, which can take this very slot and overwrite
    // its function while it is still running.
    std::function<void()> run = std::move(slot.task);
    slot.task = nullptr;
    slot.id = 0;  // free again: the task may start the next one here
    run();
}

std::unique_ptr<OneShotTimer> QtTimers::make() {
    return std::make_unique<QtOneShotTimer>(*this);
}
