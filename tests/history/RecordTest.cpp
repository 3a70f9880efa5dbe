// Recording: one sample a minute, the own-query rule of an idle copy, the
// choice of samples from one reading, a restart and the removal of old
// samples.
#include <gtest/gtest.h>

#include <limits>

#include "Support.h"

TEST(SamplePolicy, MinutesAreWholeMinutesOfTheEpoch) {
    struct Case {
        std::int64_t time;
        std::int64_t minute;
    } cases[] = {{0, 0}, {59, 0}, {60, 1}, {119, 1}, {-1, -1}, {-60, -1}, {-61, -2}};
    for (const Case& c : cases) EXPECT_EQ(SamplePolicy::Minute(c.time), c.minute) << c.time;
}

TEST(Record, StateExchangesGiveOneSampleAMinute) {
    HistoryDir dir;
    auto history = dir.open();
    // An exchange every ten seconds for three minutes, from 10:00:00 on; the
    // value is the exchange's number.
    std::vector<int> recorded;
    for (int i = 0; i < 18; ++i) {
        const std::int64_t t = kBase + 10 * i;
        EXPECT_EQ(history->sampleDue(t), i % 6 == 0) << i;
        if (history->record(t, Temp(static_cast<float>(i)))) recorded.push_back(i);
    }
    EXPECT_EQ(recorded, (std::vector<int>{0, 6, 12}));
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 175),
              "log1h temp\n10:00 0\n10:01 6\n10:02 12");
    EXPECT_EQ(CountSamples(dir.file()), 3);
}

TEST(Record, AClockSetBackMakesASampleDueAgain) {
    HistoryDir dir;
    auto history = dir.open();
    ASSERT_TRUE(history->record(kBase + 600, Temp(1)));
    EXPECT_FALSE(history->sampleDue(kBase + 630));
    EXPECT_TRUE(history->sampleDue(kBase));
    EXPECT_TRUE(history->record(kBase, Temp(2)));
}

TEST(Record, AnIdleCopyQueriesByItselfOnceAMinuteWithoutASample) {
    HistoryDir dir;
    auto history = dir.open();
    // Nothing recorded yet: the first idle moment asks the station.
    ASSERT_TRUE(history->ownQueryDue(kBase + 1));
    history->ownQueryStarted(kBase + 1);
    // The station did not answer: not asked again in the same minute, but a
    // client's state exchange would still give the minute's sample.
    EXPECT_FALSE(history->ownQueryDue(kBase + 2));
    EXPECT_FALSE(history->ownQueryDue(kBase + 59));
    EXPECT_TRUE(history->sampleDue(kBase + 59));
    // Next minute: asked again, and this time it answers.
    ASSERT_TRUE(history->ownQueryDue(kBase + 60));
    history->ownQueryStarted(kBase + 60);
    ASSERT_TRUE(history->record(kBase + 61, Temp(20)));
    EXPECT_FALSE(history->ownQueryDue(kBase + 119));
    EXPECT_TRUE(history->ownQueryDue(kBase + 120));
    // A sample from a client's exchange makes the own query needless.
    ASSERT_TRUE(history->record(kBase + 125, Temp(21)));
    EXPECT_FALSE(history->ownQueryDue(kBase + 150));
    EXPECT_TRUE(history->ownQueryDue(kBase + 180));
}

TEST(Record, TheFirstEntryOfAKindCountsAndEntriesWithoutAValueAreSkipped) {
    HistoryDir dir;
    auto history = dir.open();
    const std::vector<Sample> reading = {
        {"temp", 21.5F},
        {"humi", std::nullopt},  // no value from the station: humi gets no sample
        {"temp", 30.0F},         // a second entry of the kind, on another page
        {"humi", 64.0F},
        {"", 5.0F},  // a blank kind cannot be asked for
        {"press", 1013.25F},
        {"wind", std::numeric_limits<float>::infinity()},
    };
    ASSERT_TRUE(history->record(kBase, reading));
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 5), "log1h temp\n10:00 21.5");
    EXPECT_EQ(history->answer("log1h", "press", kBase + 5), "log1h press\n10:00 1013.25");
    EXPECT_EQ(history->answer("log1h", "humi", kBase + 5), "n/a");
    EXPECT_EQ(history->answer("log1h", "wind", kBase + 5), "n/a");
    EXPECT_EQ(CountSamples(dir.file()), 2);
}

TEST(Record, AReadingWithoutValuesWritesNothing) {
    HistoryDir dir;
    auto history = dir.open();
    EXPECT_FALSE(history->record(kBase, {{"temp", std::nullopt}}));
    EXPECT_FALSE(history->record(kBase + 60, {}));
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 61), "n/a");
    EXPECT_FALSE(history->takeMessage());
}

TEST(Record, KindsAreDataNotSql) {
    HistoryDir dir;
    auto history = dir.open();
    const std::string odd = "x'); DROP TABLE samples; --";
    ASSERT_TRUE(history->record(kBase, {{"temp", 1.0F}, {odd, 2.0F}, {"zażółć", 3.0F}}));
    EXPECT_EQ(history->answer("log1h", odd, kBase + 1), "log1h " + odd + "\n10:00 2");
    EXPECT_EQ(history->answer("log1h", "zażółć", kBase + 1), "log1h zażółć\n10:00 3");
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 1), "log1h temp\n10:00 1");
    EXPECT_EQ(history->answer("log1h", "%", kBase + 1), "n/a");
}

TEST(Record, ARestartKeepsTheHistory) {
    HistoryDir dir;
    {
        auto history = dir.open();
        ASSERT_TRUE(history->record(kBase, Temp(21.5F)));
        ASSERT_TRUE(history->record(kBase + 60, Temp(21.7F)));
    }
    auto history = dir.open();
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 90), "log1h temp\n10:00 21.5\n10:01 21.7");
    ASSERT_TRUE(history->record(kBase + 120, Temp(22.0F)));
    EXPECT_EQ(history->answer("log12h", "temp", kBase + 130), "log12h temp\n10:00 21.7333");
}

TEST(Record, TwoHistoriesInOneProgramUseConnectionsOfTheirOwn) {
    HistoryDir a;
    HistoryDir b;
    auto first = a.open();
    auto second = b.open();
    ASSERT_TRUE(first->record(kBase, Temp(1)));
    ASSERT_TRUE(second->record(kBase, Temp(2)));
    EXPECT_EQ(first->answer("log1h", "temp", kBase + 1), "log1h temp\n10:00 1");
    EXPECT_EQ(second->answer("log1h", "temp", kBase + 1), "log1h temp\n10:00 2");
}

TEST(Record, OldSamplesAreRemovedOnceADay) {
    constexpr std::int64_t kHour = 3600;
    HistoryDir dir;
    dir.settings.keepDays = 1;
    const std::int64_t a = kBase;
    const std::int64_t b = kBase + kHour;
    {
        auto history = dir.open();
        ASSERT_TRUE(history->record(a, Temp(1)));  // the first write removes (nothing)
        ASSERT_TRUE(history->record(b, Temp(2)));
        // A day and an hour after the first removal: a is older than a day.
        ASSERT_TRUE(history->record(a + 25 * kHour, Temp(3)));
        EXPECT_EQ(CountSamples(dir.file(), "temp", a), 0);
        EXPECT_EQ(CountSamples(dir.file(), "temp", b), 1);
        // b is now more than a day old too, but the last removal was only
        // an hour ago.
        ASSERT_TRUE(history->record(a + 26 * kHour, Temp(4)));
        EXPECT_EQ(CountSamples(dir.file()), 3);
    }
    {
        // The day of the last removal outlives a restart.
        auto history = dir.open();
        ASSERT_TRUE(history->record(a + 27 * kHour, Temp(5)));
        EXPECT_EQ(CountSamples(dir.file()), 4);
        ASSERT_TRUE(history->record(a + 49 * kHour, Temp(6)));
        // Cut-off a + 25 h: b goes, and the sample of a + 25 h stays.
        EXPECT_EQ(CountSamples(dir.file(), "temp", b), 0);
        EXPECT_EQ(CountSamples(dir.file(), "temp", a + 25 * kHour), 1);
        EXPECT_EQ(CountSamples(dir.file()), 4);
    }
}

TEST(Record, KeepDaysIsReadAtEveryRemoval) {
    HistoryDir dir;
    dir.settings.keepDays = 30;
    auto history = dir.open();
    ASSERT_TRUE(history->record(kBase, Temp(1)));
    ASSERT_TRUE(history->record(kBase + 2 * 86400, Temp(2)));
    EXPECT_EQ(CountSamples(dir.file()), 2);
    dir.settings.keepDays = 3;
    ASSERT_TRUE(history->record(kBase + 4 * 86400, Temp(3)));
    EXPECT_EQ(CountSamples(dir.file()), 2);
    EXPECT_EQ(CountSamples(dir.file(), "temp", kBase), 0);
}
