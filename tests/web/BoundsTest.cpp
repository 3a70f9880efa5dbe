// What one peer address may hold of the web page, and the room beside it:
// a crowd of idle connections and silent event streams from 127.0.0.2 does
// not keep a request from 127.0.0.1 waiting; caps on streams per peer and
// in all, with slots kept for plain requests; a stream whose bytes wait
// unsent too long is closed; the caps fitted to the process's descriptors.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QTimer>
#include <memory>
#include <vector>

#include "Descriptors.h"
#include "FakeClock.h"
#include "WebServer.h"
#include "WebSupport.h"

using namespace webtest;

namespace {

const QHostAddress kLegit(QStringLiteral("127.0.0.1"));
const QHostAddress kCrowd(QStringLiteral("127.0.0.2"));
const QByteArray kEvents = "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

class Bounds : public ::testing::Test {
  protected:
    void start(const http::Limits& limits) {
        server_ = std::make_unique<web::WebServer>(
            web::WebServer::Inputs{&feed_, nullptr, nullptr, &clock_}, limits);
        ASSERT_TRUE(server_->listen({QHostAddress(QHostAddress::LocalHost), 0}));
    }
    quint16 port() const { return server_->port(); }
    const http::Server& http() const { return server_->http(); }
    // A new value, so every stream gets an event.
    void change() {
        feed_.readings_[0][0].value += 1.0f;
        server_->stationChanged();
    }

    TestFeed feed_ = ExampleFeed();
    FakeClock clock_;
    std::unique_ptr<web::WebServer> server_;
};

TEST_F(Bounds, ACrowdFromOnePeerLeavesTheOthersServed) {
    http::Limits limits = web::PageLimits();
    limits.requestDeadlineMs = 600000;  // the idle ones would hold their slots all the test
    start(limits);
    feed_.pages_[0].name = std::string(4000, 'x');  // events that fill small buffers soon
    std::vector<std::unique_ptr<SilentClient>> crowd;
    for (int i = 0; i < 500; ++i) {
        crowd.push_back(std::make_unique<SilentClient>(kCrowd, port(), kEvents, 2048));
        if (i % 50 == 49) WaitUntil([] { return false; }, 10);
    }
    for (int i = 0; i < 2000; ++i) {
        crowd.push_back(std::make_unique<SilentClient>(kCrowd, port()));
        if (i % 100 == 99) {
            change();
            WaitUntil([] { return false; }, 10);
        }
    }
    const Reply legit = Get(port(), "/api/current", 20000);
    EXPECT_EQ(legit.status, 200);
    EXPECT_TRUE(legit.body.contains("\"pages\""));
    EventStream stream(port());
    EXPECT_FALSE(stream.waitFor(1, 20000).isEmpty());
    EXPECT_LE(http().connectionsOf(kCrowd), 16);
    EXPECT_LE(server_->eventClients(), 4 + 1);
}

TEST_F(Bounds, StreamsAreCappedPerPeerAndInAllWithSlotsKeptForPlainRequests) {
    http::Limits limits = web::PageLimits();
    limits.maxConnections = 8;
    limits.maxStreams = 6;  // two slots only plain requests take
    start(limits);
    std::vector<std::unique_ptr<EventStream>> streams;
    for (int i = 0; i < 4; ++i)
        streams.push_back(std::make_unique<EventStream>(port(), "/api/events", kCrowd));
    ASSERT_TRUE(WaitUntil([&] { return server_->eventClients() == 4; }));
    const Reply fifth = RawFrom(kCrowd, port(), kEvents);
    EXPECT_EQ(fifth.status, 429);
    EXPECT_EQ(fifth.headers.count("retry-after"), 1u);

    const QHostAddress other(QStringLiteral("127.0.0.3"));
    for (int i = 0; i < 2; ++i)
        streams.push_back(std::make_unique<EventStream>(port(), "/api/events", other));
    ASSERT_TRUE(WaitUntil([&] { return server_->eventClients() == 6; }));
    const QHostAddress third(QStringLiteral("127.0.0.4"));
    EXPECT_EQ(RawFrom(third, port(), kEvents).status, 503);
    EXPECT_EQ(RawFrom(third, port(), "GET /api/current HTTP/1.1\r\n\r\n").status, 200);
    EXPECT_EQ(http().openStreams(), 6);

    // A stream that ends frees its slot for another peer.
    streams.front().reset();
    ASSERT_TRUE(WaitUntil([&] { return server_->eventClients() == 5; }));
    EventStream again(port(), "/api/events", third);
    EXPECT_FALSE(again.waitFor(1).isEmpty());
}

TEST_F(Bounds, ConnectionsOverAPeersShareAreClosedAtOnce) {
    http::Limits limits = web::PageLimits();
    limits.maxPerPeer = 3;
    limits.requestDeadlineMs = 600000;
    start(limits);
    std::vector<std::unique_ptr<SilentClient>> idle;
    for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<SilentClient>(kCrowd, port()));
    ASSERT_TRUE(WaitUntil([&] { return http().connectionsOf(kCrowd) == 3; }));
    SilentClient over(kCrowd, port());
    ASSERT_TRUE(WaitUntil([&] { return !over.readSome(16); }));
    EXPECT_TRUE(over.received().isEmpty());
    EXPECT_EQ(http().connectionsOf(kCrowd), 3);
    EXPECT_EQ(Get(port(), "/api/current").status, 200);  // another peer: served
    // A peer's slot freed is its own again.
    idle.pop_back();
    ASSERT_TRUE(WaitUntil([&] { return http().connectionsOf(kCrowd) == 2; }));
    EXPECT_EQ(RawFrom(kCrowd, port(), "GET /api/current HTTP/1.1\r\n\r\n").status, 200);
}

TEST_F(Bounds, AStreamWhoseBytesWaitUnsentTooLongIsClosedEvenWhileItTrickles) {
    http::Limits limits = web::PageLimits();
    limits.stallMs = 2000;
    limits.maxUnsent = qint64{1} << 30;  // only the stall limit may close them
    start(limits);
    feed_.pages_[0].name = std::string(20000, 'x');
    SilentClient silent(kCrowd, port(), kEvents, 2048);
    SilentClient trickle(kCrowd, port(), kEvents, 2048);
    EventStream reader(port());
    ASSERT_TRUE(WaitUntil([&] { return server_->eventClients() == 3; }));
    // The trickling one takes a little every 100 ms: progress, but never
    // all that waits for it.
    QTimer sip;
    QObject::connect(&sip, &QTimer::timeout, [&] { trickle.readSome(1024); });
    sip.start(100);
    QTimer push;
    int pushed = 0;
    QObject::connect(&push, &QTimer::timeout, [&] {
        change();
        ++pushed;
    });
    push.start(100);
    EXPECT_TRUE(WaitUntil([&] { return server_->eventClients() == 1; }, 30000));
    push.stop();
    const int events = 1 + pushed;
    EXPECT_FALSE(reader.waitFor(static_cast<std::size_t>(events)).isEmpty());
    EXPECT_FALSE(reader.closed());
    EXPECT_EQ(server_->eventClients(), 1);
}

TEST(DescriptorLimit, CapsFitWhatTheSystemAllows) {
    const http::Limits page = web::PageLimits();
    const struct {
        long descriptors;
        int connections, streams;
    } cases[] = {
        {65536, 1064, 1000},  // room for all
        {1192, 1064, 1000},   // just enough beside the rest of the process
        {1024, 896, 832},     // Debian's default soft limit: the reserve stays
        {228, 100, 50},       // little room: half for streams
        {100, 1, 0},          // none left: one slot
    };
    for (const auto& c : cases) {
        const http::Limits fitted = http::FitToDescriptors(page, c.descriptors, 128);
        EXPECT_EQ(fitted.maxConnections, c.connections) << c.descriptors;
        EXPECT_EQ(fitted.maxStreams, c.streams) << c.descriptors;
        EXPECT_EQ(fitted.maxPerPeer, page.maxPerPeer);
    }
}

TEST(DescriptorLimit, TheSoftLimitIsRaisedTowardTheHardOne) {
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < 600)
        GTEST_SKIP() << "hard descriptor limit below 600";
    rlimit low = before;
    low.rlim_cur = 512;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    EXPECT_EQ(http::RaiseDescriptorLimit(580), 580);
    rlimit after{};
    getrlimit(RLIMIT_NOFILE, &after);
    EXPECT_EQ(after.rlim_cur, 580u);
    // Never beyond the hard limit.
    const long hard =
        before.rlim_max == RLIM_INFINITY ? 1L << 20 : static_cast<long>(before.rlim_max);
    EXPECT_LE(http::RaiseDescriptorLimit(hard + 1000), hard);
    setrlimit(RLIMIT_NOFILE, &before);
}

}  // namespace
