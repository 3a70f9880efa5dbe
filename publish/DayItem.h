// The "day" item's JSON: per kind with samples in the last 24 hours,
// today's lowest and highest value with their times and the last 24 hours
// as 5-minute means (at most 288 points), times as the web API gives them:
// {"time": …, "kinds": {"<kind>": {"min": v, "minTime": t, "max": v,
// "maxTime": t, "points": [[t, mean], …]}}}. Compact: a kind costs about
// 11 KB, so a station's usual dozen kinds stay far below Prosody's 256 KiB.
#pragma once

#include <cstdint>
#include <string>

#include "StationHistory.h"
#include "WebFormat.h"

namespace publish {

inline constexpr int kDayBucketSeconds = 300;
inline constexpr int kDayPoints = 288;
inline constexpr int kDayPeriodMs = 5 * 60 * 1000;

// "" when the history cannot be read.
std::string DayJson(web::IsoClock& clock, StationHistory& history, std::int64_t now);

}  // namespace publish
