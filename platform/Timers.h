// Timer seam. Timers runs one-off tasks once, later, from the event loop;
// OneShotTimer is one timer that a link starts, stops and pushes out over
// and over. The program uses QtTimers, whose restartable timers each keep
// one QTimer for their whole life; tests use FakeTimers and move time by
// hand.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTimer;
class OneShotTimer;

class Timers {
  public:
    using Id = std::uint64_t;  // never 0, so 0 can stand for "no timer"

    virtual ~Timers() = default;
    // Runs task once, msecs from now. A task may start or cancel timers.
    virtual Id Start(int msecs, std::function<void()> task) = 0;
    // A timer that has fired or was cancelled already is ignored.
    virtual void Cancel(Id id) = 0;
    // The time these timers count in, in nanoseconds from any fixed point.
    virtual std::int64_t NowNs() const;

    // A restartable single-shot timer on this source. The default one runs
    // on Start and Cancel.
    virtual std::unique_ptr<OneShotTimer> make();
};

// One timer that can be started again and stopped, for a link that waits on
// the same thing over and over (a first byte, a quiet gap, a pause).
class OneShotTimer {
  public:
    explicit OneShotTimer(Timers& timers) : timers_(timers) {}
    virtual ~OneShotTimer() = default;
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // (Re)starts the timer; `onTimeout` runs once, `ms` from now, on the
    // event loop.
    void start(int ms);
    // The same for a deadline that moves on often (a quiet gap re-armed by
    // every byte): when the timer already runs to an earlier time it is
    // left running, and on going off it waits out the rest.
    void extend(int ms);
    void stop();
    bool isActive() const { return armed_; }

    std::function<void()> onTimeout;

  protected:
    // The underlying timer: goes off once, `ms` from now, and then calls
    // fired(); disarm() stops it. Neither runs `onTimeout` itself.
    virtual void arm(int ms) = 0;
    virtual void disarm() = 0;
    void fired();

    Timers& timers_;

  private:
    void armFor(std::int64_t ns);

    bool armed_ = false;
    std::int64_t firesAtNs_ = 0;  // when the underlying timer goes off
    std::int64_t dueNs_ = 0;      // when onTimeout is due
};

// Single-shot QTimers: restartable timers own one each; one-off tasks take
// a QTimer from a pool, which keeps it for the next task.
class QtTimers : public Timers {
  public:
    QtTimers();
    ~QtTimers() override;
    QtTimers(const QtTimers&) = delete;
    QtTimers& operator=(const QtTimers&) = delete;

    Id Start(int msecs, std::function<void()> task) override;
    void Cancel(Id id) override;
    std::unique_ptr<OneShotTimer> make() override;

  private:
    struct Slot;
    void Fire(std::size_t slot);

    Id next_ = 1;
    std::vector<std::unique_ptr<Slot>> slots_;
};
