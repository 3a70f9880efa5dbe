// tools/chart-service: reading the chart path, and the running service's
// answers over loopback.
#include <gtest/gtest.h>

#include <QImage>

#include "ChartDrawing.h"
#include "ChartRequest.h"
#include "ChartSupport.h"

using namespace chartservice;
using charttest::BodyOf;
using charttest::ChartServiceProcess;
using charttest::Exchange;
using charttest::StatusOf;

namespace {

TEST(ChartPath, ReadsNameKindAndPairs) {
    const ParsedRequest r =
        ParseChartPath("/chart/remote-temp/23:50,-1.5|00:00,2%2E25|0:10,3/temp.jpg");
    ASSERT_TRUE(r.chart) << r.error.text;
    EXPECT_EQ(r.chart->name, "remote-temp");
    EXPECT_EQ(r.chart->kind, "temp");
    ASSERT_EQ(r.chart->samples.size(), 3u);
    EXPECT_EQ(r.chart->samples[0].minute, 23 * 60 + 50);
    EXPECT_DOUBLE_EQ(r.chart->samples[0].value, -1.5);
    // Past midnight the times go on from the first day.
    EXPECT_EQ(r.chart->samples[1].minute, 24 * 60);
    EXPECT_DOUBLE_EQ(r.chart->samples[1].value, 2.25);
    EXPECT_EQ(r.chart->samples[2].minute, 24 * 60 + 10);
}

TEST(ChartPath, AnswersBadOnesWith400And404) {
    const struct {
        const char* path;
        int status;
    } cases[] = {
        {"/", 404},
        {"/chart", 404},
        {"/chart/x/10:00,1/temp.png", 404},
        {"/chart/x/10:00,1/.jpg", 404},
        {"/chart//10:00,1/temp.jpg", 404},
        {"/charts/x/10:00,1/temp.jpg", 404},
        {"/chart/x/y/10:00,1/temp.jpg", 404},
        {"/chart/x/10:00,abc/temp.jpg", 400},
        {"/chart/x/10:00,/temp.jpg", 400},
        {"/chart/x/10:00/temp.jpg", 400},
        {"/chart/x/10:00,1,2/temp.jpg", 400},
        {"/chart/x/10:00,1|/temp.jpg", 400},
        {"/chart/x//temp.jpg", 400},
        {"/chart/x/24:00,1/temp.jpg", 400},
        {"/chart/x/10:60,1/temp.jpg", 400},
        {"/chart/x/ten,1/temp.jpg", 400},
        {"/chart/x/10:00,nan/temp.jpg", 400},
        {"/chart/x/10:00,1e999/temp.jpg", 400},
        {"/chart/x/10:00,1%2/temp.jpg", 400},
        {"/chart/x/10:00,1%G0/temp.jpg", 400},
        {"/chart/x%ZZ/10:00,1/temp.jpg", 400},
        {"/chart/x/10:00,1/te%/mp.jpg", 404},
        {"/chart/x/10:00,1/te%zmp.jpg", 400},
    };
    for (const auto& c : cases) {
        const ParsedRequest r = ParseChartPath(c.path);
        EXPECT_FALSE(r.chart) << c.path;
        EXPECT_EQ(r.error.status, c.status) << c.path;
        EXPECT_FALSE(r.error.text.empty()) << c.path;
    }
}

TEST(ChartRequestLine, OnlyAWellFormedGetIsRead) {
    EXPECT_TRUE(ParseRequest("GET /chart/x/1:00,1/temp.jpg HTTP/1.0\r\nHost: h").chart);
    EXPECT_TRUE(ParseRequest("GET /chart/x/1:00,1/temp.jpg?x=1 HTTP/1.1").chart);
    EXPECT_EQ(ParseRequest("POST /chart/x/1:00,1/temp.jpg HTTP/1.0").error.status, 405);
    for (const char* bad : {"", "GET", "GET /chart/x/1:00,1/temp.jpg", "GET  / HTTP/1.0",
                            "GET / FTP/1.0", "GET x HTTP/1.0", "GET / HTTP/1.0 extra"})
        EXPECT_EQ(ParseRequest(bad).error.status, 400) << bad;
}

TEST(ChartDrawing, FillsTheChartWindowAndTitlesTheKind) {
    EXPECT_EQ(KindTitle("temp"), "Temperatura");
    EXPECT_EQ(KindTitle("humi"), "Wilgotność powietrza");
    EXPECT_EQ(KindTitle("press"), "Ciśnienie atmosferyczne");
    EXPECT_EQ(KindTitle("wind"), "wind");
    // One sample, a flat line and a wide range all draw without trouble.
    for (const char* path : {"/chart/x/10:00,5/temp.jpg", "/chart/x/10:00,5|10:10,5/humi.jpg",
                             "/chart/x/10:00,-1e6|23:59,1e6|00:00,0.001/x.jpg"}) {
        const ParsedRequest r = ParseChartPath(path);
        ASSERT_TRUE(r.chart) << path;
        const QImage image = QImage::fromData(ChartJpeg(*r.chart), "JPEG");
        ASSERT_FALSE(image.isNull()) << path;
        EXPECT_EQ(image.size(), QSize(kChartWidth, kChartHeight)) << path;
    }
}

TEST(ChartDrawing, DrawsTheLineWhereTheValuesAre) {
    const ParsedRequest low = ParseChartPath("/chart/x/10:00,0|10:10,0|10:20,100/temp.jpg");
    const ParsedRequest high = ParseChartPath("/chart/x/10:00,100|10:10,100|10:20,0/temp.jpg");
    const QImage a = DrawChart(*low.chart), b = DrawChart(*high.chart);
    // Red pixels in the lower half for values at the bottom, upper half else.
    const auto redRows = [](const QImage& image, int from, int to) {
        int n = 0;
        for (int y = from; y < to; ++y)
            for (int x = 100; x < 300; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 150 && c.green() < 100 && c.blue() < 100) ++n;
            }
        return n;
    };
    EXPECT_GT(redRows(a, 153, 306), 0);
    EXPECT_EQ(redRows(a, 0, 153), 0);
    EXPECT_GT(redRows(b, 0, 153), 0);
    EXPECT_EQ(redRows(b, 153, 306), 0);
}

class ChartServiceRun : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { service_ = new ChartServiceProcess(); }
    static void TearDownTestSuite() {
        delete service_;
        service_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(service_->started()) << service_->output().toStdString(); }
    static ChartServiceProcess* service_;
};
ChartServiceProcess* ChartServiceRun::service_ = nullptr;

TEST_F(ChartServiceRun, AnswersAChartWithAJpegOfTheWindowSize) {
    const charttest::RawReply r =
        Exchange(service_->port(),
                 "GET /chart/remote-temp/10:00,21.5|10:10,21.7/temp.jpg HTTP/1.0\r\n"
                 "Host: 127.0.0.1\r\n\r\n");
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(StatusOf(r.bytes), 200);
    EXPECT_TRUE(r.bytes.contains("Content-Type: image/jpeg\r\n"));
    const QByteArray body = BodyOf(r.bytes);
    EXPECT_TRUE(r.bytes.contains("Content-Length: " + QByteArray::number(body.size()) + "\r\n"));
    const QImage image = QImage::fromData(body, "JPEG");
    EXPECT_EQ(image.size(), QSize(912, 306));
}

TEST_F(ChartServiceRun, AnswersErrorsWithAShortText) {
    const struct {
        QByteArray request;
        int status;
    } cases[] = {
        {"GET /chart/x/10:00,abc/temp.jpg HTTP/1.0\r\n\r\n", 400},
        {"GET /chart/x/10:00,1%4/temp.jpg HTTP/1.0\r\n\r\n", 400},
        {"GET /index.html HTTP/1.0\r\n\r\n", 404},
        {"HELLO\r\n\r\n", 400},
        {"DELETE /chart/x/10:00,1/temp.jpg HTTP/1.0\r\n\r\n", 405},
        {"GET /chart/x/10:00,1/temp.jpg HTTP/1.0\n\n", 200},  // bare LF lines
    };
    for (const auto& c : cases) {
        const charttest::RawReply r = Exchange(service_->port(), c.request);
        EXPECT_TRUE(r.closed) << c.request.constData();
        EXPECT_EQ(StatusOf(r.bytes), c.status) << c.request.constData();
        if (c.status != 200) {
            EXPECT_TRUE(r.bytes.contains("Content-Type: text/plain")) << c.request.constData();
            EXPECT_FALSE(BodyOf(r.bytes).isEmpty()) << c.request.constData();
        }
    }
}

TEST_F(ChartServiceRun, CutsOffARequestOver16KiB) {
    const QByteArray huge = "GET /" + QByteArray(20 * 1024, 'a') + " HTTP/1.0\r\n\r\n";
    const charttest::RawReply r = Exchange(service_->port(), huge);
    EXPECT_TRUE(r.closed);
    EXPECT_EQ(StatusOf(r.bytes), 400);
    // A header just under the cap is still read.
    const QByteArray head = "GET /chart/x/10:00,1/temp.jpg HTTP/1.0\r\nX-Pad: ";
    const QByteArray fits = head + QByteArray(16 * 1024 - head.size() - 4, 'p') + "\r\n\r\n";
    ASSERT_EQ(fits.size(), 16 * 1024);
    EXPECT_EQ(StatusOf(Exchange(service_->port(), fits).bytes), 200);
}

TEST(ChartServiceIdle, CutsOffASilentClient) {
    // A client that sends half a request and then nothing is closed without
    // an answer once the (here shortened) idle time has passed.
    ChartServiceProcess service({"--request-timeout", "300"});
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    const charttest::RawReply r = Exchange(service.port(), "GET /chart/x", 20000);
    EXPECT_TRUE(r.closed);
    EXPECT_TRUE(r.bytes.isEmpty());
}

TEST_F(ChartServiceRun, ServesManyClientsAtOnce) {
    // A silent client holds its connection while the others are served.
    QTcpSocket silent;
    silent.connectToHost(QHostAddress::LocalHost, service_->port());
    constexpr int kClients = 24;
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    std::vector<QByteArray> replies(kClients);
    int closed = 0;
    for (int i = 0; i < kClients; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        QTcpSocket* raw = s.get();
        const QByteArray request = "GET /chart/c" + QByteArray::number(i) + "/10:00," +
                                   QByteArray::number(i) + "|10:10,0/temp.jpg HTTP/1.0\r\n\r\n";
        QObject::connect(raw, &QTcpSocket::connected, [raw, request] { raw->write(request); });
        QObject::connect(raw, &QTcpSocket::readyRead,
                         [raw, &replies, i] { replies[i] += raw->readAll(); });
        QObject::connect(raw, &QTcpSocket::disconnected, [&closed] { ++closed; });
        raw->connectToHost(QHostAddress::LocalHost, service_->port());
        sockets.push_back(std::move(s));
    }
    ASSERT_TRUE(charttest::WaitUntil([&] { return closed == kClients; }, 30000)) << closed;
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ(StatusOf(replies[i]), 200) << i;
        EXPECT_FALSE(QImage::fromData(BodyOf(replies[i]), "JPEG").isNull()) << i;
    }
}

}  // namespace
