// The station link on a real port: a pseudo-terminal with the station
// simulator behind it, every byte paced at 9600 baud, real timers.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "PosixComPort.h"
#include "StationLink.h"
#include "StationSim.h"
#include "StationSource.h"
#include "Timers.h"
#include "WaitUntil.h"

namespace {

// A port opened on the simulator's pty at 9600 baud.
struct SimLink {
    // The simulator is the first member, so its path is known before the port is set up. When it
    // did not start, the port stays closed and the connected() checks in the tests report it.
    explicit SimLink(QStringList options = {}) : sim(std::move(options)) {
        port.settings().port = sim.path();
        port.settings().baudRate = "9600";
        if (!sim.path().empty()) port.open();
    }
    // One state query, waited for on the event loop.
    std::optional<station::PollResult> query() {
        // Filled by the callback while WaitUntil runs the event loop. It stays empty if no outcome
        // comes within 10 s, so callers check the optional before reading the result.
        std::optional<station::PollResult> got;
        source.query("at+state?", [&](const station::PollResult& r) { got = r; });
        WaitUntil([&] { return got.has_value(); }, 10000);
        return got;
    }
    StationSim sim;
    PosixComPort port;
    QtTimers timers;
    station::StationLink link{port, timers};
    station::SerialSource source{link};
};

TEST(SimulatorExchange, QueryReturnsThePayloadTheStationSent) {
    SimLink link;
    ASSERT_TRUE(link.port.connected());
    for (int round = 0; round < 3; ++round) {
        const auto r = link.query();
        ASSERT_TRUE(r);
        // One query makes one "state " event, and waitFor consumes what it reads, so each round is
        // compared with its own packet.
        const auto sent = link.sim.waitFor("state ");
        ASSERT_TRUE(sent);
        const auto packet = FromHex(*sent);
        ASSERT_EQ(packet.size(), 12u);
        ASSERT_EQ(r->kind, station::PollResult::Kind::Payload);
        ASSERT_EQ(r->payload.size(), 10u);
        // The packet has 12 bytes and the payload is bytes 1 to 10, without the first and the last
        // byte.
        EXPECT_EQ(std::memcmp(r->payload.data(), packet.data() + 1, 10), 0);
    }
}

class SimulatorFault : public ::testing::TestWithParam<const char*> {};

// Silence, a short packet, a wrong checksum and garbage look the same to the caller: NoAnswer, not
// Fault, since the port itself still works.
TEST_P(SimulatorFault, GivesNoPayload) {
    SimLink link({QString::fromLatin1(GetParam())});
    ASSERT_TRUE(link.port.connected());
    const auto r = link.query();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->kind, station::PollResult::Kind::NoAnswer);
    EXPECT_TRUE(link.sim.waitFor("command "));  // it did hear the command
}

INSTANTIATE_TEST_SUITE_P(Faults, SimulatorFault,
                         ::testing::Values("--silent", "--short", "--bad-checksum", "--garbage"),
                         [](const auto& info) {
                             // Skips the leading "--", and the next line drops the other dashes,
                             // since test names may not hold them: "--bad-checksum" becomes
                             // "badchecksum".
                             std::string name = info.param + 2;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(SimulatorExchange, LateAnswerAfterTheWaitIsPurgedByTheNextExchange) {
    // 700 ms is longer than the link waits for the first byte, so the first query ends before its
    // answer arrives.
    SimLink link({QStringLiteral("--late"), QStringLiteral("700")});
    const auto late = link.query();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->kind, station::PollResult::Kind::NoAnswer);
    link.sim.control("");                    // answers on time again
    // Without this wait the second query could go out before the stale bytes arrive, and the purge
    // would not be tested.
    ASSERT_TRUE(link.sim.waitFor("sent "));  // the late packet is on the line
    const auto r = link.query();
    ASSERT_TRUE(r);
    ASSERT_EQ(r->kind, station::PollResult::Kind::Payload);
    // The wait for "sent " has consumed the events up to it, so this is the packet of the second
    // query and not the late one.
    const auto sent = link.sim.waitFor("state ");
    ASSERT_TRUE(sent);
    EXPECT_EQ(std::memcmp(r->payload.data(), FromHex(*sent).data() + 1, 10), 0);
}

TEST(SimulatorExchange, ReopeningThePortKeepsTheLineUsable) {
    SimLink link;
    for (int i = 0; i < 3; ++i) {
        link.port.close();
        // Drops what the link still holds from before the close, so the query after reopening
        // starts from a clean state.
        link.link.cancel();
        link.port.open();
        const auto r = link.query();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, station::PollResult::Kind::Payload) << i;
    }
}

TEST(SimulatorExchange, AnUnpluggedStationIsOnePortFault) {
    SimLink link;
    ASSERT_TRUE(link.query());
    link.sim.control("unplug\n");
    ASSERT_TRUE(link.sim.waitFor("unplugged"));
    const auto r = link.query();
    ASSERT_TRUE(r);
    // A dead line is told apart from a silent station: Fault with a text, where the silent one
    // gives NoAnswer.
    EXPECT_EQ(r->kind, station::PollResult::Kind::Fault);
    EXPECT_FALSE(r->text.empty());
    EXPECT_TRUE(link.port.connected());  // open until the user closes it
}

}  // namespace
