// The JSON answers of the web page's API, compact on one line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "StationFeed.h"
#include "StationHistory.h"
#include "WebFormat.h"

namespace web {

// The values part of /api/current, everything after its time: the link and
// the pages with their entries, the derived page last when it has entries
// (its ptend entry with a "tendency" word too); equal texts mean nothing
// changed.
std::string CurrentBody(const std::vector<PageInfo>& pages, const Readings& readings,
                        LinkStatus link, const DerivedPage& derived = {});
// The whole answer: {"time": …, then the body.
std::string CurrentJson(IsoClock& clock, std::int64_t now, const std::string& body);

// "up", "down", "steady", or nothing (code 0: no trend sent).
const char* TrendName(unsigned code);

// The answer of /api/history for `kind`.
std::string HistoryJson(IsoClock& clock, const std::string& kind, const std::string& unit,
                        const std::vector<HistoryPoint>& points, const HistoryExtremes& extremes);

// The answer of /api/records: the history's records of each kind with the
// current readings of `pages` at `now` taken into today's, this month's,
// this year's and the all-time ones; kinds of the pages first, in their
// order, then the history's other kinds.
std::string RecordsJson(IsoClock& clock, std::int64_t now, std::vector<KindRecords> records,
                        const std::vector<PageInfo>& pages, const Readings& readings);

// The span of buckets of a history of `hours`: one-minute samples up to 12
// hours (0 here), beyond that the smallest round span that keeps the
// points at about 1,000 or fewer.
int BucketSeconds(int hours);

}  // namespace web
