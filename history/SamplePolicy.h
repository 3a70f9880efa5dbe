// The one-sample-a-minute rule. A sample is due when none was taken yet in
// the current minute of the clock; the state exchanges a copy makes anyway
// give the samples, and a copy that serves with no client polling asks
// whether it must make a state query of its own, at most one a minute, so
// a station that does not answer is not asked again and again.
#pragma once

#include <cstdint>
#include <optional>

class SamplePolicy {
  public:
    // Seconds since the epoch in, whole minutes since the epoch out.
    static std::int64_t Minute(std::int64_t time);

    // No sample yet in the minute of `now`. A clock set back to an earlier
    // minute makes a sample due again.
    bool due(std::int64_t now) const;
    void taken(std::int64_t now) { lastSample_ = now; }

    // A sample is due and no query of the copy's own was started in the
    // minute of `now`.
    bool ownQueryDue(std::int64_t now) const;
    void ownQueryStarted(std::int64_t now) { lastOwnQuery_ = now; }

  private:
    std::optional<std::int64_t> lastSample_;
    std::optional<std::int64_t> lastOwnQuery_;
};
