// Single-shot timer seam: the station link's first-byte wait, quiet gap
// and radio pauses run on these, so tests drive them with FakeTimers and
// never wait for real time.
#pragma once

#include <functional>
#include <memory>

class OneShotTimer {
  public:
    virtual ~OneShotTimer() = default;
    // (Re)starts the timer; `onTimeout` runs once, `ms` from now, on the
    // event loop.
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;

    std::function<void()> onTimeout;
};

class Timers {
  public:
    virtual ~Timers() = default;
    virtual std::unique_ptr<OneShotTimer> make() = 0;
};

// Timers of Qt's event loop.
class QtTimers : public Timers {
  public:
    std::unique_ptr<OneShotTimer> make() override;
};
