// How a feed with a reader (the web page, MQTT) asks for a reading while
// the copy's own polling is stopped (it serves): the line's owner starts a
// state exchange only when its last reading is older than the feed wants,
// and shares it with whatever else is waiting for one.
#pragma once

#include <chrono>

namespace station {

class ReadingDemand {
  public:
    virtual ~ReadingDemand() = default;
    // A reading no older than `freshness` is wanted; the readings table
    // and its change signal bring it when it comes.
    virtual void wantReadingWithin(std::chrono::milliseconds freshness) = 0;
};

}  // namespace station
