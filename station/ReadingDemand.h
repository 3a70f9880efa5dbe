// What a feed (the web page, MQTT) may ask of the station line: a reading
// no older than it needs. The line adds a state exchange only when the last
// reading is older than that, and shares it with every other state query.
#pragma once

#include <chrono>

namespace station {

class ReadingDemand {
  public:
    virtual ~ReadingDemand() = default;
    virtual void wantReadingWithin(std::chrono::milliseconds freshness) = 0;
};

}  // namespace station
