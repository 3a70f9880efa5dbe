// The record-broken alarm's rule: only kinds with a year of days, only
// beyond the all-time record, each new record told once.
#include <gtest/gtest.h>

#include "RecordCheck.h"

namespace {

PageMaps Maps() {
    PageMaps maps{};
    maps[0].entries[0].kind = "temp";
    maps[0].entries[1].kind = "humi";
    maps[1].entries[0].kind = "temp";  // a second temp entry does not count
    return maps;
}

Readings With(float temp, float humi, float secondTemp = 0) {
    Readings r{};
    r[0][0] = {true, temp, 0};
    r[0][1] = {true, humi, 0};
    r[1][0] = {true, secondTemp, 0};
    return r;
}

}  // namespace

TEST(RecordCheck, OnlyAYearOfDaysAndOnlyBeyondTheRecordOnce) {
    alarms::RecordCheck check;
    check.setRecord("temp", -20.0, 35.0);
    check.setRecord("humi", 10.0, 100.0);
    check.setDays("temp", 364);
    check.setDays("humi", 400);
    const PageMaps maps = Maps();

    // 364 days of temp: a young history breaks no record.
    EXPECT_TRUE(check.check(maps, With(36.0f, 50.0f)).empty());

    check.setDays("temp", 365);
    struct Step {
        float temp, humi, secondTemp;
        std::vector<std::pair<std::string, bool>> broken;  // kind, highest
    };
    const Step steps[] = {
        {35.0f, 50.0f, 99.0f, {}},               // equal is no record; the 2nd entry counts not
        {35.5f, 50.0f, 0.0f, {{"temp", true}}},  // beyond the highest
        {35.5f, 50.0f, 0.0f, {}},                // told once: it is the record now
        {35.2f, 9.5f, 0.0f, {{"humi", false}}},  // beyond the lowest
        {-21.0f, 9.0f, 0.0f, {{"temp", false}, {"humi", false}}},
    };
    for (const Step& s : steps) {
        const std::vector<alarms::BrokenRecord> got =
            check.check(maps, With(s.temp, s.humi, s.secondTemp));
        ASSERT_EQ(got.size(), s.broken.size()) << s.temp << " " << s.humi;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].kind, s.broken[i].first);
            EXPECT_EQ(got[i].highest, s.broken[i].second);
        }
    }
    // The history's next minute holds the new record; an older, milder
    // figure from it does not lower the record again.
    check.setRecord("temp", -20.0, 35.0);
    EXPECT_TRUE(check.check(maps, With(35.4f, 50.0f)).empty());
}

TEST(RecordCheck, AKindTheHistoryDoesNotKnowOrAnEmptyReadingIsNeverARecord) {
    alarms::RecordCheck check;
    check.setRecord("humi", 10.0, 90.0);
    check.setDays("humi", 500);
    Readings r = With(50.0f, 95.0f);
    r[0][1].present = false;
    EXPECT_TRUE(check.check(Maps(), r).empty()) << "an empty gauge";
    EXPECT_TRUE(check.check(Maps(), With(99.0f, 50.0f)).empty()) << "temp has no records yet";
}
