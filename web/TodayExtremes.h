// Today's lowest and highest value of each kind, kept in memory as the
// readings come: a kind's extremes are seeded once from the history (its
// samples since local midnight) when the kind is first seen and again after
// each local midnight, so the page needs no history query per request.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "StationFeed.h"
#include "StationHistory.h"

namespace web {

class TodayExtremes {
  public:
    // Takes the readings of `pages` at `now` (the first entry of each kind
    // counts, as on the page); `history` may be none.
    void update(StationHistory* history, std::int64_t now, const std::vector<PageInfo>& pages,
                const Readings& readings);
    // By kind; a kind missing here has no value today.
    const std::map<std::string, HistoryExtremes>& today() const { return today_; }

  private:
    void take(const std::string& kind, std::int64_t now, double value);

    std::int64_t midnight_ = 0;
    std::int64_t nextMidnight_ = 0;  // the next local day's start
    bool started_ = false;
    std::set<std::string> seeded_;
    std::vector<std::string_view> seen_;  // kinds taken in this update
    std::map<std::string, HistoryExtremes> today_;
};

}  // namespace web
