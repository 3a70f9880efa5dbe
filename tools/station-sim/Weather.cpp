// The weather model: each value follows a mean-reverting random walk
// around a slowly swinging mean; the trend compares it with its own
// minute-long running mean.
#include "Weather.h"

#include <algorithm>
#include <cmath>

namespace {

struct Channel {
    double mean;    // centre of the swing
    double swing;   // amplitude of the slow swing
    double period;  // seconds of one swing
    double wander;  // random walk strength per sqrt(second)
    double pull;    // reversion rate towards the swinging mean, 1/s
    double lo, hi;  // physical limits
    double scale;   // raw = value * scale + offset
    double offset;
    double steadyBand;  // |value - running mean| under this is steady
};

// temp °C, humidity %, pressure hPa, indoor temp °C, indoor humidity %.
constexpr Channel kChannels[Weather::kValues] = {
    {8.0, 4.0, 1800, 0.05, 0.01, -40, 60, 10, 400, 0.05},
    {70.0, 12.0, 1800, 0.15, 0.01, 5, 100, 10, 0, 0.2},
    {1013.0, 6.0, 7200, 0.05, 0.002, 950, 1060, 1, 0, 0.3},
    {21.5, 0.8, 3600, 0.01, 0.01, 10, 35, 10, 400, 0.03},
    {45.0, 3.0, 3600, 0.05, 0.01, 15, 90, 10, 0, 0.1},
};

constexpr double kTwoPi = 6.283185307179586;

}  // namespace

Weather::Weather(std::uint64_t seed) : rng_(seed) {
    phase_ = std::uniform_real_distribution<double>(0, kTwoPi)(rng_);
    for (int i = 0; i < kValues; ++i) {
        const Channel& c = kChannels[i];
        value_[i] = c.mean + c.swing * std::sin(phase_) + c.swing * 0.2 * noise_(rng_);
        slow_[i] = value_[i];
    }
}

void Weather::advanceTo(double seconds) {
    // Whole steps of a second keep the walk the same whatever the polling rate.
    while (time_ + 1.0 <= seconds) step(1.0);
}

void Weather::step(double dt) {
    time_ += dt;
    for (int i = 0; i < kValues; ++i) {
        const Channel& c = kChannels[i];
        // The outdoor and indoor swings lag one another a little.
        const double target =
            c.mean + c.swing * std::sin(kTwoPi * time_ / c.period + phase_ + 0.3 * i);
        double v = value_[i];
        v += c.pull * (target - v) * dt + c.wander * std::sqrt(dt) * noise_(rng_);
        value_[i] = std::clamp(v, c.lo, c.hi);
        slow_[i] += (value_[i] - slow_[i]) * std::min(1.0, dt / 60.0);
    }
}

std::array<std::uint8_t, Weather::kPayloadSize> Weather::payload() const {
    std::array<std::uint8_t, kPayloadSize> out{};
    for (int i = 0; i < kValues; ++i) {
        const Channel& c = kChannels[i];
        const double v = i == 0 && pinnedTemp_ ? *pinnedTemp_ : value_[i];
        const long raw = std::clamp(std::lround(v * c.scale + c.offset), 0L, 0x3FFEL);
        const double d = value_[i] - slow_[i];
        const unsigned trend = d > c.steadyBand ? 3 : d < -c.steadyBand ? 1 : 2;
        const unsigned word = (trend << 14) | static_cast<unsigned>(raw);
        out[2 * i] = static_cast<std::uint8_t>(word & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    return out;
}
