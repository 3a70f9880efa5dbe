// The link model with the port double and fake timers, no window and no
// real waiting: the miss counter, skipped ticks, faults, the readings
// table, and the HC-12 sequences with their outcomes.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>
#include <functional>
#include <optional>

#include "FakeComPort.h"
#include "FakeTimers.h"
#include "LineGate.h"
#include "LinkModel.h"
#include "Radio.h"
#include "StationLink.h"
#include "StationSource.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using station::LinkState;
using station::PollOutcome;

// Checks the link model and the radio setup either by feeding poll results straight into the model
// or by letting it poll through source, gate and link to a port double with prepared replies. An
// answer fills the readings table, repeated misses empty it, and a fault or failed write stops
// polling. The radio sequences reserve the same line from HCATON to HCATOFF, and their outcome
// decides whether polling goes on and what the link state becomes. Replies must be queued before
// the command that takes them, and polls after the first are started by calling tick().
Bytes Packet(const Bytes& payload) {
    // Room for the length in front and the checksum behind: the six bytes of kState become an
    // eight-byte packet that starts with 6.
    Bytes p(payload.size() + 2);
    p.front() = static_cast<std::uint8_t>(payload.size());
    std::copy(payload.begin(), payload.end(), p.begin() + 1);
    // The checksum covers the payload alone, not the length byte; for {0x10, 0x20} it is 0x30.
    p.back() = station::XorChecksum(payload.data(), static_cast<int>(payload.size()));
    return p;
}

// Two pages: temperature (offset 0, (raw − 400) / 10) and humidity
// (offset 2, raw / 10); then pressure on page 1 (offset 4, raw).
PageMaps Pages() {
    // Offsets count bytes, not words, so neighbouring values are two apart. Entries left unset
    // here stay without a reading, which a test checks at r[0][2].
    PageMaps m;
    m.at(0).entries[0] = Data{0, "temp", "T", "", "C", {}, 10, -400};
    m.at(0).entries[1] = Data{2, "humi", "H", "", "%", {}, 10, 0};
    m.at(1).entries[0] = Data{4, "press", "P", "", "hPa", {}, 1, 0};
    return m;
}

// A bare payload, as applyPoll takes it; Packet() has to wrap it for the port. The expected
// readings take words low byte first and split off the top two bits: 0x67, 0xC2 gives 3 and 0x0267
// = 615, and (615 − 400) / 10 = 21.5.
const Bytes kState = {0x67, 0xC2, 0x80, 0x82, 0xF5, 0x03};  // 21.5, 64, 1013

struct Rig {
    // Connected in serial mode, but with no cycle started, so each test decides when polling
    // begins and whether a first poll goes out by itself.
    Rig() {
        port.open();
        model.setSource(&source);
        model.setMode(station::ConnectionMode::Serial);
        model.setLinkState(LinkState::Connected);
    }
    // Runs the event-free clock until the link is idle again.
    void settle() {
        // Link, radio and gate are watched together because work passes between them; the radio's
        // pause, for one, runs with nothing on the wire. The bound of 20,000 fake milliseconds
        // ends the loop if one of them stays busy, and the checks after it then fail instead of
        // the test hanging.
        for (int t = 0; t < 20'000 && (link.busy() || radio.busy() || !gate.idle()); ++t)
            timers.Advance(1);
    }
    // One tick of the cycle and its exchange to the end.
    void poll() {
        // tick() starts an exchange and returns before the answer is in, so the table may be read
        // after settle(), not before.
        model.tick();
        settle();
    }
    bool anyReading() const {
        for (const auto& page : model.readings())
            for (const Reading& r : page)
                if (r.present) return true;
        return false;
    }

    // Order matters: each object below is built from ones above it, down to the radio, which needs
    // the gate, the model, the timers and the label. The label lives here so that tests can preset
    // it and see it change.
    PageMaps pages = Pages();
    FakeComPort port;
    FakeTimers timers;
    std::string channelLabel;
    station::StationLink link{port, timers};
    station::LineGate gate{link};
    station::GateSource source{gate};
    station::LinkModel model{pages};
    station::RadioSetup radio{gate, model, timers, channelLabel};
};

TEST(LinkModel, AnAnswerFillsTheReadingsTable) {
    Rig rig;
    rig.port.replies.push_back(Packet(kState));
    // false holds back the poll that would otherwise go out at once, so the tick in poll() is the
    // one that takes the prepared reply.
    rig.model.startPolling(station::kSerialPollMs, false);
    rig.poll();
    const Readings& r = rig.model.readings();
    EXPECT_EQ(r[0][0], (Reading{true, 21.5f, 3}));
    // 0x80, 0x82 splits into 2 and 0x0280 = 640, which divided by 10 is 64.
    EXPECT_EQ(r[0][1], (Reading{true, 64.f, 2}));
    EXPECT_EQ(r[1][0], (Reading{true, 1013.f, 0}));
    EXPECT_FALSE(r[0][2].present);  // no entry there
}

TEST(LinkModel, NoValueAndWordsBeyondThePayloadEmptyTheirEntries) {
    struct Case {
        const char* name;
        Bytes payload;
        bool temp, humi, press;
    };
    // 0xFF, 0xFF in the humidity word stands for no value. A single byte does not complete even
    // the first word, so that answer empties the three entries.
    const Case cases[] = {
        {"whole", kState, true, true, true},
        {"humidityNoValue", {0x67, 0xC2, 0xFF, 0xFF, 0xF5, 0x03}, true, false, true},
        // Words beyond the payload have no value, however many.
        // Four bytes: the pressure word is not there, so it has no value
        // (it is not shown as addend / divisor).
        {"pressureBeyondThePayload", {0x67, 0xC2, 0x80, 0x82}, true, true, false},
        {"oneByteOnly", {0x67}, false, false, false},
    };
    for (const Case& c : cases) {
        Rig rig;
        // The whole payload goes first to fill the entries; an absent one afterwards was emptied
        // by the second answer and not just left unfilled.
        rig.model.applyPoll(station::PollResult::Payload(kState));
        rig.model.applyPoll(station::PollResult::Payload(c.payload));
        const Readings& r = rig.model.readings();
        EXPECT_EQ(r[0][0].present, c.temp) << c.name;
        EXPECT_EQ(r[0][1].present, c.humi) << c.name;
        EXPECT_EQ(r[1][0].present, c.press) << c.name;
    }
}

// The count stops at 3: the fourth miss returns Cleared without raising it, and so do those after
// it. One answer sets it back to 0, and the next run of misses gets the same three of grace.
TEST(LinkModel, ThreeMissesKeepTheValuesTheFourthEmptiesAnAnswerResetsTheCount) {
    Rig rig;
    const auto answer = station::PollResult::Payload(kState);
    const auto miss = station::PollResult::NoAnswer();
    struct Step {
        const station::PollResult* result;
        PollOutcome outcome;
        unsigned missed;
        bool shown;
    };
    const Step steps[] = {
        {&answer, PollOutcome::Reply, 0, true},  {&miss, PollOutcome::Missed, 1, true},
        {&miss, PollOutcome::Missed, 2, true},   {&miss, PollOutcome::Missed, 3, true},
        {&miss, PollOutcome::Cleared, 3, false}, {&miss, PollOutcome::Cleared, 3, false},
        {&answer, PollOutcome::Reply, 0, true},  {&miss, PollOutcome::Missed, 1, true},
        {&miss, PollOutcome::Missed, 2, true},   {&miss, PollOutcome::Missed, 3, true},
        {&miss, PollOutcome::Cleared, 3, false},
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(rig.model.applyPoll(*s.result), s.outcome) << "step " << i;
        EXPECT_EQ(rig.model.missedReplies(), s.missed) << "step " << i;
        EXPECT_EQ(rig.anyReading(), s.shown) << "step " << i;
        ++i;
    }
    // Silence empties the table but leaves the link state alone, unlike a fault or a failed write.
    EXPECT_EQ(rig.model.linkState(), LinkState::Connected);
}

TEST(LinkModel, ACountLeftAtThreeEmptiesAtTheFirstMissOfTheNextLink) {
    Rig rig;
    for (int i = 0; i < 3; ++i) rig.model.applyPoll(station::PollResult::NoAnswer());
    rig.model.stopPolling();
    rig.model.startPolling(station::kSerialPollMs, false);
    rig.model.applyPoll(station::PollResult::Payload({0x00}));  // n > 0 but too short
    // The single byte fills no entry, yet it is an answer and wipes the three misses from before
    // the restart. Three more are then tolerated, and the fourth returns Cleared.
    EXPECT_EQ(rig.model.missedReplies(), 0u);
    for (int i = 0; i < 3; ++i) rig.model.applyPoll(station::PollResult::NoAnswer());
    EXPECT_EQ(rig.model.applyPoll(station::PollResult::NoAnswer()), PollOutcome::Cleared);
}

TEST(LinkModel, TheFirstPollGoesOutAtOnceAndATickInsideAnExchangeIsSkipped) {
    Rig rig;  // the station never answers
    QSignalSpy polling(&rig.model, &station::LinkModel::pollingChanged);
    // Without the second argument the first poll does not wait for an interval. It is queued,
    // though, and reaches the port when the timers next run.
    rig.model.startPolling(station::kSerialPollMs);
    EXPECT_EQ(polling.count(), 1);
    rig.timers.Advance(0);
    EXPECT_EQ(rig.port.written(), std::vector<std::string>{"at+state?"});
    // Ticks at 250 ms fall inside the 500 ms wait: skipped, nothing sent.
    rig.timers.Advance(250);
    // A skipped tick is counted and returns false; it is not kept for later. The total of two
    // writes at the end shows that it sent nothing.
    EXPECT_FALSE(rig.model.tick());
    EXPECT_EQ(rig.model.skippedTicks(), 1);
    // 250 + 250 ms completes the wait, so the exchange ends as the first miss and the source is
    // free for the next tick.
    rig.timers.Advance(250);
    EXPECT_EQ(rig.model.missedReplies(), 1u);
    EXPECT_TRUE(rig.model.tick());
    rig.timers.Advance(0);
    EXPECT_EQ(rig.port.written().size(), 2u);
}

TEST(LinkModel, APortFaultStopsPollingOnceEmptiesTheReadingsAndShowsTheError) {
    Rig rig;
    QSignalSpy faults(&rig.model, &station::LinkModel::faultReported);
    rig.model.applyPoll(station::PollResult::Payload(kState));
    rig.model.startPolling(station::kSerialPollMs, false);
    rig.model.tick();
    // Lets the query reach the wire, so the fault strikes inside an exchange and not between two.
    rig.timers.Advance(5);
    rig.port.fail("hang-up");
    EXPECT_EQ(faults.count(), 1);
    EXPECT_FALSE(rig.model.polling());
    EXPECT_FALSE(rig.anyReading());
    EXPECT_EQ(rig.model.linkState(), LinkState::Error);
    // No tick runs any more; a stray one does nothing.
    EXPECT_FALSE(rig.model.tick());
    // Long enough for the wait of the broken exchange to run out, which must not bring a second
    // report.
    rig.timers.Advance(5000);
    EXPECT_EQ(faults.count(), 1);
    EXPECT_EQ(station::CommunicationFaultText(true, "COM3"),
              "Wystąpił błąd komunikacji z urządzeniem na porcie COM3");
    EXPECT_EQ(station::CommunicationFaultText(false, "COM3"),
              "Wystąpił błąd zdalnej komunikacji XMPP");
}

TEST(LinkModel, AFailedWriteStopsPollingAndNoLongerLooksLive) {
    Rig rig;
    QSignalSpy writeFailed(&rig.model, &station::LinkModel::writeFailed);
    rig.model.applyPoll(station::PollResult::Payload(kState));
    rig.port.shortWrite = true;
    // The poll sent at once meets the short write during settle(). It is told through writeFailed,
    // but the effects match those of a fault: polling stopped, table empty, link in Error.
    rig.model.startPolling(station::kSerialPollMs);
    rig.settle();
    EXPECT_EQ(writeFailed.count(), 1);
    EXPECT_FALSE(rig.model.polling());
    EXPECT_FALSE(rig.anyReading());
    EXPECT_EQ(rig.model.linkState(), LinkState::Error);
}

TEST(LinkModel, ModeFlagsAndTheClientWay) {
    Rig rig;
    struct Case {
        station::ConnectionMode mode;
        bool serial, client, server;
    };
    // Serial and server do not exclude each other: Server sets both flags, so a check of
    // serialMode() covers the serving role as well.
    for (const Case c : {Case{station::ConnectionMode::Idle, false, false, false},
                         Case{station::ConnectionMode::Serial, true, false, false},
                         Case{station::ConnectionMode::Client, false, true, false},
                         Case{station::ConnectionMode::Server, true, false, true}}) {
        rig.model.setMode(c.mode);
        EXPECT_EQ(rig.model.serialMode(), c.serial);
        EXPECT_EQ(rig.model.clientMode(), c.client);
        EXPECT_EQ(rig.model.serverMode(), c.server);
    }
    // Answers from another way of polling are taken the same; in the client
    // role each one turns the receiving light over.
    rig.model.setMode(station::ConnectionMode::Client);
    // The start value is read and not assumed; one answer flips it and a second brings it back.
    const bool before = rig.model.rxBlink();
    rig.model.applyPoll(station::PollResult::Payload(kState));
    EXPECT_NE(rig.model.rxBlink(), before);
    rig.model.applyPoll(station::PollResult::Payload(kState));
    EXPECT_EQ(rig.model.rxBlink(), before);
    EXPECT_TRUE(rig.anyReading());
}

// --- HC-12 sequences -------------------------------------------------

// The link every feed shows, step by step: each step's event, and the
// link after it (a change is signalled once).
TEST(LinkModel, TheFeedsLinkFollowsModeLinkAndAnswers) {
    const PageMaps pages = Pages();
    station::LinkModel model(pages);
    QSignalSpy changes(&model, &station::LinkModel::feedLinkChanged);
    using station::ConnectionMode;
    using station::FeedLink;
    using station::PollResult;
    const Bytes payload = {0x75, 0x02, 0x58, 0x02, 0x10, 0x00};
    struct Step {
        const char* what;
        std::function<void()> act;
        FeedLink link;
    };
    // The steps share one model and build on what earlier ones left, so their order cannot change.
    // "serving" alters the mode but not the link and must stay silent; a client copy remains
    // Closed even when connected.
    const Step steps[] = {
        {"the port opens", [&] { model.setMode(ConnectionMode::Serial); }, FeedLink::Closed},
        {"connected", [&] { model.setLinkState(LinkState::Connected); }, FeedLink::Ok},
        {"one miss keeps the values", [&] { model.applyPoll(PollResult::NoAnswer()); },
         FeedLink::Ok},
        {"the misses that empty the gauges",
         [&] {
             // With the miss from the step before, these three make four, and the fourth is the
             // one that empties the table.
             for (int i = 0; i < 3; ++i) model.applyPoll(PollResult::NoAnswer());
         },
         FeedLink::NoAnswer},
        {"an answer", [&] { model.applyPoll(PollResult::Payload(payload)); }, FeedLink::Ok},
        {"serving", [&] { model.setMode(ConnectionMode::Server); }, FeedLink::Ok},
        {"a port fault", [&] { model.applyPoll(PollResult::Fault("x")); }, FeedLink::Fault},
        {"closed", [&] { model.setLinkState(LinkState::Disconnected); }, FeedLink::Closed},
        {"a client copy",
         [&] {
             model.setMode(ConnectionMode::Client);
             model.setLinkState(LinkState::Connected);
         },
         FeedLink::Closed},
    };
    FeedLink before = model.feedLink();
    int signalled = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(model.feedLink(), s.link);
        if (s.link != before) {
            ++signalled;
            // ASSERT, because the next line takes the last entry of the spy, which must exist.
            ASSERT_EQ(changes.count(), signalled);
            EXPECT_EQ(changes.last().at(0).value<FeedLink>(), s.link);
        }
        // Checked for unchanged steps too, where signalling the same link again would push the
        // count too high.
        EXPECT_EQ(changes.count(), signalled);
        before = s.link;
    }
}

// The readings' age: none while empty, from the answer on.
TEST(LinkModel, TheReadingsKnowTheirAge) {
    const PageMaps pages = Pages();
    station::LinkModel model(pages);
    model.setMode(station::ConnectionMode::Serial);
    EXPECT_FALSE(model.readingAge().has_value());
    model.applyPoll(station::PollResult::Payload({0x75, 0x02}));
    ASSERT_TRUE(model.readingAge().has_value());
    // The model is given no test clock, so the age cannot be matched exactly; a minute is a loose
    // ceiling.
    EXPECT_LT(model.readingAge()->count(), 60000);
    model.clearReadings();
    EXPECT_FALSE(model.readingAge().has_value());
}

TEST(RadioSetup, ReadsTheChannelInOneBracketThenPollsAtOnce) {
    Rig rig;
    QSignalSpy read(&rig.radio, &station::RadioSetup::channelRead);
    rig.port.replies = {{'O', 'K', '\r', '\n'},
                        {'O', 'K', '+', 'R', 'C', '0', '0', '5', '\r', '\n'},
                        {'O', 'K', '\r', '\n'}};
    rig.model.startPolling(station::kSerialPollMs, false);
    rig.radio.afterOpen(true);
    // The label is set at once, before the module has been asked, and changes to the real channel
    // when the answer is in.
    EXPECT_EQ(rig.channelLabel, "C000");
    rig.timers.Advance(station::kRadioPauseMs - 1);
    EXPECT_TRUE(rig.port.writes.empty());  // the module's pause first
    rig.settle();
    // The closing at+state? comes without a call to tick(): a clean bracket starts the next poll
    // itself. There is no fourth reply, and that single miss does not stop polling.
    EXPECT_EQ(rig.port.written(),
              (std::vector<std::string>{"HCATON", "AT+RC\r\n", "HCATOFF", "at+state?"}));
    ASSERT_EQ(read.count(), 1);
    EXPECT_EQ(read.at(0).at(0).toInt(), 5);
    EXPECT_EQ(rig.channelLabel, "C005");
    EXPECT_TRUE(rig.model.polling());
}

TEST(RadioSetup, AClientsQueryDuringTheBracketWaitsForHcatoff) {
    Rig rig;
    rig.port.replies = {{'O', 'K', '\r', '\n'},
                        {'O', 'K', '+', 'R', 'C', '0', '0', '5', '\r', '\n'},
                        {'O', 'K', '\r', '\n'}};
    rig.port.replies.push_back(Packet(kState));
    rig.radio.afterOpen(true);
    rig.timers.Advance(station::kRadioPauseMs);
    ASSERT_EQ(rig.port.written().size(), 1u);
    EXPECT_EQ(rig.port.written()[0], "HCATON");
    bool answered = false;
    // Asked after HCATON is out, so the line is reserved. The query is accepted but has to wait;
    // written now, it would land among the module's own commands.
    rig.gate.queryState("ala@example.org/okno", [&](const station::PollResult& r) {
        answered = r.kind == station::PollResult::Kind::Payload;
    });
    rig.settle();
    EXPECT_EQ(rig.port.written(),
              (std::vector<std::string>{"HCATON", "AT+RC\r\n", "HCATOFF", "at+state?"}));
    EXPECT_TRUE(answered);
    EXPECT_FALSE(rig.gate.reserved());
}

TEST(RadioSetup, WithoutTheModulesNothingIsSent) {
    Rig rig;
    // The label still gets its starting value, though no command follows.
    rig.radio.afterOpen(false);
    rig.timers.Advance(1000);
    EXPECT_TRUE(rig.port.writes.empty());
    EXPECT_EQ(rig.channelLabel, "C000");
}

TEST(RadioSetup, AnUnansweredStepLeavesPollingStoppedAndTheLinkInError) {
    struct Case {
        const char* name;
        std::vector<std::string> replies;  // one per command; "" is silence
        std::vector<std::string> wire;
        bool failed;
    };
    // The wire stops at the step that got no answer: a silent AT+RC is not followed by HCATOFF.
    // Silence to HCATON is not counted as a failed bracket.
    const Case cases[] = {
        {"hcatonUnanswered", {""}, {"HCATON"}, false},
        {"channelReadUnanswered", {"OK\r\n", ""}, {"HCATON", "AT+RC\r\n"}, true},
        {"hcatoffUnanswered",
         {"OK\r\n", "OK+RC005\r\n", ""},
         {"HCATON", "AT+RC\r\n", "HCATOFF"},
         true},
    };
    for (const Case& c : cases) {
        Rig rig;
        QSignalSpy failed(&rig.radio, &station::RadioSetup::bracketFailed);
        rig.model.applyPoll(station::PollResult::Payload(kState));
        // An empty string becomes an empty reply, which takes up its command's turn but sends
        // nothing.
        for (const auto& r : c.replies) rig.port.replies.emplace_back(r.begin(), r.end());
        rig.model.startPolling(station::kSerialPollMs, false);
        rig.radio.afterOpen(true);
        rig.settle();
        EXPECT_EQ(rig.port.written(), c.wire) << c.name;
        EXPECT_EQ(failed.count(), c.failed ? 1 : 0) << c.name;
        // An unanswered HCATON leaves the module alone: polling runs on.
        EXPECT_EQ(rig.model.polling(), !c.failed) << c.name;
        EXPECT_EQ(rig.model.linkState(), c.failed ? LinkState::Error : LinkState::Connected)
            << c.name;
        EXPECT_EQ(rig.anyReading(), !c.failed) << c.name;
    }
}

TEST(RadioSetup, ChannelChangeTakesTheModulesWordForIt) {
    struct Case {
        const char* name;
        std::string answer;
        bool taken;
    };
    for (const Case& c : {Case{"ok", "OK+C042\r\n", true}, Case{"error", "ERROR\r\n", false}}) {
        Rig rig;
        QSignalSpy taken(&rig.radio, &station::RadioSetup::channelTaken);
        // Preset, so that the refused case can show the old channel being kept.
        rig.channelLabel = "C005";
        rig.port.replies = {{'O', 'K', '\r', '\n'},
                            Bytes(c.answer.begin(), c.answer.end()),
                            {'O', 'K', '\r', '\n'}};
        rig.model.startPolling(station::kSerialPollMs, false);
        rig.radio.setChannel("C042");
        rig.settle();
        // The wire is the same in both cases: ERROR is still an answer, so the bracket is closed
        // with HCATOFF and polling goes on. Just the label and the signal depend on what it says.
        EXPECT_EQ(rig.port.written(),
                  (std::vector<std::string>{"HCATON", "AT+C042\r\n", "HCATOFF", "at+state?"}))
            << c.name;
        EXPECT_EQ(taken.count(), c.taken ? 1 : 0) << c.name;
        EXPECT_EQ(rig.channelLabel, c.taken ? "C042" : "C005") << c.name;
        EXPECT_TRUE(rig.model.polling()) << c.name;
        EXPECT_EQ(rig.model.linkState(), LinkState::Connected) << c.name;
    }
}

TEST(RadioSetup, ALaterCleanBracketBringsTheLinkBack) {
    Rig rig;
    rig.port.replies = {{'O', 'K', '\r', '\n'}, {}};  // set command unanswered
    rig.model.startPolling(station::kSerialPollMs, false);
    rig.radio.setChannel("C010");
    rig.settle();
    EXPECT_EQ(rig.model.linkState(), LinkState::Error);
    EXPECT_FALSE(rig.model.polling());
    EXPECT_EQ(rig.channelLabel, "");  // not taken: the label keeps its value

    // Fresh replies for a second bracket. Here the set command gets a plain OK without the channel
    // in it, which also counts as taken.
    rig.port.replies = {{'O', 'K', '\r', '\n'}, {'O', 'K', '\r', '\n'}, {'O', 'K', '\r', '\n'}};
    rig.radio.setChannel("C011");
    rig.settle();
    // One clean bracket clears the Error left by the broken one and switches polling on again,
    // with no call to startPolling().
    EXPECT_EQ(rig.model.linkState(), LinkState::Connected);
    EXPECT_TRUE(rig.model.polling());
    EXPECT_EQ(rig.channelLabel, "C011");
}

}  // namespace
