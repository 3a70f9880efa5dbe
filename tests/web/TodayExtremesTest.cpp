// Today's extremes start afresh at each local midnight, also on the days
// the clocks change and when the clock is set back to an earlier day.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "TodayExtremes.h"

namespace {

struct Case {
    const char* name;
    std::int64_t first;   // a reading of 10 at this time
    std::int64_t second;  // then one of 20 at this time
    bool sameDay;         // whether the first still counts after the second
};

// Europe/Warsaw: 2026-03-29 has 23 hours, 2026-10-25 has 25.
constexpr std::int64_t kMar29 = 1774738800;  // 2026-03-29 00:00 CET
constexpr std::int64_t kOct25 = 1792879200;  // 2026-10-25 00:00 CEST
constexpr std::int64_t kOct26 = kOct25 + 25 * 3600;

constexpr Case kCases[] = {
    {"within the long day", kOct25 + 60, kOct26 - 60, true},
    {"over the long day's midnight", kOct26 - 60, kOct26 + 60, false},
    {"within the short day", kMar29 + 60, kMar29 + 23 * 3600 - 60, true},
    {"over the short day's midnight", kMar29 + 23 * 3600 - 60, kMar29 + 23 * 3600 + 60, false},
    {"clock set back a day", kOct26 + 60, kOct26 - 3600, false},
};

TEST(TodayExtremes, StartAfreshAtEachLocalMidnight) {
    setenv("TZ", "Europe/Warsaw", 1);
    tzset();
    const std::vector<web::PageInfo> pages{{0, "Pogoda", {{0, "temp", "T", "", "C", 1}}}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        web::TodayExtremes today;
        Readings readings{};
        readings[0][0] = {true, 10, 0};
        today.update(nullptr, c.first, pages, readings);
        readings[0][0] = {true, 20, 0};
        today.update(nullptr, c.second, pages, readings);
        const HistoryExtremes& x = today.today().at("temp");
        ASSERT_TRUE(x.min && x.max);
        EXPECT_EQ(x.min->value, c.sameDay ? 10 : 20);
        EXPECT_EQ(x.max->value, 20);
    }
}

}  // namespace
