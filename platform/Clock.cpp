/*
 * Reads wall time, which can jump when the clock is set, and steady time, meaningful only as
 * differences.
 */
#include "Clock.h"

#include <ctime>

std::int64_t SystemClock::now() const {
    return static_cast<std::int64_t>(std::time(nullptr));
}

std::chrono::milliseconds SteadyNow() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}
