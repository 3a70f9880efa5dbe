// Texts of the web page's answers: JSON strings, numbers as the gauges
// write them, local times in ISO 8601 with their offset, HTML escaping and
// the units as shown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace web {

// `text` as a JSON string, quotes included. `text` is UTF-8.
std::string JsonString(std::string_view text);
// 6 significant digits in the general notation, as the gauges show a
// value: 21.5, 64, 1013.25, 1.23457e+06; never "-0".
std::string FormatNumber(double value);
std::string FormatNumber(float value);
// Text safe inside HTML elements and quoted attributes.
std::string HtmlEscape(std::string_view text);
// The unit as the page shows it: "C" becomes "°C".
std::string DisplayUnit(const std::string& unit);

// Local times as "2026-12-31T14:05:00+01:00". The offset from UTC is
// looked up once per span between two of the zone's transitions (once per
// quarter of an hour where the zone tells none), so a long answer does not
// ask the time zone database for every sample.
class IsoClock {
  public:
    std::string format(std::int64_t time);
    // The time at the local midnight that starts the day of `time`.
    static std::int64_t LocalMidnight(std::int64_t time);

  private:
    int offsetAt(std::int64_t time);
    std::int64_t validFrom_ = 0;
    std::int64_t validUntil_ = 0;  // empty: nothing looked up yet
    int offset_ = 0;
};

}  // namespace web
