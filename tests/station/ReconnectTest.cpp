// The serial reconnect policy on fake timers: when the tries come, what a
// run reports, and when there are none at all. The link's journal lines
// over the model and the port double.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <vector>

#include "FakeComPort.h"
#include "FakeTimers.h"
#include "JournalCapture.h"
#include "LineGate.h"
#include "LinkJournal.h"
#include "LinkModel.h"
#include "Radio.h"
#include "SerialReconnect.h"
#include "StationLink.h"

namespace {

using station::SerialReconnect;

struct ScheduleCase {
    int seconds;
    int failures;  // tries that fail before one opens the port
};

// The try callback stands in for opening the port: its return value decides whether the run goes
// on or ends, and it notes the fake time of each call.
class ReconnectSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ReconnectSchedule, TriesComeEverySecondsUntilThePortOpens) {
    const ScheduleCase c = GetParam();
    FakeTimers timers;
    std::vector<std::int64_t> triedAt;
    // triedAt doubles as the try counter. With failures = 3 the sizes 1, 2 and 3 return false and
    // size 4 returns true. It is not cleared between runs, so the first try of a later run
    // succeeds.
    SerialReconnect policy(timers, [&] {
        triedAt.push_back(timers.NowMs());
        return static_cast<int>(triedAt.size()) > c.failures;
    });
    policy.setSeconds(c.seconds);
    policy.setEnabled(true);
    QSignalSpy back(&policy, &SerialReconnect::linkBack);

    ASSERT_TRUE(policy.lost());
    EXPECT_TRUE(policy.retrying());
    // Stops one millisecond short of the first due time, so a try made at once or rounded down
    // would show here.
    timers.Advance(c.seconds * 1000 - 1);
    EXPECT_TRUE(triedAt.empty()) << "a try before the interval was up";
    // Faults reported while a run goes on start nothing new.
    EXPECT_FALSE(policy.lost());
    // The clock ends at (failures + 2) * seconds * 1000 - 1. For {5, 3} that is 4999 + 20000 =
    // 24999 ms: the tries fall at 5000, 10000, 15000 and 20000, and a fifth would not be due
    // before 25000. A run that failed to end is therefore caught by Pending() below, not by the
    // number of tries.
    timers.Advance(static_cast<std::int64_t>(c.failures + 1) * c.seconds * 1000);

    ASSERT_EQ(triedAt.size(), static_cast<std::size_t>(c.failures + 1));
    for (std::size_t i = 0; i < triedAt.size(); ++i)
        EXPECT_EQ(triedAt[i], static_cast<std::int64_t>(i + 1) * c.seconds * 1000) << "try " << i;
    ASSERT_EQ(back.count(), 1);
    // linkBack carries the number of tries the run took, the successful one included.
    EXPECT_EQ(back.at(0).at(0).toInt(), c.failures + 1);
    EXPECT_FALSE(policy.retrying());
    EXPECT_EQ(timers.Pending(), 0u);

    // A later loss starts a fresh run, counted from one again.
    ASSERT_TRUE(policy.lost());
    // One interval is enough, since the callback now returns true on its first call. The reported
    // count is 1 again although triedAt has grown by one.
    timers.Advance(c.seconds * 1000);
    ASSERT_EQ(back.count(), 2);
    EXPECT_EQ(back.at(1).at(0).toInt(), 1);
}

// {5, 0} opens on the first try at 5000 ms, {1, 10} on the eleventh at 11000 ms, and {3600, 1} on
// the second at 7200000 ms.
INSTANTIATE_TEST_SUITE_P(Cases, ReconnectSchedule,
                         ::testing::Values(ScheduleCase{5, 0}, ScheduleCase{5, 3},
                                           ScheduleCase{1, 10}, ScheduleCase{3600, 1}));

struct OffCase {
    const char* name;
    bool enabled;
    int seconds;
};

// Either switch alone turns the policy off: not enabled with a valid interval, or enabled with an
// interval of zero or less.
class ReconnectOff : public ::testing::TestWithParam<OffCase> {};

TEST_P(ReconnectOff, ALostLinkIsNotTriedAgain) {
    const OffCase c = GetParam();
    FakeTimers timers;
    int tries = 0;
    // The comma operator counts the call and then yields true, so a single stray try would end its
    // run and still leave tries at 1.
    SerialReconnect policy(timers, [&] { return ++tries, true; });
    policy.setEnabled(c.enabled);
    policy.setSeconds(c.seconds);
    EXPECT_FALSE(policy.active());
    // A false from lost() means that no run was started. It also comes back while a run is already
    // going on, so retrying() is what tells the two apart.
    EXPECT_FALSE(policy.lost());
    EXPECT_FALSE(policy.retrying());
    EXPECT_EQ(timers.Pending(), 0u);
    timers.Advance(3600 * 1000);
    EXPECT_EQ(tries, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReconnectOff,
                         ::testing::Values(OffCase{"Interactive", false, 5},
                                           OffCase{"ZeroSeconds", true, 0},
                                           OffCase{"NegativeSeconds", true, -4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reconnect, StoppingOrSwitchingOffEndsARun) {
    FakeTimers timers;
    int tries = 0;
    // Every try fails, so the run can end only through stop() or a changed setting.
    SerialReconnect policy(timers, [&] { return ++tries, false; });
    policy.setEnabled(true);
    ASSERT_TRUE(policy.lost());
    // No interval was set, so this one try at 5000 ms also pins the default of 5 seconds.
    timers.Advance(5000);
    EXPECT_EQ(tries, 1);
    policy.stop();  // the user closed the port
    EXPECT_FALSE(policy.retrying());
    timers.Advance(60000);
    EXPECT_EQ(tries, 1);

    // stop() ends the run but leaves the policy enabled: the next loss starts a new one.
    ASSERT_TRUE(policy.lost());
    // An interval of zero set in the middle of a run must drop the timer already pending, or a try
    // would follow within the 60 s.
    policy.setSeconds(0);
    timers.Advance(60000);
    EXPECT_EQ(tries, 1);
    EXPECT_FALSE(policy.retrying());
}

TEST(Reconnect, ATryThatReportsItsOwnFailureGoesOnWithTheRun) {
    FakeTimers timers;
    int tries = 0;
    SerialReconnect* self = nullptr;
    // The owner's try reports the failed open back as a lost link, as the
    // window does: that must neither start a second run nor a second timer.
    SerialReconnect policy(timers, [&] {
        ++tries;
        // Called from inside the try, while the run still counts as going on, so it must answer
        // false.
        EXPECT_FALSE(self->lost());
        return tries == 3;
    });
    self = &policy;
    policy.setEnabled(true);
    QSignalSpy back(&policy, &SerialReconnect::linkBack);
    ASSERT_TRUE(policy.lost());
    // Three default intervals: tries at 5, 10 and 15 s, the third of which returns true. A nested
    // run would raise the number of tries or leave a timer pending.
    timers.Advance(15000);
    EXPECT_EQ(tries, 3);
    ASSERT_EQ(back.count(), 1);
    EXPECT_EQ(back.at(0).at(0).toInt(), 3);
    EXPECT_EQ(timers.Pending(), 0u);
}

// The model, the radio and the journal over the port double.
struct LinkParts {
    LinkParts() {
        port.settings().port = "/dev/ttyUSB7";
        // The model gets a bare pointer, so the source must outlive it. Being declared before the
        // model, it is destroyed after it.
        source = std::make_unique<station::SerialSource>(link);
        model.setSource(source.get());
        model.setMode(station::ConnectionMode::Serial);
    }
    FakeTimers timers;
    FakeComPort port;
    // Members are built in the order written, and from here on they take references to earlier
    // ones, so this order must be kept.
    station::StationLink link{port, timers};
    std::unique_ptr<station::SerialSource> source;
    PageMaps pages;
    station::LinkModel model{pages};
    std::string channel;
    station::LineGate gate{link};
    station::RadioSetup radio{gate, model, timers, channel};
    // The port name is fetched through a callback, so the name set in the constructor body, after
    // the journal was built, still appears in the lines.
    station::LinkJournal journal{model, radio, [this] { return port.port(); }};
};

std::size_t Count(const JournalCapture& c, const std::string& text) {
    std::size_t n = 0;
    // Adds 1 for a line that holds the text, however often it occurs in it.
    for (const auto& l : c.lines) n += l.find(text) != std::string::npos;
    return n;
}

TEST(LinkJournalLines, ASilentStationIsOneLineAndItsReturnAnother) {
    LinkParts p;
    JournalCapture capture;
    // Ten misses in a row give one line, which quotes the fourth; the misses after it stay quiet.
    for (int i = 0; i < 10; ++i) p.model.applyPoll(station::PollResult::NoAnswer());
    EXPECT_EQ(Count(capture, "no answer from the station on /dev/ttyUSB7: 4 replies missed"), 1u);
    p.model.applyPoll(station::PollResult::Payload({1, 2}));
    p.model.applyPoll(station::PollResult::Payload({1, 2}));
    EXPECT_EQ(Count(capture, "the station on /dev/ttyUSB7 answers again"), 1u);
    EXPECT_EQ(capture.lines.size(), 2u);
}

TEST(LinkJournalLines, OpenCloseFaultAndChannel) {
    LinkParts p;
    JournalCapture capture;
    p.journal.portOpened();
    p.journal.setRetrySeconds(5);
    // The fault goes in through the model, not through a journal call, so this also checks that
    // the journal listens to the model.
    p.model.applyPoll(station::PollResult::Fault("hang-up"));
    // With a count of tries the line reads "open again after"; without one, as above, it is a
    // plain "opened".
    p.journal.portOpened(3);
    p.journal.openFailed("No such file or directory");
    p.journal.portClosed();
    // Five lines for six calls: setRetrySeconds writes none itself, it only adds the "trying
    // again" ending to the fault line.
    ASSERT_EQ(capture.lines.size(), 5u);
    EXPECT_NE(capture.lines[0].find("serial port /dev/ttyUSB7 opened"), std::string::npos);
    EXPECT_NE(capture.lines[1].find("serial port /dev/ttyUSB7 failed: hang-up; trying again "
                                    "every 5 s"),
              std::string::npos);
    EXPECT_NE(capture.lines[2].find("serial port /dev/ttyUSB7 open again after 3 tries"),
              std::string::npos);
    EXPECT_NE(capture.lines[3].find("cannot open serial port /dev/ttyUSB7: No such file"),
              std::string::npos);
    EXPECT_NE(capture.lines[4].find("serial port /dev/ttyUSB7 closed"), std::string::npos);
}

}  // namespace
