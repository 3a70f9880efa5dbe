// The rain sums from a counter (its reset, local midnight, the hour and the
// day's windows) and the pressure's three-hour change, over times a test
// gives.
#include <gtest/gtest.h>

#include "Sums.h"

namespace {

using derived::PressureTendency;
using derived::RainSums;

// Days of 86,400 s from 0, so midnight is plain arithmetic.
std::int64_t Midnight(std::int64_t t) {
    return t - t % 86400;
}

constexpr std::int64_t kDay = 10 * 86400;

}  // namespace

TEST(RainSums, AFallOfTheCounterStartsAnewAndNeverGivesNegativeRain) {
    RainSums rain(Midnight);
    const struct {
        std::int64_t at;
        double counter;
        double day;
    } steps[] = {
        {kDay + 3600, 120.0, 0.0},  // the first reading is the start
        {kDay + 3660, 121.5, 1.5}, {kDay + 3720, 123.0, 3.0},
        {kDay + 3780, 0.5, 3.0},  // reset (or wrap): nothing added
        {kDay + 3840, 2.0, 4.5},   {kDay + 3900, 2.0, 4.5},
    };
    for (const auto& s : steps) {
        rain.take(s.at, s.counter);
        EXPECT_DOUBLE_EQ(rain.day(), s.day) << s.at;
        EXPECT_GE(rain.lastHour(s.at), 0.0);
    }
    EXPECT_DOUBLE_EQ(rain.lastHour(kDay + 3900), 4.5);
}

TEST(RainSums, TheDayBeginsAtMidnightWhileTheWindowsRunOn) {
    RainSums rain(Midnight);
    const std::int64_t midnight = kDay + 86400;
    // A millimetre every ten minutes from 22:00 to 02:00.
    double counter = 10;
    for (std::int64_t t = midnight - 7200; t <= midnight + 7200; t += 600, counter += 1)
        rain.take(t, counter);
    const std::int64_t now = midnight + 7200;
    // The reading at 00:00 brings the rain of 23:50 … 00:00 into the new day.
    EXPECT_DOUBLE_EQ(rain.day(), 13.0);
    EXPECT_DOUBLE_EQ(rain.lastHour(now), 6.0);
    // Less than a day seen: the sum since the first reading.
    EXPECT_DOUBLE_EQ(rain.lastDay(now), 24.0);
    // A dry day later, the 24 hours hold none of it.
    rain.take(now + 86400, counter - 1);
    rain.take(now + 86400 + 60, counter - 1);
    EXPECT_DOUBLE_EQ(rain.day(), 0.0);
    EXPECT_DOUBLE_EQ(rain.lastHour(now + 86400 + 60), 0.0);
    EXPECT_DOUBLE_EQ(rain.lastDay(now + 86400 + 60), 0.0);
}

TEST(PressureTendency, IsEmptyUntilThreeHoursAreKnownThenTheChange) {
    PressureTendency tendency;
    const std::int64_t start = kDay;
    double p = 1010.0;
    for (std::int64_t t = start; t < start + PressureTendency::kSpan; t += 60, p += 0.01) {
        tendency.take(t, p);
        EXPECT_FALSE(tendency.change(t, p)) << t - start;
    }
    const std::int64_t now = start + PressureTendency::kSpan;
    tendency.take(now, 1011.8);
    ASSERT_TRUE(tendency.change(now, 1011.8));
    EXPECT_NEAR(*tendency.change(now, 1011.8), 1.8, 1e-9);
    // An hour later the mark of three hours before stands for it.
    for (std::int64_t t = now + 60; t <= now + 3600; t += 60) tendency.take(t, 1011.8);
    ASSERT_TRUE(tendency.change(now + 3600, 1011.8));
    EXPECT_NEAR(*tendency.change(now + 3600, 1011.8), 1011.8 - 1010.6, 0.02);
}

TEST(PressureTendency, AGapLongerThanTheSlackGivesNoChange) {
    PressureTendency tendency;
    tendency.take(kDay, 1000.0);
    const std::int64_t late = kDay + PressureTendency::kSpan + PressureTendency::kSlack + 60;
    tendency.take(late, 1004.0);
    EXPECT_FALSE(tendency.change(late, 1004.0));
}

TEST(PressureTendency, TheHistorysSamplesGiveTheChangeFromTheStart) {
    const std::int64_t now = kDay + 4 * 3600;
    std::vector<std::pair<std::int64_t, double>> samples;
    for (std::int64_t t = now - PressureTendency::kSpan - 300; t < now; t += 60)
        samples.emplace_back(t, 1000.0);
    PressureTendency seeded;
    seeded.seed(samples);
    seeded.take(now, 999.5);
    ASSERT_TRUE(seeded.change(now, 999.5));
    EXPECT_NEAR(*seeded.change(now, 999.5), -0.5, 1e-9);
    // Once a reading was taken, the history has nothing to add.
    PressureTendency live;
    live.take(now, 999.5);
    live.seed(samples);
    EXPECT_FALSE(live.change(now, 999.5));
}

TEST(RainSums, TheHistorysCountersCarryTheSumsOverARestart) {
    const std::int64_t midnight = kDay + 86400;
    // Before the restart: 2 mm before midnight, 3 mm after, then a reset.
    const std::vector<std::pair<std::int64_t, double>> counters = {{midnight - 3600, 10.0},
                                                                   {midnight - 600, 12.0},
                                                                   {midnight + 600, 14.0},
                                                                   {midnight + 1200, 15.0},
                                                                   {midnight + 1800, 0.0}};
    RainSums rain(Midnight);
    rain.seed(counters);
    rain.take(midnight + 2400, 0.5);
    EXPECT_DOUBLE_EQ(rain.day(), 3.5);
    EXPECT_DOUBLE_EQ(rain.lastDay(midnight + 2400), 5.5);
    // A seed after the first reading changes nothing.
    rain.seed(counters);
    EXPECT_DOUBLE_EQ(rain.day(), 3.5);
}
