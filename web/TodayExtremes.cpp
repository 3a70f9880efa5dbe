#include "TodayExtremes.h"

#include <algorithm>

#include "WebFormat.h"

namespace web {

void TodayExtremes::take(const std::string& kind, std::int64_t now, double value) {
    HistoryExtremes& x = today_[kind];
    if (!x.min || value < x.min->value) x.min = HistoryPoint{now, value};
    if (!x.max || value > x.max->value) x.max = HistoryPoint{now, value};
}

void TodayExtremes::update(StationHistory* history, std::int64_t now,
                           const std::vector<PageInfo>& pages, const Readings& readings) {
    // The local day's bounds are worked out again only when `now` leaves
    // them: a time zone conversion on every reading costs more than the rest.
    if (!started_ || now < midnight_ || now >= nextMidnight_) {
        const std::int64_t midnight = IsoClock::LocalMidnight(now);
        // 36 hours on lands in the next day however long this one is.
        nextMidnight_ = IsoClock::LocalMidnight(midnight + 36 * 3600);
        if (!started_ || midnight != midnight_) {
            started_ = true;
            midnight_ = midnight;
            seeded_.clear();
            today_.clear();
        }
    }
    seen_.clear();  // keeps its room: no allocation a reading
    for (const PageInfo& page : pages)
        for (const EntryInfo& e : page.entries) {
            if (std::find(seen_.begin(), seen_.end(), e.kind) != seen_.end()) continue;
            seen_.push_back(e.kind);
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
