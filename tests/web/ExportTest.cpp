// The export's layouts against files committed beside this test, and a
// long export that leaves room for other requests between its parts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QFile>
#include <atomic>
#include <thread>

#include "FakeClock.h"
#include "WebServer.h"
#include "WebSupport.h"

using namespace webtest;

namespace {

QByteArray Golden(const char* name) {
    QFile f(QStringLiteral(GOLDEN_DIR "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}

// Data maps with a caption holding a comma, a sub-title holding quotes, a
// kind named twice (the first entry names the column), an entry without a
// unit and one without samples.
TestFeed GoldenFeed() {
    TestFeed f;
    f.pages_ = {
        {0,
         "Pogoda",
         {{0, "temp", "Temperatura", "na zewnątrz", "C"},
          {1, "wind", "Wiatr, porywy", "", "m/s"},
          {2, "humi", "Wilgotność", "", "%"},
          {3, "press", "Ciśnienie", "", "hPa"}}},
        {1,
         "Dom",
         {{0, "temp", "Temperatura", "w domu", "C"},
          {1, "tin", "Temperatura", "w \"salonie\"", ""}}},
    };
    return f;
}

class ExportFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // Written through the history itself; "old" is a kind the data
        // maps no longer name.
        StationHistory history(dir_.path(), [] { return HistorySettings{}; });
        const std::int64_t t = Local(2024, 3, 5, 23, 58);
        ASSERT_TRUE(history.record(
            t, {{"temp", 21.5f}, {"wind", 3.25f}, {"humi", 64.0f}, {"old", 7.0f}, {"tin", 20.0f}}));
        ASSERT_TRUE(history.record(t + 60, {{"temp", -0.5f}, {"humi", 65.0f}, {"wind", {}}}));
        ASSERT_TRUE(history.record(t + 120, {{"temp", 12.0f}, {"wind", 0.125f}, {"old", 8.0f}}));
        ASSERT_TRUE(history.record(t + 600, {{"humi", 70.0f}}));                 // the next day
        ASSERT_TRUE(history.record(Local(2024, 3, 7, 0, 0), {{"temp", 1.0f}}));  // outside
        history_ = std::make_unique<StationHistory>(dir_.path(), [] { return HistorySettings{}; });
        server_ = std::make_unique<web::WebServer>(
            web::WebServer::Inputs{&feed_, history_.get(), nullptr, &clock_});
        ASSERT_TRUE(server_->listen({QHostAddress(QHostAddress::LocalHost), 0}));
    }

    QTemporaryDir dir_;
    TestFeed feed_ = GoldenFeed();
    FakeClock clock_{Local(2024, 3, 7, 12, 0)};
    std::unique_ptr<StationHistory> history_;
    std::unique_ptr<web::WebServer> server_;
};

TEST_F(ExportFiles, LayoutsAndLocalesGiveTheCommittedFiles) {
    const struct {
        const char* query;
        const char* file;
    } cases[] = {
        {"layout=wide", "wide.csv"},
        {"layout=wide&locale=pl", "wide-pl.csv"},
        {"layout=wide&kind=wind&locale=pl", "wide-wind-pl.csv"},
        {"locale=pl", "long-pl.csv"},
        {"layout=long", "long.csv"},
    };
    for (const auto& c : cases) {
        const Reply r = Get(server_->port(),
                            std::string("/history.csv?from=2024-03-05&to=2024-03-06&") + c.query);
        ASSERT_EQ(r.status, 200) << c.query;
        EXPECT_EQ(r.body, Golden(c.file)) << c.query;
    }
    EXPECT_EQ(Get(server_->port(), "/history.csv?from=2024-03-05&to=2024-03-06&layout=tall").status,
              400);
}

// Reads a whole answer on a thread of its own as fast as it comes, so the
// server, not the reader, sets the pace.
class FastReader {
  public:
    FastReader(quint16 port, const std::string& target)
        : thread_([this, port, target] { run(port, target); }) {}
    ~FastReader() { thread_.join(); }
    std::atomic<qint64> received{0};
    std::atomic<bool> done{false};
    QByteArray bytes;  // whole once done

  private:
    void run(quint16 port, const std::string& target) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        timeval bound{60, 0};  // every read has a deadline
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(request.size())) {
            char buffer[1 << 16];
            ssize_t n;
            while ((n = ::recv(fd, buffer, sizeof buffer, 0)) > 0) {
                bytes.append(buffer, n);
                received += n;
            }
        }
        ::close(fd);
        done = true;
    }
    std::thread thread_;
};

TEST(ExportStream, OtherRequestsAreServedBetweenItsParts) {
    // 90 days of two kinds: about 260,000 lines in some 260 parts.
    const std::int64_t now = Local(2024, 3, 31, 0, 0);
    FilledHistory filled(now - 90 * 86400, now, {"humi", "temp"},
                         [](int k, std::int64_t t) { return k * 10 + (t / 60) % 100 * 0.5; });
    TestFeed feed = ExampleFeed();
    FakeClock clock{now};
    web::WebServer server({&feed, &filled.history(), nullptr, &clock});
    ASSERT_TRUE(server.listen({QHostAddress(QHostAddress::LocalHost), 0}));

    FastReader exporter(server.port(), "/history.csv?from=2024-01-01&to=2024-03-31");
    ASSERT_TRUE(WaitUntil([&] { return exporter.received > 0; }, 30000));
    // Where the export stood when the answer to another request came.
    qint64 receivedWhenServed = -1;
    bool exportDoneWhenServed = true;
    QTcpSocket current;
    QByteArray answer;
    bool closed = false;
    QObject::connect(&current, &QTcpSocket::connected, [&] {
        current.write("GET /api/current HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    });
    QObject::connect(&current, &QTcpSocket::readyRead, [&] {
        if (answer.isEmpty()) {
            exportDoneWhenServed = exporter.done;
            receivedWhenServed = exporter.received;
        }
        answer += current.readAll();
    });
    QObject::connect(&current, &QTcpSocket::disconnected, [&] { closed = true; });
    current.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(WaitUntil([&] { return closed; }, 30000));
    EXPECT_TRUE(answer.startsWith("HTTP/1.0 200")) << answer.left(40).toStdString();

    ASSERT_TRUE(WaitUntil([&] { return exporter.done.load(); }, 120000));
    const QByteArray body = exporter.bytes.mid(exporter.bytes.indexOf("\r\n\r\n") + 4);
    EXPECT_EQ(body.count('\n'), 1 + 2 * 90 * 1440) << "the header and every sample";
    EXPECT_FALSE(exportDoneWhenServed) << "/api/current waited for the whole export";
    EXPECT_LT(receivedWhenServed, exporter.received.load());
}

}  // namespace
