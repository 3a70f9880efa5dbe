// The program's stop on a signal (SIGTERM, SIGINT, SIGHUP): its steps run
// on the event loop, each failure one journal line, and the event loop is
// left. A stop that has not ended kDeadlineMs after the signal, or a second
// signal while it runs, ends the process at once with status 1, so a
// service manager never waits for its own time-out.
#pragma once

#include <functional>

class QTimer;

class ProgramStop {
  public:
    static constexpr int kDeadlineMs = 2000;
    static constexpr int kForcedExitStatus = 1;
    // The event loop's timer ends the stop this much before the deadline,
    // so its journal line comes before the deadline alarm's forced end.
    static constexpr int kTimerLeadMs = 250;

    // `steps` does the stop's work; it should not throw, but what escapes
    // it is caught.
    explicit ProgramStop(std::function<void()> steps);
    ~ProgramStop();
    ProgramStop(const ProgramStop&) = delete;
    ProgramStop& operator=(const ProgramStop&) = delete;

    // A signal arrived (on the event loop).
    void requested();

  private:
    std::function<void()> steps_;
    QTimer* deadline_ = nullptr;
    bool stopping_ = false;
};
