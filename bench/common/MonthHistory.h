// A month of station history for the benchmarks of the web page: one sample
// a minute of each kind of the example pages (FixedFeed) over the 30 days
// up to now, as on a station PC that has run a month.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "FixedFeed.h"
#include "HistoryFill.h"
#include "StationHistory.h"

namespace bench {

// Fills `history`, made just now in a directory of its own; false when it
// cannot.
inline bool FillMonth(StationHistory& history, std::int64_t now) {
    std::vector<std::string> kinds;
    std::vector<Sample> first;
    for (const web::PageInfo& page : FixedFeed::ExamplePages())
        for (const web::EntryInfo& e : page.entries) {
            kinds.push_back(e.kind);
            first.push_back({e.kind, 20.0f});
        }
    // The first record makes the file and its tables.
    history.record(now - 30 * 86400, first);
    return FillSamples(history.filePath(), now, 30, kinds, [](int k, std::int64_t t) {
        return 20.0 + 10.0 * k + 5.0 * std::sin(t / 7200.0);
    });
}

}  // namespace bench
