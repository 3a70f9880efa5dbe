#include "TodayExtremes.h"

#include "WebFormat.h"

namespace web {

void TodayExtremes::take(const std::string& kind, std::int64_t now, double value) {
    HistoryExtremes& x = today_[kind];
    if (!x.min || value < x.min->value) x.min = HistoryPoint{now, value};
    if (!x.max || value > x.max->value) x.max = HistoryPoint{now, value};
}

void TodayExtremes::update(StationHistory* history, std::int64_t now,
                           const std::vector<PageInfo>& pages, const Readings& readings) {
    const std::int64_t midnight = IsoClock::LocalMidnight(now);
    if (!started_ || midnight != midnight_) {
        started_ = true;
        midnight_ = midnight;
        seeded_.clear();
        today_.clear();
    }
    std::set<std::string> seen;
    for (const PageInfo& page : pages)
        for (const EntryInfo& e : page.entries) {
            if (!seen.insert(e.kind).second) continue;
            if (seeded_.insert(e.kind).second && history) {
                HistoryExtremes x;
                if (history->extremes(e.kind, midnight_, now, x) && x.min && x.max) {
                    take(e.kind, x.min->time, x.min->value);
                    take(e.kind, x.max->time, x.max->value);
                }
            }
            if (page.index >= readings.size() || e.key >= readings[page.index].size()) continue;
            const Reading& r = readings[page.index][e.key];
            if (r.present) take(e.kind, now, r.value);
        }
}

}  // namespace web
