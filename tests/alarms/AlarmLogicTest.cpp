// The alarms' logic on a clock that stands still until a case moves it: each
// case is a script of steps (time passes, then a reading, a tick, an "ok" or
// a mute) and the events every step gives, written as letters: S start,
// E end, R repeat, F<n> the flapping line; lower case when the event is
// held back (no message). A change that was the only one held back in its
// minute comes late, as itself.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "AlarmLogic.h"
#include "FakeClock.h"

namespace {

using alarms::AlarmDefinition;
using alarms::AlarmEvent;
using alarms::AlarmLogic;
using alarms::Direction;

// NaN equals nothing, itself included, so the runner has to find it with isnan.
constexpr double kTick = NAN;  // no reading: time passes only
// Matched by exact comparison before a step counts as a reading, so no script can use -1000 or
// -2000 as a temperature.
constexpr double kAck = -1000;
constexpr double kMute = -2000;  // mutes for 600 s

struct Step {
    int advance;  // seconds before the step
    double value;
    // What this step alone must give; an empty string means no event, held ones included.
    const char* events;
};

struct Case {
    const char* name;
    Direction direction;
    double limit;
    double hysteresis;
    int hold;
    // In minutes, while hold is in seconds: 5 gives the first R 300 s after the start.
    int repeat;
    std::vector<Step> steps;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

std::string Letters(const std::vector<AlarmEvent>& events) {
    std::string out;
    for (const AlarmEvent& e : events) {
        if (e.alarm != "Mróz") continue;  // the lost-station alarm is its own case
        char c = 'S';
        if (e.type == AlarmEvent::Type::End) c = 'E';
        if (e.type == AlarmEvent::Type::Repeat) c = 'R';
        if (e.type == AlarmEvent::Type::Flapping) c = 'F';
        // Keeps the distance from 'A', so a held 'S' becomes 's'.
        out += e.message ? c : static_cast<char>(c - 'A' + 'a');
        if (e.type == AlarmEvent::Type::Flapping) out += std::to_string(e.changes);
    }
    return out;
}

// Times add up from step to step. In the case with a break in the hold, the run begun at 0 is
// dropped at 40 s, the next begins at 50, and S comes at 110. An end meant to be sent comes over a
// minute after the last message, hence the 70 s steps; sooner it would be lower case. The mute set
// at 0 lasts to 600, so the start at 610 is sent. In the flapping case the seven changes from 5 to
// 35 s are held and F7 comes at 60; the lone change at 70 waits until 120, a minute after F7.
const std::vector<Case> kCases = {
    {"below starts at the crossing and ends at the limit",
     Direction::Below,
     0,
     0,
     0,
     0,
     {{0, 1.0, ""}, {10, -0.5, "S"}, {10, -2.4, ""}, {70, 0.0, "E"}}},
    {"above starts over the limit, not at it",
     Direction::Above,
     30,
     0,
     0,
     0,
     {{0, 30.0, ""}, {10, 30.1, "S"}, {70, 29.0, "E"}}},
    {"condition at the first reading starts then", Direction::Below, 0, 0, 0, 0, {{0, -3.0, "S"}}},
    {"hysteresis: the value must come back past the limit by it",
     Direction::Below,
     0,
     1,
     0,
     0,
     {{0, -1.0, "S"}, {70, 0.5, ""}, {10, 0.9, ""}, {10, 1.0, "E"}}},
    {"hold: the condition must hold that long, a break starts it afresh",
     Direction::Below,
     0,
     0,
     60,
     0,
     {{0, -1.0, ""},
      {30, -1.0, ""},
      {10, 1.0, ""},
      {10, -1.0, ""},
      {50, -1.0, ""},
      {10, -1.0, "S"}}},
    {"hold at the first reading: starts after HoldSeconds, also on a tick",
     Direction::Below,
     0,
     0,
     30,
     0,
     {{0, -1.0, ""}, {29, kTick, ""}, {1, kTick, "S"}}},
    {"repeat while unacknowledged, none after ok",
     Direction::Below,
     0,
     0,
     0,
     5,
     {{0, -1.0, "S"},
      {299, kTick, ""},
      {1, kTick, "R"},
      {300, -1.0, "R"},
      {1, kAck, ""},
      {600, kTick, ""},
      {10, 1.0, "E"}}},
    {"no repeat without RepeatMinutes",
     Direction::Below,
     0,
     0,
     0,
     0,
     {{0, -1.0, "S"}, {3600, kTick, ""}}},
    {"mute keeps the alarm but sends nothing, then messages again",
     Direction::Below,
     0,
     0,
     0,
     5,
     {{0, 1.0, ""},
      {0, kMute, ""},
      {10, -1.0, "s"},
      {300, kTick, "r"},
      {100, 1.0, "e"},
      {200, -1.0, "S"}}},
    {"flapping: one message a minute, then the count once",
     Direction::Below,
     0,
     0,
     0,
     0,
     {{0, -0.1, "S"},
      {5, 0.1, "e"},
      {5, -0.1, "s"},
      {5, 0.1, "e"},
      {5, -0.1, "s"},
      {5, 0.1, "e"},
      {5, -0.1, "s"},
      {5, 0.1, "e"},
      {24, kTick, ""},
      {1, kTick, "F7"},
      {10, -0.1, "s"},
      {50, kTick, "S"},
      {120, kTick, ""}}},
};

class AlarmLogicTable : public ::testing::TestWithParam<Case> {};

// Acknowledge and MuteFor leave the event list empty, so their steps expect an empty string.
// EXPECT lets the script run on after a mismatch, so one wrong step can bring further failures
// behind it.
TEST_P(AlarmLogicTable, EventsFollowTheScript) {
    const Case& c = GetParam();
    FakeClock clock;
    AlarmLogic logic(clock);
    logic.SetLostSeconds(0);
    AlarmDefinition def{"Mróz", "temp", c.direction, c.limit, c.hysteresis, c.hold, c.repeat};
    logic.SetDefinitions({def});
    int index = 0;
    for (const Step& step : c.steps) {
        clock.advance(step.advance);
        std::vector<AlarmEvent> events;
        if (std::isnan(step.value))
            events = logic.Tick();
        else if (step.value == kAck)
            logic.Acknowledge();
        else if (step.value == kMute)
            logic.MuteFor(600);
        else
            events = logic.Observe({{"temp", step.value}});
        EXPECT_EQ(Letters(events), step.events) << "step " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmLogicTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The cases' own names hold spaces and colons, which GoogleTest does
                             // not accept in a test name, so the index is used: the first is
                             // Case0.
                             return "Case" + std::to_string(info.index);
                         });

TEST(AlarmLogic, StationLostAfterItsSecondsAndBackWithAReading) {
    FakeClock clock;
    AlarmLogic logic(clock);
    logic.SetLostSeconds(120);
    logic.Observe({});
    clock.advance(119);
    EXPECT_TRUE(logic.Tick().empty());
    // The limit is inclusive: silent at 119 s, lost at 120 s.
    clock.advance(1);
    const std::vector<AlarmEvent> lost = logic.Tick();
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].type, AlarmEvent::Type::Start);
    EXPECT_EQ(lost[0].direction, Direction::Lost);
    EXPECT_TRUE(logic.IsActive(alarms::kLostAlarm));
    clock.advance(200);
    EXPECT_TRUE(logic.Tick().empty());  // once
    clock.advance(1);
    const std::vector<AlarmEvent> back = logic.Observe({{"temp", 5.0}});
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].type, AlarmEvent::Type::End);
    EXPECT_FALSE(logic.IsActive(alarms::kLostAlarm));
}

TEST(AlarmLogic, AnUnchangedDefinitionKeepsItsStateAChangedOneStartsAfresh) {
    FakeClock clock;
    AlarmLogic logic(clock);
    AlarmDefinition frost{"Mróz", "temp", Direction::Below, 0, 0, 0, 0};
    AlarmDefinition heat{"Upał", "temp", Direction::Above, 30, 0, 0, 0};
    logic.SetDefinitions({frost, heat});
    logic.Observe({{"temp", -1.0}});
    ASSERT_TRUE(logic.IsActive("Mróz"));
    logic.SetDefinitions({frost, heat});
    EXPECT_TRUE(logic.IsActive("Mróz"));
    // The last reading, -1.0, was below the old limit of 0 but is not below -5. No reading
    // follows, so SetDefinitions itself has to drop the state.
    frost.limit = -5;
    logic.SetDefinitions({frost});
    EXPECT_FALSE(logic.IsActive("Mróz"));
    EXPECT_EQ(logic.Definitions().size(), 1u);
}

TEST(AlarmLogic, AtMostSixtyFourAlarms) {
    FakeClock clock;
    AlarmLogic logic(clock);
    std::vector<AlarmDefinition> many;
    // The names differ, so only the cap, and not a repeated name, can shorten the list.
    for (int i = 0; i < 70; ++i)
        many.push_back({"A" + std::to_string(i), "temp", Direction::Below, 0, 0, 0, 0});
    logic.SetDefinitions(many);
    EXPECT_EQ(logic.Definitions().size(), alarms::kMaxAlarms);
    logic.SetLostSeconds(0);
    // -1.0 is below the limit of 0 for every alarm kept, and hold is 0, so each gives its event at
    // once; the count shows that those over the cap are not evaluated.
    EXPECT_EQ(logic.Observe({{"temp", -1.0}}).size(), alarms::kMaxAlarms);
}

}  // namespace
