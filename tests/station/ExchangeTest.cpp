// Single exchanges on the port double: packet checks, line answers, the
// failed write, and the mode flags that choose the way.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Exchange.h"
#include "FakeComPort.h"
#include "FakeHost.h"
#include "Radio.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A packet of n payload bytes 1, 2, … with its right checksum.
Bytes GoodPacket(int n) {
    Bytes p{static_cast<std::uint8_t>(n)};
    for (int i = 1; i <= n; ++i) p.push_back(static_cast<std::uint8_t>(i));
    p.push_back(station::XorChecksum(p.data() + 1, n));
    return p;
}

struct PacketCase {
    const char* name;
    Bytes reply;
    int n;  // expected result of the query
};

class PacketCheck : public ::testing::TestWithParam<PacketCase> {};

TEST_P(PacketCheck, QueryGivesThePayloadOnlyForAWholePacketWithItsChecksum) {
    const PacketCase& c = GetParam();
    FakeComPort port;
    port.open();
    port.replies.push_back(c.reply);
    FakeHost host;
    station::ReplyBuffer payload{};
    EXPECT_EQ(station::QueryStation(port, host, "at+state?", payload), c.n);
    if (c.n > 0) {
        EXPECT_EQ(std::memcmp(payload.data(), c.reply.data() + 1, c.n), 0);
    }
    // One purge and one write of exactly the command.
    EXPECT_EQ(port.purges, 1);
    ASSERT_EQ(port.writes.size(), 1u);
    EXPECT_EQ(std::string(port.writes[0].begin(), port.writes[0].end()), "at+state?");
    EXPECT_TRUE(host.boxes.boxes.empty());
    EXPECT_TRUE(host.polling);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PacketCheck,
    ::testing::Values(PacketCase{"valid", {0x02, 0x10, 0x20, 0x30}, 2},
                      PacketCase{"checksumMismatch", {0x02, 0x10, 0x20, 0x31}, 0},
                      PacketCase{"tooShort", {0x03, 0x10, 0x20, 0x30}, 0},
                      PacketCase{"emptyPacket", {0x00, 0x00}, 0}, PacketCase{"nothing", {}, 0},
                      PacketCase{"thirtyBytePayloadFillsTheBuffer", GoodPacket(30), 30},
                      PacketCase{"thirtyThreeBytesIsTooLong", GoodPacket(31), 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct LineCase {
    const char* name;
    std::string reply;
    bool ok;
    std::string text;
};

class LineAnswer : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineAnswer, EndsAtTheFirstLineFeed) {
    const LineCase& c = GetParam();
    FakeComPort port;
    port.open();
    port.replies.emplace_back(c.reply.begin(), c.reply.end());
    FakeHost host;
    station::ReplyBuffer answer{};
    EXPECT_EQ(station::SendLineCommand(port, host, "AT+RC\r\n", answer), c.ok);
    if (c.ok) {
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(answer.data())), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LineAnswer,
    ::testing::Values(LineCase{"crStaysInTheText", "OK+RC005\r\n", true, "OK+RC005\r"},
                      LineCase{"restAfterTheLineFeedIsDropped", "OK\nmore", true, "OK"},
                      LineCase{"noLineFeed", "OK", false, ""},
                      LineCase{"noLineFeedInThirtyTwoBytes", std::string(40, 'x') + "\n", false,
                               ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Exchange, FailedWriteStopsPollingAndSaysSo) {
    FakeComPort port;
    port.open();
    port.shortWrite = true;
    FakeHost host;
    station::ReplyBuffer payload{};
    EXPECT_EQ(station::QueryStation(port, host, "at+state?", payload), 0);
    EXPECT_FALSE(host.polling);
    ASSERT_EQ(host.boxes.boxes.size(), 1u);
    EXPECT_EQ(host.boxes.boxes[0].kind, "warning");
    EXPECT_EQ(host.boxes.boxes[0].caption, "Błąd portu szeregowego");
    EXPECT_EQ(host.boxes.boxes[0].text, "Wysyłanie danych zakończone niepowodzeniem!");
}

TEST(Exchange, TheSerialWayWinsAndWithoutItNothingIsSent) {
    struct Case {
        bool serial, xmpp;
        int n;
    };
    for (const Case c : {Case{true, true, 2}, Case{false, true, 0}, Case{false, false, 0}}) {
        FakeComPort port;
        port.open();
        port.replies.push_back({0x02, 0x10, 0x20, 0x30});
        FakeHost host;
        host.serial = c.serial;
        host.xmpp = c.xmpp;
        station::ReplyBuffer payload{};
        EXPECT_EQ(station::QueryStation(port, host, "at+state?", payload), c.n)
            << c.serial << c.xmpp;
        EXPECT_EQ(port.writes.size(), c.serial ? 1u : 0u);
        EXPECT_TRUE(host.polling);
    }
}

TEST(Exchange, PortFaultsGoOnToTheCaller) {
    FakeComPort port;
    port.open();
    port.faultCode = 3;
    FakeHost host;
    station::ReplyBuffer payload{};
    EXPECT_THROW(station::QueryStation(port, host, "at+state?", payload), EComPort);
}

TEST(Exchange, QuietGapIsFourCharactersButNeverUnderTwentyMs) {
    SerialSettings s;
    EXPECT_EQ(station::InterCharGapMs(s), 20);  // 9600 baud: 4.2 ms
    s.baudRate = "1200";
    EXPECT_EQ(station::InterCharGapMs(s), 34);
    s.baudRate = "110";
    EXPECT_EQ(station::InterCharGapMs(s), 364);
}

TEST(Radio, ChannelAnswers) {
    struct Case {
        const char* answer;
        std::optional<int> channel;
    };
    for (const Case c :
         {Case{"OK+RC005\r", 5}, Case{"OK+RC000", 0}, Case{"OK+RC127", 127}, Case{"OK+RC1234", 123},
          Case{"OK+RC", std::nullopt}, Case{"OK+RC-5", std::nullopt}, Case{"ERROR", std::nullopt},
          Case{"ok+rc005", std::nullopt}})
        EXPECT_EQ(station::ParseChannelAnswer(c.answer), c.channel) << c.answer;
    EXPECT_EQ(station::ChannelName(5), "C005");
    EXPECT_EQ(station::ChannelName(127), "C127");
}

}  // namespace
