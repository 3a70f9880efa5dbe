// Small pieces the benchmarks share: waiting on the event loop for a
// condition or a time, and the median and 99th percentile of a set of timings.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

using SteadyClock = std::chrono::steady_clock;

inline double MsSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// Runs the event loop until `done` holds; false when `ms` passed first. It
// sleeps while nothing happens (a tick wakes it to look at the clock), so
// that it takes no CPU from what a benchmark measures.
inline bool Spin(const std::function<bool()>& done, int ms = 30000) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
    QTimer tick;
    tick.start(20);
    while (!done()) {
        if (SteadyClock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Runs the event loop for `ms`.
inline void RunFor(int ms) {
    const auto t0 = SteadyClock::now();
    Spin([&] { return MsSince(t0) >= ms; }, ms + 1000);
}

struct Figures {
    double median = 0;
    double p99 = 0;
};

inline Figures Summary(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, ms.size() * 99 / 100)]};
}

}  // namespace bench
