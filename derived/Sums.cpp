#include "Sums.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace derived {

namespace {

constexpr std::int64_t kMarkEvery = 60;

}  // namespace

std::int64_t LocalMidnight(std::int64_t time) {
    const QDateTime at = QDateTime::fromSecsSinceEpoch(time);
    return at.date().startOfDay().toSecsSinceEpoch();
}

RainSums::RainSums(MidnightOf midnightOf) : midnightOf_(std::move(midnightOf)) {}

void RainSums::take(std::int64_t now, double counter) {
    if (!std::isfinite(counter)) return;
    // The day's bounds are looked up only when a reading leaves them: the
    // zone's rules cost more than everything else a reading asks here.
    if (!dayKnown_ || now < dayStart_ || now >= nextDay_) {
        const std::int64_t midnight = midnightOf_(now);
        // The rain between the day's last reading and the next day's first
        // counts for the new day.
        if (!dayKnown_ || midnight != dayStart_) dayBase_ = total_;
        dayStart_ = midnight;
        // 26 hours on is within the next day, whether a day has 23, 24 or
        // 25 hours.
        nextDay_ = midnightOf_(midnight + 26 * 3600);
        dayKnown_ = true;
    }
    if (counter_ && counter >= *counter_) total_ += counter - *counter_;
    counter_ = counter;
    if (!marks_.empty() && now < marks_.back().time) marks_.clear();  // the clock went back
    if (marks_.empty() || now - marks_.back().time >= kMarkEvery) marks_.push_back({now, total_});
    // Keep the newest mark a day old, drop what is older than it.
    while (marks_.size() > 1 && marks_[1].time <= now - 86400) marks_.pop_front();
}

void RainSums::seed(const std::vector<std::pair<std::int64_t, double>>& counters) {
    if (counter_) return;
    for (const auto& [time, counter] : counters) take(time, counter);
}

double RainSums::since(std::int64_t from) const {
    if (marks_.empty()) return 0;
    // The last mark at or before `from` (the first when none is): the marks
    // are in time order, a day of them, and the sums are read after every
    // reading.
    const auto after =
        std::upper_bound(marks_.begin(), marks_.end(), from,
                         [](std::int64_t time, const Mark& m) { return time < m.time; });
    return total_ - (after == marks_.begin() ? marks_.front() : *std::prev(after)).total;
}

void PressureTendency::take(std::int64_t now, double pressure) {
    if (!std::isfinite(pressure)) return;
    if (!marks_.empty() && now < marks_.back().time) marks_.clear();  // the clock went back
    if (marks_.empty() || now - marks_.back().time >= kMarkEvery) marks_.push_back({now, pressure});
    while (marks_.size() > 1 && marks_[1].time <= now - kSpan) marks_.pop_front();
}

void PressureTendency::seed(const std::vector<std::pair<std::int64_t, double>>& marks) {
    if (!marks_.empty()) return;
    for (const auto& [time, pressure] : marks) take(time, pressure);
}

std::optional<double> PressureTendency::change(std::int64_t now, double pressure) const {
    if (marks_.empty() || !std::isfinite(pressure)) return std::nullopt;
    const Mark& first = marks_.front();
    if (first.time > now - kSpan || first.time < now - kSpan - kSlack) return std::nullopt;
    return pressure - first.pressure;
}

}  // namespace derived
