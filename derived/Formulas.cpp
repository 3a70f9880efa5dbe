/*
 * Stateless weather formulas: the three that calculate a value check their inputs first and return
 * nothing when one is not finite or outside its accepted range.
 */
#include "Formulas.h"

#include <cmath>

namespace derived {

namespace {

bool Within(double value, double low, double high) {
    return std::isfinite(value) && value >= low && value <= high;
}

}  // namespace

std::optional<double> DewPoint(double temperature, double humidity) {
    // Zero humidity passes the range check but has no finite logarithm, hence the extra test. At
    // 20 °C and 50 % gamma is about 0.646 and the result about 9.3 °C.
    if (!Within(temperature, -45, 60) || !Within(humidity, 0, 100) || humidity <= 0)
        return std::nullopt;
    constexpr double a = 17.62, b = 243.12;
    const double gamma = std::log(humidity / 100.0) + a * temperature / (b + temperature);
    return b * gamma / (a - gamma);
}

std::optional<double> ApparentTemperature(double temperature, double humidity, double wind) {
    if (!Within(temperature, -45, 60) || !Within(humidity, 0, 100) || !Within(wind, 0, 75))
        return std::nullopt;
    const double vapour =
        humidity / 100.0 * 6.105 * std::exp(17.27 * temperature / (237.7 + temperature));
    return temperature + 0.33 * vapour - 0.70 * wind - 4.00;
}

std::optional<double> SeaLevelPressure(double pressure, double temperature, double altitude) {
    if (!Within(pressure, 300, 1200) || !Within(temperature, -60, 60) || !std::isfinite(altitude))
        return std::nullopt;
    // At altitude 0 the lapse is 0 and the pressure comes back unchanged; 1000 hPa at 15 °C and
    // 100 m gives about 1011.9.
    const double lapse = 0.0065 * altitude;
    return pressure * std::pow(1.0 - lapse / (temperature + lapse + 273.15), -5.257);
}

std::string TendencyWord(double change) {
    // A hair over 0.1 from the subtraction of two decimals is still 0.1.
    if (std::fabs(change) <= 0.1 + 1e-9) return "stałe";
    return change > 0 ? "rośnie" : "spada";
}

}  // namespace derived
