// Single-shot timer seam: a task runs once, later, from the event loop. The
// program uses QtTimers; tests use FakeTimers and move time by hand.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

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

    // A restartable single-shot timer on this source.
    std::unique_ptr<OneShotTimer> make();
};

// One timer that can be started again and stopped, for a link that waits on
// the same thing over and over (a first byte, a quiet gap, a pause).
class OneShotTimer {
  public:
    explicit OneShotTimer(Timers& timers) : timers_(timers) {}
    ~OneShotTimer() { stop(); }
    OneShotTimer(const OneShotTimer&) = delete;
    OneShotTimer& operator=(const OneShotTimer&) = delete;

    // (Re)starts the timer; `onTimeout` runs once, `ms` from now, on the
    // event loop.
    void start(int ms);
    void stop();
    bool isActive() const { return id_ != 0; }

    std::function<void()> onTimeout;

  private:
    Timers& timers_;
    Timers::Id id_ = 0;
};

// One single-shot QTimer per task, owned here; cancelled with the object.
class QtTimers : public Timers {
  public:
    QtTimers();
    ~QtTimers() override;
    QtTimers(const QtTimers&) = delete;
    QtTimers& operator=(const QtTimers&) = delete;

    Id Start(int msecs, std::function<void()> task) override;
    void Cancel(Id id) override;

  private:
    void Fire(Id id);

    Id next_ = 1;
    std::map<Id, std::unique_ptr<QTimer>> timers_;
    std::map<Id, std::function<void()>> tasks_;
};
