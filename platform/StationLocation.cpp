#include "StationLocation.h"

#include <charconv>
#include <cmath>
#include <string>

#include "Settings.h"

namespace {

// A decimal with a point (a comma is taken too, as Polish users write it),
// nothing else around it but white space.
std::optional<double> Decimal(const IniFile& config, const settings::Key& key, double min,
                              double max) {
    std::string text = settings::Text(config, key);
    for (char& c : text)
        if (c == ',') c = '.';
    const std::size_t b = text.find_first_not_of(" \t");
    const std::size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    // from_chars, unlike strtod, does not follow the locale's decimal mark.
    const char* first = text.data() + b + (text[b] == '+' ? 1 : 0);
    const char* last = text.data() + e + 1;
    double value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value) || value < min || value > max)
        return std::nullopt;
    return value;
}

}  // namespace

StationLocation ReadStationLocation(const IniFile& config) {
    StationLocation where;
    where.altitude = Decimal(config, settings::kAltitude, -500, 9000);
    where.latitude = Decimal(config, settings::kLatitude, -90, 90);
    where.longitude = Decimal(config, settings::kLongitude, -180, 180);
    return where;
}
