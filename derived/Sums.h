// The stateful derived values: the rain sums from a rain counter and the
// pressure's three-hour change. Both keep one mark a minute in memory (at
// most a day of them, or three hours and a quarter), fed from the readings
// with the time of each; no Qt, no I/O.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace derived {

// The local midnight that begins the day of `time` (seconds since the
// epoch), in the PC's time zone; a 23- or 25-hour day is one day.
std::int64_t LocalMidnight(std::int64_t time);

// Rain since local midnight, in the last hour and in the last 24 hours,
// from a counter that only grows, save for a wrap or a reset: a fall of
// the counter starts it anew from its new value and adds nothing, so no
// sum is ever negative. A window longer than what was seen gives the sum
// since the first reading.
class RainSums {
  public:
    using MidnightOf = std::function<std::int64_t(std::int64_t)>;
    explicit RainSums(MidnightOf midnightOf = LocalMidnight);

    void take(std::int64_t now, double counter);
    // Counter readings from before the start (the history's minute samples,
    // in time order), taken only while none was taken yet.
    void seed(const std::vector<std::pair<std::int64_t, double>>& counters);

    double day() const { return total_ - dayBase_; }
    double lastHour(std::int64_t now) const { return since(now - 3600); }
    double lastDay(std::int64_t now) const { return since(now - 86400); }

  private:
    struct Mark {
        std::int64_t time;
        double total;
    };
    double since(std::int64_t from) const;

    MidnightOf midnightOf_;
    std::optional<double> counter_;
    double total_ = 0;  // rain since the first reading
    bool dayKnown_ = false;
    std::int64_t dayStart_ = 0;
    std::int64_t nextDay_ = 0;
    double dayBase_ = 0;  // total_ at the day's first reading
    std::deque<Mark> marks_;
};

// The change of the station's pressure over the last three hours: none
// until a mark three hours old is known (a mark more than a quarter of an
// hour older than that is too old to stand for it).
class PressureTendency {
  public:
    static constexpr std::int64_t kSpan = 3 * 3600;
    static constexpr std::int64_t kSlack = 15 * 60;

    void take(std::int64_t now, double pressure);
    // Marks from before the start (the history's minute samples, in time
    // order), taken only while none was taken yet.
    void seed(const std::vector<std::pair<std::int64_t, double>>& marks);
    std::optional<double> change(std::int64_t now, double pressure) const;

  private:
    struct Mark {
        std::int64_t time;
        double pressure;
    };
    std::deque<Mark> marks_;
};

}  // namespace derived
