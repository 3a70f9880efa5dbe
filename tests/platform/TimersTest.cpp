// The single-shot timers over Qt's event loop: each task runs once, a
// cancelled one never, and tasks may start or cancel timers themselves.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <string>
#include <vector>

#include "Timers.h"

namespace {

// Runs the event loop until the condition holds or ms pass.
template <typename Done>
bool RunUntil(Done done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

TEST(QtTimers, TasksRunOnceInOrderOfTheirTime) {
    QtTimers timers;
    std::vector<std::string> ran;
    const Timers::Id late = timers.Start(60, [&] { ran.push_back("late"); });
    EXPECT_NE(late, 0u);
    timers.Start(0, [&] { ran.push_back("early"); });
    const Timers::Id cancelled = timers.Start(20, [&] { ran.push_back("cancelled"); });
    EXPECT_TRUE(ran.empty()) << "nothing runs before the event loop does";
    timers.Cancel(cancelled);
    timers.Cancel(cancelled);  // twice is harmless
    ASSERT_TRUE(RunUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "late"}));
    timers.Cancel(late);  // already fired: ignored
    // Nothing more comes.
    bool marker = false;
    timers.Start(100, [&] { marker = true; });
    ASSERT_TRUE(RunUntil([&] { return marker; }));
    EXPECT_EQ(ran.size(), 2u);
}

TEST(QtTimers, TasksStartAndCancelTimers) {
    QtTimers timers;
    int chain = 0;
    bool other = false;
    Timers::Id otherId = timers.Start(50, [&] { other = true; });
    std::function<void()> step = [&] {
        ++chain;
        timers.Cancel(otherId);
        if (chain < 3) timers.Start(1, step);
    };
    timers.Start(1, step);
    ASSERT_TRUE(RunUntil([&] { return chain == 3; }));
    bool done = false;
    timers.Start(100, [&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_FALSE(other);
}

TEST(QtTimers, DestroyedTimersRunNothing) {
    bool ran = false;
    {
        QtTimers timers;
        timers.Start(0, [&] { ran = true; });
    }
    QtTimers probe;
    bool done = false;
    probe.Start(30, [&] { done = true; });
    ASSERT_TRUE(RunUntil([&] { return done; }));
    EXPECT_FALSE(ran);
}

}  // namespace
