// A small weather model for the simulated station: outdoor temperature,
// humidity and pressure that drift slowly around a daily-like swing, and a
// steadier indoor climate. Seeded, so a run can be repeated.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>

class Weather {
  public:
    static constexpr int kValues = 5;  // temp, humi, press, tin, hin
    static constexpr int kPayloadSize = 2 * kValues;

    explicit Weather(std::uint64_t seed);

    // Moves the model on to `seconds` since its start (never backwards).
    void advanceTo(double seconds);
    // The state payload: little-endian words, low 14 bits the raw value,
    // top two bits the trend (1 falling, 2 steady, 3 rising).
    std::array<std::uint8_t, kPayloadSize> payload() const;
    // The outdoor temperature the packets carry from now on, in °C,
    // whatever the model does; nothing gives the model's again.
    void pinTemperature(std::optional<double> celsius) { pinnedTemp_ = celsius; }

  private:
    void step(double dt);

    std::mt19937_64 rng_;
    std::normal_distribution<double> noise_{0.0, 1.0};
    double time_ = 0;
    double phase_ = 0;                     // of the slow swing, per seed
    std::array<double, kValues> value_{};  // physical units
    std::array<double, kValues> slow_{};   // running mean, for the trend
    std::optional<double> pinnedTemp_;
};
