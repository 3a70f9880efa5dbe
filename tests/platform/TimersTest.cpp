// The single-shot timers over Qt's event loop: each task runs once, a
// cancelled one never, and tasks may start or cancel timers themselves. The
// restartable timers, over Qt and over the double: a restart replaces the
// wait, and a pushed-out deadline fires once, at its last time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FakeTimers.h"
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

TEST(QtTimers, RestartableTimerFiresOnceAtItsLastDeadline) {
    QtTimers timers;
    const std::unique_ptr<OneShotTimer> timer = timers.make();
    int fired = 0;
    QElapsedTimer clock;
    qint64 firedAt = 0;
    timer->onTimeout = [&] {
        ++fired;
        firedAt = clock.elapsed();
    };
    timer->start(5000);
    timer->start(10);  // a restart replaces the long wait
    ASSERT_TRUE(RunUntil([&] { return fired == 1; }));
    // Pushed out every few milliseconds: it goes off 40 ms after the last.
    clock.start();
    qint64 lastPush = 0;
    while (clock.elapsed() < 100) {
        timer->extend(40);
        lastPush = clock.elapsed();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(fired, 1);
    ASSERT_TRUE(RunUntil([&] { return fired == 2; }));
    EXPECT_GE(firedAt, lastPush + 40);
    timer->start(1);
    timer->stop();
    bool marker = false;
    timers.Start(30, [&] { marker = true; });
    ASSERT_TRUE(RunUntil([&] { return marker; }));
    EXPECT_EQ(fired, 2) << "a stopped timer stays quiet";
}

TEST(FakeTimers, ExtendedTimerKeepsOneTaskAndFiresAtTheLastDeadline) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> steps;  // at ms: start (< 0: -ms) or extend (> 0)
        std::int64_t firesAt;
    };
    const Case cases[] = {
        {"extended while it runs", {{0, 20}, {10, 20}, {25, 20}}, 45},
        {"extend after a longer start", {{0, -500}, {5, 20}}, 25},
        {"extend when idle", {{7, 20}}, 27},
        {"start after extends", {{0, 20}, {10, 20}, {12, -5}}, 17},
    };
    for (const Case& c : cases) {
        FakeTimers timers;
        const std::unique_ptr<OneShotTimer> timer = timers.make();
        std::vector<std::int64_t> fired;
        timer->onTimeout = [&] { fired.push_back(timers.NowMs()); };
        for (const auto& [at, ms] : c.steps) {
            timers.Advance(at - timers.NowMs());
            if (ms < 0)
                timer->start(-ms);
            else
                timer->extend(ms);
            EXPECT_EQ(timers.Pending(), 1u) << c.name << ": one task at a time";
        }
        timers.Advance(1000);
        EXPECT_EQ(fired, std::vector<std::int64_t>{c.firesAt}) << c.name;
        EXPECT_FALSE(timer->isActive()) << c.name;
    }
}

}  // namespace
