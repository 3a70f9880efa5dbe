// Small pieces the benchmarks share: waiting on the event loop for a
// condition, and the median and 99th percentile of a set of timings.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace bench {

using SteadyClock = std::chrono::steady_clock;

inline double MsSince(SteadyClock::time_point t0) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// Runs the event loop until `done` holds; false when `ms` passed first.
inline bool Spin(const std::function<bool()>& done, int ms = 30000) {
    const auto deadline = SteadyClock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (SteadyClock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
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
