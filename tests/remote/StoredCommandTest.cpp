// Commands kept by the XMPP server while the copy was signed out: the delay
// stamp's forms, and the age judged by the clock seam.
#include <gtest/gtest.h>

#include <string>

#include "FakeClock.h"
#include "StoredCommand.h"

namespace {

// 2026-05-04 12:00:00 UTC.
constexpr std::int64_t kNoon = 1777896000;

TEST(StoredCommand, StampsAreReadInBothFormsAndAnythingElseIsRefused) {
    struct Case {
        std::string stamp;
        std::optional<std::int64_t> seconds;
    };
    const Case cases[] = {
        {"2026-05-04T12:00:00Z", kNoon},
        {"2026-05-04T12:00:00.123456Z", kNoon},
        {"2026-05-04T14:30:00+02:30", kNoon},
        {"2026-05-04T07:00:00-05:00", kNoon},
        {"20260504T12:00:00", kNoon},  // jabber:x:delay, always UTC
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T00:00:00Z", 1709164800},
        {"", std::nullopt},
        {"2026-05-04", std::nullopt},
        {"2026-05-04T12:00:00", std::nullopt},  // the XMPP form needs its zone
        {"2026-05-04T12:00Z", std::nullopt},
        {"2026-13-04T12:00:00Z", std::nullopt},
        {"2026-02-29T12:00:00Z", std::nullopt},
        {"2026-05-04T24:00:00Z", std::nullopt},
        {"2026-05-04T12:00:00.Z", std::nullopt},
        {"2026-05-04T12:00:00+0200", std::nullopt},
        {"2026-05-04T12:00:00Z trailing", std::nullopt},
        {"20260504T12:00:00Z", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(remote::ParseDelayStamp(c.stamp), c.seconds) << c.stamp;
}

TEST(StoredCommand, OnlyACommandKeptMoreThanTenSecondsIsTooOld) {
    struct Case {
        std::string stamp;
        bool tooOld;
    };
    const Case cases[] = {
        {"2026-05-04T12:00:00Z", false},  // kept no time at all
        {"2026-05-04T11:59:50Z", false},  // 10 s: still run
        {"2026-05-04T11:59:49Z", true},   // 11 s
        {"20260504T11:59:49", true},
        {"2026-05-04T11:00:00Z", true},
        {"2026-05-04T12:05:00Z", false},  // the server's clock ahead: counts as now
        {"2026-05-04T12:00:00", true},    // unreadable: how long it waited is unknown
        {"", true},
    };
    FakeClock clock(kNoon);
    for (const Case& c : cases)
        EXPECT_EQ(remote::StoredTooLong(c.stamp, clock), c.tooOld) << c.stamp;
    // The age follows the clock: a fresh command is too old a minute later.
    clock.advance(60);
    EXPECT_TRUE(remote::StoredTooLong("2026-05-04T12:00:00Z", clock));
}

}  // namespace
