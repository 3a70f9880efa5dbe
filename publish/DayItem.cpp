/*
 * Builds the day item as one JSON string, straight from the station history. Two windows are used
 * for each kind: the points cover the last 24 hours in five-minute spans, while the extremes start
 * at local midnight. Any failed history read gives "" instead of partial JSON, and the feed then
 * hands nothing over.
 */
#include "DayItem.h"

#include <vector>

namespace publish {

std::string DayJson(web::IsoClock& clock, StationHistory& history, std::int64_t now) {
    // The 288 whole five-minute spans before the one that holds `now`, and
    // that one: the oldest span drops out when the newest begins.
    const std::int64_t bucketStart = now - now % kDayBucketSeconds;
    // 287 spans back plus the current one make 288. With now = 1000000, bucketStart is 999900 and
    // from is 913800.
    const std::int64_t from = bucketStart - std::int64_t{kDayPoints - 1} * kDayBucketSeconds;
    const std::int64_t midnight = web::IsoClock::LocalMidnight(now);
    std::vector<std::string> kinds;
    if (!history.kinds(from, now, kinds)) return {};
    std::string out = "{\"time\":\"" + clock.format(now) + "\",\"kinds\":{";
    bool first = true;
    for (const std::string& kind : kinds) {
        std::vector<HistoryPoint> points;
        HistoryExtremes day;
        if (!history.series(kind, from, now, kDayBucketSeconds, points)) return {};
        if (!history.extremes(kind, midnight, now, day)) return {};
        if (!first) out += ',';
        first = false;
        out += web::JsonString(kind) + ":{";
        // Ends with a comma, so another member must follow; a missing extreme writes null for
        // value and time.
        auto point = [&](const char* name, const std::optional<HistoryPoint>& p) {
            out += std::string("\"") + name +
                   "\":" + (p ? web::FormatNumber(p->value) : std::string("null")) + ",\"" + name +
                   "Time\":" + (p ? "\"" + clock.format(p->time) + "\"" : std::string("null")) +
                   ",";
        };
        point("min", day.min);
        point("max", day.max);
        out += "\"points\":[";
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i) out += ',';
            out += "[\"" + clock.format(points[i].time) + "\"," +
                   web::FormatNumber(points[i].value) + "]";
        }
        out += "]}";
    }
    out += "}}";
    return out;
}

}  // namespace publish
