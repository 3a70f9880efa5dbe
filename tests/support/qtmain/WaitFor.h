// Runs the event loop until a condition holds or a bound passes, for
// googletest cases (Qt's QTRY_* macros only return quietly there). Use it
// as ASSERT_TRUE(WaitFor([&] { return ...; })).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

inline bool WaitFor(const std::function<bool()>& done, int boundMs = 30000) {
    QDeadlineTimer deadline(boundMs);
    QTimer tick;  // wakes the loop to look at the condition again
    tick.start(10);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
