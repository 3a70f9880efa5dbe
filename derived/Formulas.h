// The formulas of the derived values, as plain functions of the readings:
// no state, no Qt. Each gives no value outside the range where it holds
// (README, "Derived values").
#pragma once

#include <optional>
#include <string>

namespace derived {

// Dew point, °C, by the Magnus form with Sonntag's constants (17.62,
// 243.12 °C) over water: for -45 … 60 °C and a relative humidity of more
// than 0 up to 100 %.
std::optional<double> DewPoint(double temperature, double humidity);

// Apparent temperature, °C, as the Australian Bureau of Meteorology gives
// it (Steadman's, without radiation): AT = T + 0.33·e - 0.70·v - 4.00, with
// e the water vapour pressure in hPa from T and the humidity, and v the
// wind speed in m/s at 10 m (0: calm). For -45 … 60 °C, a humidity of 0 …
// 100 % and a wind speed of 0 … 75 m/s.
std::optional<double> ApparentTemperature(double temperature, double humidity, double wind = 0);

// Sea-level pressure, hPa, by the reduction
// p0 = p · (1 - 0.0065·h / (T + 0.0065·h + 273.15))^-5.257
// from the station's pressure p (hPa), its temperature T (°C) and its
// altitude h (m). For a pressure of 300 … 1200 hPa and -60 … 60 °C.
std::optional<double> SeaLevelPressure(double pressure, double temperature, double altitude);

// The word for a three-hour pressure change (hPa): "stałe" within ±0.1,
// else "rośnie" or "spada" (UTF-8).
std::string TendencyWord(double change);

}  // namespace derived
