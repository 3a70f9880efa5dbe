/*
 * Keeps the lowest and highest value of each kind and reports readings that go beyond them.
 * setRecord and setDays fill one shared map from the history, in either order; check then compares
 * a set of readings with it and moves the extreme to each value it reports, so the next call does
 * not report it again.
 */
#include "RecordCheck.h"

#include <cmath>
#include <set>

namespace alarms {

void RecordCheck::setRecord(const std::string& kind, std::optional<double> min,
                            std::optional<double> max) {
    Known& k = known_[kind];
    // A value told as broken is already the record; the history catches up
    // with it at its next minute.
    if (min && (!k.min || *min < *k.min || k.days < kMinDays)) k.min = min;
    // With enough days the extreme only widens: after 35 was reported, a history still at 34
    // leaves 35 in place.
    if (max && (!k.max || *max > *k.max || k.days < kMinDays)) k.max = max;
}

void RecordCheck::setDays(const std::string& kind, std::size_t days) {
    known_[kind].days = days;
}

std::vector<std::string> RecordCheck::kinds() const {
    std::vector<std::string> out;
    for (const auto& [kind, k] : known_) out.push_back(kind);
    return out;
}

std::vector<BrokenRecord> RecordCheck::check(const PageMaps& maps, const Readings& readings) {
    std::vector<BrokenRecord> broken;
    std::set<std::string> seen;
    for (std::size_t page = 0; page < maps.size(); ++page) {
        for (const auto& [key, entry] : maps[page].entries) {
            // The kind is marked as seen before its reading is looked at, so a later entry does
            // not stand in for an absent first one.
            if (key >= kMaxEntries || entry.kind.empty() || !seen.insert(entry.kind).second)
                continue;
            const auto found = known_.find(entry.kind);
            const Reading& r = readings[page][key];
            if (found == known_.end() || !r.present || !std::isfinite(r.value)) continue;
            Known& k = found->second;
            if (k.days < kMinDays) continue;
            const double value = r.value;
            // Equalling a record does not break it.
            if (k.max && value > *k.max) {
                broken.push_back({entry.kind, true, value});
                k.max = value;
            } else if (k.min && value < *k.min) {
                broken.push_back({entry.kind, false, value});
                k.min = value;
            }
        }
    }
    return broken;
}

}  // namespace alarms
