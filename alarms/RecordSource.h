// Where the record-broken alarm learns of records: a source of all-time
// records broken since it was last asked. A copy without one (no records
// kept) has no such alarm and says nothing.
#pragma once

#include <string>
#include <vector>

namespace alarms {

struct BrokenRecord {
    std::string kind;  // the data-map kind
    bool highest = true;
    double value = 0;
};

class RecordSource {
  public:
    virtual ~RecordSource() = default;
    // The records broken since the last call; only all-time ones, and none
    // before a year of daily rows exists.
    virtual std::vector<BrokenRecord> TakeBroken() = 0;
};

}  // namespace alarms
