// The all-time records held against the readings: each kind's lowest and
// highest value so far and how many days of rows hold it. A value beyond
// a record is told once and is the new record; a kind with fewer than
// kMinDays days is not judged (a young history breaks a record a day).
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PageMaps.h"
#include "Readings.h"
#include "RecordSource.h"

namespace alarms {

class RecordCheck {
  public:
    static constexpr std::size_t kMinDays = 365;

    // What the history says of `kind` now: its all-time extremes.
    void setRecord(const std::string& kind, std::optional<double> min, std::optional<double> max);
    // How many days of rows the history holds for `kind`.
    void setDays(const std::string& kind, std::size_t days);
    // The kinds known so far.
    std::vector<std::string> kinds() const;

    // The records that `readings` break, the first entry of each kind
    // counting; those values are the records from now on.
    std::vector<BrokenRecord> check(const PageMaps& maps, const Readings& readings);

  private:
    struct Known {
        std::optional<double> min, max;
        std::size_t days = 0;
    };
    std::map<std::string, Known> known_;
};

}  // namespace alarms
