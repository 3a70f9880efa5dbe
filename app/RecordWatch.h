// The record-broken alarm's source on a station PC: the history's all-time
// records and days of rows (RecordCheck) held against each reading. A copy
// without the serial link keeps no history and tells nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "RecordCheck.h"
#include "RecordSource.h"

class StationService;

class RecordWatch : public alarms::RecordSource {
  public:
    explicit RecordWatch(StationService& service);

    std::vector<alarms::BrokenRecord> TakeBroken() override;

  private:
    void refresh(std::int64_t now);

    StationService& service_;
    std::int64_t recordsAt_ = 0;  // when the records were last read
    std::int64_t daysAt_ = 0;     // when the days were last counted
    alarms::RecordCheck check_;
};
