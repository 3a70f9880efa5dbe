// The web server's limits: the size of a request, the deadline of a whole
// request, the cap on connections, and an event client that reads nothing.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "FakeClock.h"
#include "WebServer.h"
#include "WebSupport.h"

using namespace webtest;

namespace {

http::Limits Short() {
    http::Limits l;
    l.requestDeadlineMs = 600;
    l.maxConnections = 3;
    l.maxUnsent = 64 * 1024;
    return l;
}

class Limits : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.listen({QHostAddress(QHostAddress::LocalHost), 0}));
    }
    quint16 port() const { return server_.port(); }

    TestFeed feed_ = ExampleFeed();
    FakeClock clock_;
    web::WebServer server_{{&feed_, nullptr, nullptr, &clock_}, Short()};
};

TEST_F(Limits, AnOversizedRequestGets400) {
    const Reply big = Raw(port(), "GET /" + QByteArray(17 * 1024, 'a') + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(big.status, 400);
    EXPECT_TRUE(big.closed);
    EXPECT_EQ(Get(port(), "/api/current").status, 200);
}

TEST_F(Limits, ATricklingClientIsCutOffAtTheDeadline) {
    QTcpSocket slow;
    bool closed = false;
    QObject::connect(&slow, &QTcpSocket::disconnected, [&] { closed = true; });
    slow.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(WaitUntil([&] { return slow.state() == QAbstractSocket::ConnectedState; }));
    QElapsedTimer since;
    since.start();
    // A byte every 100 ms never finishes the head; activity buys no time.
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] { slow.write("G"); });
    trickle.start(100);
    ASSERT_TRUE(WaitUntil([&] { return closed; }, 5000));
    EXPECT_LT(since.elapsed(), 2000);
    EXPECT_TRUE(slow.readAll().isEmpty());
}

TEST_F(Limits, ConnectionsBeyondTheCapWaitForAFreeSlot) {
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int idleClosed = 0;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        QObject::connect(idle.back().get(), &QTcpSocket::disconnected, [&] { ++idleClosed; });
        idle.back()->connectToHost(QHostAddress::LocalHost, port());
    }
    ASSERT_TRUE(WaitUntil([&] { return server_.http().openConnections() == 3; }));
    EXPECT_FALSE(server_.http().accepting());
    int closedWhenAnswered = -1;
    QTcpSocket fresh;
    QByteArray answer;
    QObject::connect(&fresh, &QTcpSocket::connected,
                     [&] { fresh.write("GET /api/current HTTP/1.1\r\n\r\n"); });
    QObject::connect(&fresh, &QTcpSocket::readyRead, [&] {
        if (answer.isEmpty()) closedWhenAnswered = idleClosed;
        answer += fresh.readAll();
    });
    fresh.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(WaitUntil([&] { return answer.contains("\"pages\""); }, 10000));
    EXPECT_TRUE(answer.startsWith("HTTP/1.0 200 OK"));
    // Served only once the deadline had freed a slot of a silent one; the
    // other two may close a moment later.
    EXPECT_GE(closedWhenAnswered, 1);
}

TEST_F(Limits, AnEventClientThatReadsNothingIsDropped) {
    // A huge page name makes every event large.
    feed_.pages_[0].name = std::string(20000, 'x');
    QTcpSocket stuck;
    stuck.setReadBufferSize(1);  // takes (almost) nothing from the kernel
    stuck.connectToHost(QHostAddress::LocalHost, port());
    ASSERT_TRUE(WaitUntil([&] { return stuck.state() == QAbstractSocket::ConnectedState; }));
    stuck.write("GET /api/events HTTP/1.1\r\n\r\n");
    ASSERT_TRUE(WaitUntil([&] { return server_.eventClients() == 1; }));
    for (int i = 0; i < 400 && server_.eventClients() == 1; ++i) {
        feed_.readings_[0][0].value = static_cast<float>(i);
        server_.stationChanged();
        WaitUntil([] { return false; }, 5);
    }
    EXPECT_EQ(server_.eventClients(), 0);
}

}  // namespace
