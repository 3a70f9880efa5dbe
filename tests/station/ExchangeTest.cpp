// The reply reader fed byte by byte, and single exchanges of the station
// link on the port double with fake timers: packet checks, line answers,
// the first-byte wait, the quiet gap, a failed write and port faults, and
// how few notices a packet takes.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "Exchange.h"
#include "FakeComPort.h"
#include "FakeTimers.h"
#include "Radio.h"
#include "ReplyReader.h"
#include "StationLink.h"
#include "StationSource.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A packet of n payload bytes 1, 2, … with its right checksum.
Bytes GoodPacket(int n) {
    Bytes p{static_cast<std::uint8_t>(n)};
    for (int i = 1; i <= n; ++i) p.push_back(static_cast<std::uint8_t>(i));
    p.push_back(station::XorChecksum(p.data() + 1, n));
    return p;
}

// The link on the double, with the time under the test's hand.
// The port looks by the clock as the real one does, unless it is to hold
// bytes by count alone (a line's minimum read count).
struct Rig {
    explicit Rig(bool lookByClock = true) {
        port.open();
        if (lookByClock) port.lookBy(timers);
    }
    FakeComPort port;
    FakeTimers timers;
    station::StationLink link{port, timers};
    station::SerialSource source{link};

    // Runs one state query to its end; nothing if it never ends.
    std::optional<station::PollResult> query(int maxMs = 10'000) {
        std::optional<station::PollResult> got;
        source.query("at+state?", [&](const station::PollResult& r) { got = r; });
        for (int t = 0; !got && t < maxMs; ++t) timers.Advance(1);
        return got;
    }
    std::optional<station::ExchangeResult> line(const std::string& command, int maxMs = 10'000) {
        std::optional<station::ExchangeResult> got;
        link.exchange(command, station::ReplyEnd::Line,
                      [&](const station::ExchangeResult& r) { got = r; });
        for (int t = 0; !got && t < maxMs; ++t) timers.Advance(1);
        return got;
    }
};

TEST(ReplyReader, SaysWhenAReplyIsComplete) {
    struct Case {
        const char* name;
        station::ReplyEnd end;
        Bytes bytes;
        int completeAfter;  // bytes fed one at a time until complete; 0: never
    };
    const Case cases[] = {
        {"packetOfTwo", station::ReplyEnd::Packet, {0x02, 0x10, 0x20, 0x30}, 4},
        {"emptyPacket", station::ReplyEnd::Packet, {0x00, 0x00}, 2},
        {"packetStillShort", station::ReplyEnd::Packet, {0x05, 1, 2}, 0},
        {"lengthByteBeyondTheBuffer", station::ReplyEnd::Packet, Bytes(40, 0xF0), 32},
        {"lineEndsAtLineFeed", station::ReplyEnd::Line, {'O', 'K', '\r', '\n', 'x'}, 4},
        {"lineWithoutLineFeed", station::ReplyEnd::Line, {'O', 'K'}, 0},
        {"fullBufferEndsALine", station::ReplyEnd::Line, Bytes(40, 'x'), 32},
    };
    for (const Case& c : cases) {
        station::ReplyReader reader;
        reader.start(c.end);
        int after = 0;
        for (std::size_t i = 0; i < c.bytes.size() && !after; ++i)
            if (reader.feed(&c.bytes[i], 1)) after = static_cast<int>(i) + 1;
        EXPECT_EQ(after, c.completeAfter) << c.name;
        EXPECT_LE(reader.count(), station::kReplySize) << c.name;
    }
    // Fed in one block, the bytes past a full buffer are dropped.
    station::ReplyReader reader;
    reader.start(station::ReplyEnd::Packet);
    const Bytes big(50, 0x40);
    EXPECT_TRUE(reader.feed(big.data(), 50));
    EXPECT_EQ(reader.count(), station::kReplySize);
    reader.start(station::ReplyEnd::Packet);
    EXPECT_TRUE(reader.empty());
    EXPECT_FALSE(reader.complete());
}

struct PacketCase {
    const char* name;
    Bytes reply;
    int n;  // payload bytes expected; 0: no answer
};

class PacketCheck : public ::testing::TestWithParam<PacketCase> {};

TEST_P(PacketCheck, QueryGivesThePayloadOnlyForAWholePacketWithItsChecksum) {
    const PacketCase& c = GetParam();
    Rig rig;
    rig.port.replies.push_back(c.reply);
    const auto r = rig.query();
    ASSERT_TRUE(r);
    if (c.n > 0) {
        ASSERT_EQ(r->kind, station::PollResult::Kind::Payload);
        ASSERT_EQ(r->payload.size(), static_cast<std::size_t>(c.n));
        EXPECT_EQ(std::memcmp(r->payload.data(), c.reply.data() + 1, c.n), 0);
    } else {
        EXPECT_EQ(r->kind, station::PollResult::Kind::NoAnswer);
    }
    // One purge and one write of exactly the command.
    EXPECT_EQ(rig.port.purges, 1);
    EXPECT_EQ(rig.port.written(), std::vector<std::string>{"at+state?"});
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
    Rig rig;
    rig.port.replies.emplace_back(c.reply.begin(), c.reply.end());
    const auto r = rig.line("AT+RC\r\n");
    ASSERT_TRUE(r);
    std::string text;
    EXPECT_EQ(station::LineOf(*r, text), c.ok);
    if (c.ok) {
        EXPECT_EQ(text, c.text);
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

TEST(StationLink, SilenceIsNoAnswerAfterTheFirstByteWaitAndNothingBlocks) {
    Rig rig;  // no scripted reply: the station never answers
    bool done = false;
    station::PollResult got;
    rig.source.query("at+state?", [&](const station::PollResult& r) {
        got = r;
        done = true;
    });
    EXPECT_FALSE(done);  // the query returns at once
    EXPECT_TRUE(rig.link.busy());
    rig.timers.Advance(station::kFirstByteWaitMs - 1);
    EXPECT_FALSE(done);
    rig.timers.Advance(1);
    ASSERT_TRUE(done);
    EXPECT_EQ(got.kind, station::PollResult::Kind::NoAnswer);
    EXPECT_FALSE(rig.link.busy());
}

TEST(StationLink, BytesInPiecesAreCollectedAndAQuietGapEndsAShortReply) {
    Rig rig;
    std::optional<station::PollResult> got;
    rig.source.query("at+state?", [&](const station::PollResult& r) { got = r; });
    rig.timers.Advance(0);  // the command goes out
    ASSERT_EQ(rig.port.writes.size(), 1u);
    rig.timers.Advance(300);
    rig.port.inject(Bytes{0x02, 0x10});
    rig.timers.Advance(10);
    rig.port.inject(Bytes{0x20});
    EXPECT_FALSE(got);
    rig.port.inject(Bytes{0x30});  // complete: no gap needed
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, station::PollResult::Kind::Payload);
    EXPECT_EQ(got->payload, (Bytes{0x10, 0x20}));

    // A packet that stops short ends a quiet gap after the port has told
    // it (when the four bytes of the last packet should have come), not at
    // 500 ms.
    got.reset();
    rig.source.query("at+state?", [&](const station::PollResult& r) { got = r; });
    rig.timers.Advance(0);
    rig.port.inject(Bytes{0x05, 0x01});
    const auto gap = station::InterCharGapMs(rig.port.settings());
    const int look = 5;  // four bytes at 9600 baud, rounded up
    rig.timers.Advance(look + gap - 1);
    EXPECT_FALSE(got);
    rig.timers.Advance(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, station::PollResult::Kind::NoAnswer);
}

TEST(StationLink, RelayedTextWaitsLongerAndEndsOnlyWhenTheLineFallsQuiet) {
    Rig rig;
    std::optional<station::ExchangeResult> got;
    auto relay = [&] {
        got.reset();
        rig.link.exchange(
            "itworks", station::ReplyEnd::Quiet, [&](const station::ExchangeResult& r) { got = r; },
            station::kRelayFirstByteWaitMs);
        rig.timers.Advance(0);
    };
    relay();
    rig.timers.Advance(station::kFirstByteWaitMs + 100);
    EXPECT_FALSE(got) << "still within the relay's first-byte wait";
    // A line feed does not end it: the rest of the answer still comes.
    rig.port.inject(std::string("OK\r\n"));
    rig.timers.Advance(1);
    rig.port.inject(std::string("more"));
    const auto gap = station::InterCharGapMs(rig.port.settings());
    rig.timers.Advance(gap - 1);
    EXPECT_FALSE(got);
    rig.timers.Advance(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, station::ExchangeResult::Kind::Reply);
    EXPECT_EQ(std::string(got->bytes.begin(), got->bytes.begin() + got->count), "OK\r\nmore");

    // Silence: no answer once the longer wait is over, not before.
    relay();
    rig.timers.Advance(station::kRelayFirstByteWaitMs - 1);
    EXPECT_FALSE(got);
    rig.timers.Advance(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, station::ExchangeResult::Kind::NoAnswer);

    // An answer longer than a packet still ends at the quiet gap...
    relay();
    rig.port.inject(std::string(200, 'x') + "OK");
    EXPECT_FALSE(got);
    rig.timers.Advance(gap);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->count, 202);
    // ...and 256 bytes end it at once.
    relay();
    rig.port.inject(std::string(300, 'x'));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->count, station::kRelayReplySize);
}

TEST(StationLink, TheFirstByteWaitStartsOnceTheCommandHasGoneToTheDevice) {
    Rig rig;
    rig.port.holdWrites = true;
    std::optional<station::ExchangeResult> got;
    rig.link.exchange(
        std::string(64, 'n'), station::ReplyEnd::Quiet,
        [&](const station::ExchangeResult& r) { got = r; }, station::kRelayFirstByteWaitMs);
    rig.timers.Advance(0);
    ASSERT_EQ(rig.port.bytesToWrite(), 64);
    // The port holds the command longer than the wait itself: no verdict.
    rig.timers.Advance(station::kRelayFirstByteWaitMs);
    EXPECT_FALSE(got);
    rig.port.drain();
    rig.timers.Advance(station::kRelayFirstByteWaitMs - 1);
    EXPECT_FALSE(got) << "the wait starts again once the command is out";
    rig.timers.Advance(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, station::ExchangeResult::Kind::NoAnswer);
}

TEST(StationLink, RequestsMadeDuringAnExchangeGoOutOneAfterTheOther) {
    Rig rig;
    std::vector<std::string> order;
    rig.link.exchange("HCATON", station::ReplyEnd::Line,
                      [&](const station::ExchangeResult&) { order.push_back("HCATON done"); });
    rig.link.exchange("AT+RC\r\n", station::ReplyEnd::Line,
                      [&](const station::ExchangeResult&) { order.push_back("AT+RC done"); });
    rig.timers.Advance(0);
    EXPECT_EQ(rig.port.written(), std::vector<std::string>{"HCATON"});
    rig.port.inject(std::string("OK\r\n"));
    rig.timers.Advance(0);
    EXPECT_EQ(rig.port.written(), (std::vector<std::string>{"HCATON", "AT+RC\r\n"}));
    rig.timers.Advance(station::kFirstByteWaitMs);
    EXPECT_EQ(order, (std::vector<std::string>{"HCATON done", "AT+RC done"}));
}

TEST(StationLink, FailuresComeBackAsValues) {
    {
        Rig rig;
        rig.port.shortWrite = true;
        const auto r = rig.query();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, station::PollResult::Kind::WriteFailed);
    }
    {
        Rig rig;
        rig.port.faultCode = 3;
        const auto r = rig.query();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, station::PollResult::Kind::Fault);
        EXPECT_EQ(r->text, "device fault");
    }
    {
        // The device fails while the station is awaited.
        Rig rig;
        std::optional<station::PollResult> got;
        rig.source.query("at+state?", [&](const station::PollResult& r) { got = r; });
        rig.timers.Advance(10);
        rig.port.fail("Input/output error");
        ASSERT_TRUE(got);
        EXPECT_EQ(got->kind, station::PollResult::Kind::Fault);
        EXPECT_EQ(got->text, "Input/output error");
        EXPECT_EQ(rig.timers.Pending(), 0u);
    }
    {
        // ... or between exchanges: the next one reports it without writing.
        Rig rig;
        rig.port.fail("hang-up");
        const auto r = rig.query();
        ASSERT_TRUE(r);
        EXPECT_EQ(r->kind, station::PollResult::Kind::Fault);
        EXPECT_EQ(r->text, "hang-up");
        EXPECT_TRUE(rig.port.writes.empty());
    }
}

TEST(StationLink, AnIdleLinkWritesAtOnceAndHandsOverNothingInsideTheCall) {
    {
        Rig rig;
        std::optional<station::PollResult> got;
        rig.source.query("at+state?", [&](const station::PollResult& r) { got = r; });
        EXPECT_EQ(rig.port.written(), std::vector<std::string>{"at+state?"});
        EXPECT_TRUE(rig.link.busy());
    }
    // An outcome known at once still comes from the event loop.
    for (const bool shortWrite : {false, true}) {
        Rig rig;
        rig.port.faultCode = shortWrite ? 0 : 2;
        rig.port.shortWrite = shortWrite;
        std::optional<station::PollResult> got;
        rig.source.query("at+state?", [&](const station::PollResult& r) { got = r; });
        EXPECT_FALSE(got) << shortWrite;
        EXPECT_TRUE(rig.link.busy()) << "its outcome is still to come";
        rig.timers.Advance(0);
        ASSERT_TRUE(got) << shortWrite;
        EXPECT_EQ(got->kind, shortWrite ? station::PollResult::Kind::WriteFailed
                                        : station::PollResult::Kind::Fault);
        EXPECT_FALSE(rig.link.busy());
    }
}

TEST(StationLink, APacketsRestComesWithOneNotice) {
    Rig rig;
    std::optional<station::PollResult> got;
    rig.source.query("at+state?", [&](const station::PollResult& r) { got = r; });
    const Bytes packet = GoodPacket(10);
    for (std::uint8_t b : packet) {
        EXPECT_FALSE(got);
        rig.timers.Advance(1);  // a byte a millisecond, as at 9600 baud
        rig.port.inject(Bytes{b});
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, station::PollResult::Kind::Payload);
    EXPECT_EQ(got->payload, Bytes(packet.begin() + 1, packet.end() - 1));
    EXPECT_EQ(rig.port.notices, 2) << "the length byte, then the other eleven at once";
    // The next exchange expects a packet of that length: one notice.
    got.reset();
    rig.source.query("at+state?", [&](const station::PollResult& r) { got = r; });
    for (std::uint8_t b : packet) {
        rig.timers.Advance(1);
        rig.port.inject(Bytes{b});
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, station::PollResult::Kind::Payload);
    EXPECT_EQ(rig.port.notices, 3);
    // One of another length (the station's maps changed) is read as well.
    got.reset();
    rig.source.query("at+state?", [&](const station::PollResult& r) { got = r; });
    const Bytes shorter = GoodPacket(4);
    rig.port.inject(shorter);
    for (int ms = 0; !got && ms < 100; ++ms) rig.timers.Advance(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, station::PollResult::Kind::Payload);
    EXPECT_EQ(got->payload, Bytes(shorter.begin() + 1, shorter.end() - 1));
}

// A port that holds bytes by count alone (a line's minimum read count):
// a packet shorter than the last one is read when the first-byte wait ends.
TEST(StationLink, BytesHeldByCountAloneAreReadWhenTheFirstByteWaitEnds) {
    Rig rig(false);
    std::optional<station::PollResult> got;
    for (const int n : {10, 4}) {
        got.reset();
        rig.source.query("at+state?", [&](const station::PollResult& r) { got = r; });
        rig.timers.Advance(1);
        rig.port.inject(GoodPacket(n));
        if (n == 4) {
            EXPECT_FALSE(got) << "held: fewer than the twelve bytes expected";
            rig.timers.Advance(station::kFirstByteWaitMs - 2);
            EXPECT_FALSE(got);
        }
        for (int ms = 0; !got && ms < 100; ++ms) rig.timers.Advance(1);
        ASSERT_TRUE(got) << n;
        EXPECT_EQ(got->kind, station::PollResult::Kind::Payload) << n;
    }
    EXPECT_EQ(got->payload, (Bytes{1, 2, 3, 4}));
}

TEST(StationLink, BytesHeldAtTheQuietGapStartItOverAndAreReadWhenItIsQuiet) {
    Rig rig(false);
    std::optional<station::ExchangeResult> got;
    rig.link.exchange("at+state?", station::ReplyEnd::Packet,
                      [&](const station::ExchangeResult& r) { got = r; });
    const auto gap = station::InterCharGapMs(rig.port.settings());
    rig.port.inject(Bytes{0x05, 0x01});  // three more to come
    rig.timers.Advance(5);
    rig.port.inject(Bytes{0x02});  // below the threshold: not told
    rig.timers.Advance(gap - 5);
    EXPECT_FALSE(got) << "the line was not quiet";
    EXPECT_EQ(rig.port.heldInput(), 1) << "held on for the rest of the packet";
    rig.timers.Advance(gap - 1);
    EXPECT_FALSE(got);
    rig.timers.Advance(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, station::ExchangeResult::Kind::Reply);
    EXPECT_EQ(Bytes(got->bytes.begin(), got->bytes.begin() + got->count),
              (Bytes{0x05, 0x01, 0x02}));
}

TEST(StationLink, CancelDropsTheExchangeUnderWay) {
    Rig rig;
    int calls = 0;
    rig.source.query("at+state?", [&](const station::PollResult&) { ++calls; });
    rig.source.query("at+state?", [&](const station::PollResult&) { ++calls; });
    rig.timers.Advance(0);
    rig.link.cancel();
    EXPECT_FALSE(rig.link.busy());
    rig.timers.Advance(5000);
    rig.port.inject(Bytes{0x02, 0x10, 0x20, 0x30});
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(rig.port.writes.size(), 1u);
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
