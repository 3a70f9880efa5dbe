// chart-service under attack: idle and trickling clients beyond its
// descriptor limit. It must not spin, and once the request deadline has
// cut the attackers off a fresh client is served.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <vector>

#include "ChartSupport.h"

using charttest::ChartServiceProcess;
using charttest::StatusOf;

namespace {

// CPU seconds (user and system) the process has used so far.
double CpuSeconds(qint64 pid) {
    QFile stat(QString("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray text = stat.readAll();
    // Fields after the command name in parentheses: utime is the 14th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

TEST(ChartServiceLimits, HoldsItsGroundWithoutDescriptorsAndRecovers) {
#ifdef WIATROWNIK_SANITIZED
    // UBSan checks each virtual call through a pipe of its own; with the
    // descriptor table full that fails and every call reads as one on a
    // dead object. The plain build runs this test.
    GTEST_SKIP() << "needs free descriptors for the sanitizers' own checks";
#endif
    // 48 descriptors: about 35 for clients once Qt and the fonts have theirs.
    ChartServiceProcess service({"--request-timeout", "3000"}, [] {
        const rlimit limit{48, 48};
        setrlimit(RLIMIT_NOFILE, &limit);
    });
    ASSERT_TRUE(service.started()) << service.output().toStdString();

    // 80 attackers: half of them silent, half sending a byte every 200 ms.
    std::vector<std::unique_ptr<QTcpSocket>> attackers;
    for (int i = 0; i < 80; ++i) {
        attackers.push_back(std::make_unique<QTcpSocket>());
        attackers.back()->connectToHost(QHostAddress::LocalHost, service.port());
    }
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (std::size_t i = 0; i < attackers.size(); i += 2)
            if (attackers[i]->state() == QAbstractSocket::ConnectedState) attackers[i]->write("G");
    });
    trickle.start(200);

    // While the table is full: little CPU over two seconds.
    RunEventsFor(300);
    const double before = CpuSeconds(service.pid());
    RunEventsFor(2000);
    const double used = CpuSeconds(service.pid()) - before;
    ASSERT_GE(before, 0);
    EXPECT_LT(used, 0.2) << "CPU seconds in 2 s with no descriptor left";

    // A fresh client gets its chart once the deadline freed the slots.
    const charttest::RawReply r = charttest::Exchange(
        service.port(), "GET /chart/x/10:00,1|10:10,2/temp.jpg HTTP/1.0\r\n\r\n", 20000);
    EXPECT_EQ(StatusOf(r.bytes), 200) << r.bytes.left(200).toStdString();
    trickle.stop();
}

TEST(ChartServiceLimits, AConnectionCapMakesTheRestWait) {
    ChartServiceProcess service({"--request-timeout", "1000", "--max-connections", "4"});
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    int idleClosed = 0;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<QTcpSocket>());
        QObject::connect(idle.back().get(), &QTcpSocket::disconnected, [&] { ++idleClosed; });
        idle.back()->connectToHost(QHostAddress::LocalHost, service.port());
    }
    RunEventsFor(200);
    int closedWhenAnswered = -1;
    QTcpSocket fresh;
    QByteArray answer;
    QObject::connect(&fresh, &QTcpSocket::connected,
                     [&] { fresh.write("GET /chart/x/10:00,1/temp.jpg HTTP/1.0\r\n\r\n"); });
    QObject::connect(&fresh, &QTcpSocket::readyRead, [&] {
        if (answer.isEmpty()) closedWhenAnswered = idleClosed;
        answer += fresh.readAll();
    });
    fresh.connectToHost(QHostAddress::LocalHost, service.port());
    ASSERT_TRUE(charttest::WaitUntil([&] { return StatusOf(answer) != 0; }, 10000));
    EXPECT_EQ(StatusOf(answer), 200);
    // Served only once a silent one's deadline had freed a slot: the four
    // deadlines may fall a moment apart, and the waiting connection takes
    // the first slot that frees.
    EXPECT_GE(closedWhenAnswered, 1);
}

TEST(ChartServiceLimits, EveryAnsweredChartHasAxesAndALine) {
    // Values at the edges of what is drawn, and just beyond.
    const struct {
        const char* pairs;
        int status;
    } cases[] = {
        {"10:00,1e15|10:10,-1e15", 200},
        {"10:00,1e15|10:10,1e15", 200},
        {"10:00,999999999999999.9|10:10,1e15", 200},
        {"10:00,1e-300|10:10,-1e-300", 200},
        {"10:00,1.1e15|10:10,0", 400},
        {"10:00,-1e308|10:10,1e308", 400},
        {"10:00,inf|10:10,0", 400},
        {"10:00,nan|10:10,0", 400},
    };
    ChartServiceProcess service;
    ASSERT_TRUE(service.started()) << service.output().toStdString();
    for (const auto& c : cases) {
        const charttest::RawReply r = charttest::Exchange(
            service.port(), QByteArray("GET /chart/x/") + c.pairs + "/temp.jpg HTTP/1.0\r\n\r\n");
        ASSERT_EQ(StatusOf(r.bytes), c.status) << c.pairs;
        if (c.status != 200) continue;
        const QImage image = QImage::fromData(charttest::BodyOf(r.bytes), "JPEG");
        ASSERT_FALSE(image.isNull()) << c.pairs;
        int red = 0, frame = 0;
        for (int y = 36; y < 270; ++y) {
            int darkest = 255;  // of the left frame line, drawn around x = 70
            for (int x = 68; x <= 72; ++x)
                darkest = std::min(darkest, image.pixelColor(x, y).value());
            if (darkest < 200) ++frame;
            for (int x = 80; x < 880; x += 4) {
                const QColor p = image.pixelColor(x, y);
                if (p.red() - p.green() > 60 && p.red() - p.blue() > 60) ++red;
            }
        }
        EXPECT_GT(frame, 150) << c.pairs << ": no value axis";
        EXPECT_GT(red, 50) << c.pairs << ": no line";
    }
}

}  // namespace
