// The exchange on a real port: a pseudo-terminal with the station
// simulator behind it, every byte paced at 9600 baud.
#include <gtest/gtest.h>

#include <cstring>

#include "Exchange.h"
#include "FakeHost.h"
#include "QtComPort.h"
#include "StationSim.h"

namespace {

// A port opened on the simulator's pty at 9600 baud.
struct SimLink {
    explicit SimLink(QStringList options = {}) : sim(std::move(options)) {
        port.settings().port = sim.path();
        port.settings().baudRate = "9600";
        if (!sim.path().empty()) port.open();
    }
    StationSim sim;
    QtComPort port;
    FakeHost host;
};

TEST(SimulatorExchange, QueryReturnsThePayloadTheStationSent) {
    SimLink link;
    ASSERT_TRUE(link.port.connected());
    for (int round = 0; round < 3; ++round) {
        station::ReplyBuffer payload{};
        const int n = station::QueryStation(link.port, link.host, "at+state?", payload);
        const auto sent = link.sim.waitFor("state ");
        ASSERT_TRUE(sent);
        const auto packet = FromHex(*sent);
        ASSERT_EQ(packet.size(), 12u);
        ASSERT_EQ(n, 10);
        EXPECT_EQ(std::memcmp(payload.data(), packet.data() + 1, 10), 0);
    }
    EXPECT_TRUE(link.host.boxes.boxes.empty());
}

class SimulatorFault : public ::testing::TestWithParam<const char*> {};

TEST_P(SimulatorFault, GivesNoPayloadAndNoMessage) {
    SimLink link({QString::fromLatin1(GetParam())});
    ASSERT_TRUE(link.port.connected());
    station::ReplyBuffer payload{};
    EXPECT_EQ(station::QueryStation(link.port, link.host, "at+state?", payload), 0);
    EXPECT_TRUE(link.sim.waitFor("command "));  // it did hear the command
    EXPECT_TRUE(link.host.boxes.boxes.empty());
    EXPECT_TRUE(link.host.polling);
}

INSTANTIATE_TEST_SUITE_P(Faults, SimulatorFault,
                         ::testing::Values("--silent", "--short", "--bad-checksum", "--garbage"),
                         [](const auto& info) {
                             std::string name = info.param + 2;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(SimulatorExchange, LateAnswerAfterTheWaitIsPurgedByTheNextExchange) {
    SimLink link({QStringLiteral("--late"), QStringLiteral("700")});
    station::ReplyBuffer payload{};
    EXPECT_EQ(station::QueryStation(link.port, link.host, "at+state?", payload), 0);
    link.sim.control("");                    // answers on time again
    ASSERT_TRUE(link.sim.waitFor("sent "));  // the late packet is on the line
    EXPECT_EQ(station::QueryStation(link.port, link.host, "at+state?", payload), 10);
    const auto sent = link.sim.waitFor("state ");
    ASSERT_TRUE(sent);
    EXPECT_EQ(std::memcmp(payload.data(), FromHex(*sent).data() + 1, 10), 0);
}

TEST(SimulatorExchange, ReopeningThePortKeepsTheLineUsable) {
    SimLink link;
    station::ReplyBuffer payload{};
    for (int i = 0; i < 3; ++i) {
        link.port.close();
        link.port.open();
        EXPECT_EQ(station::QueryStation(link.port, link.host, "at+state?", payload), 10) << i;
    }
}

}  // namespace
