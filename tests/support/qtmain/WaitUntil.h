// Runs the event loop until a condition holds or a generous bound passes;
// returns the condition. For tests that wait for an event, never a sleep.
// RunEventsFor lets the event loop run idle for a while (to see that
// nothing happens, or how much CPU it takes).
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

template <typename Pred>
bool WaitUntil(Pred pred, int timeoutMs = 10000) {
    if (pred()) return true;
    QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (pred() || deadline.hasExpired()) loop.quit();
    });
    check.start(5);
    loop.exec();
    return pred();
}

inline void RunEventsFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
