// web_page_bench: requests per second of the web page's "/" beside
// busybox's httpd serving the same bytes as a file, both loaded by
// ApacheBench (`ab -k -c 50`) in the same run. The page is rendered over a
// station history of 30 days of five kinds, as on a station PC that has
// run a month. ApacheBench opens its 50 connections from one address, which
// the page's bound per peer (16) would cut, so the page is measured with
// that one bound raised to 64 and all else as shipped. Prints the goal and "met" or "MISSED"; exits
// 1 when it is missed, 2 when something did not start. Takes about 15 s.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdio>
#include <optional>

#include "BenchSupport.h"
#include "Clock.h"
#include "FixedFeed.h"
#include "MonthHistory.h"
#include "StationHistory.h"
#include "WebServer.h"

namespace {

constexpr int kConcurrency = 50;
constexpr int kSeconds = 5;
constexpr double kGoal = 1.0;

struct AbResult {
    double perSecond = 0;
    long complete = 0;
    long failed = 0;
    long non2xx = 0;
    bool ran = false;
};

// ApacheBench against `url` for kSeconds, while this thread's event loop
// serves.
AbResult RunAb(const std::string& url) {
    QProcess ab;
    ab.setProcessChannelMode(QProcess::MergedChannels);
    ab.start(QStringLiteral("ab"),
             {QStringLiteral("-k"), QStringLiteral("-q"), QStringLiteral("-c"),
              QString::number(kConcurrency), QStringLiteral("-t"), QString::number(kSeconds),
              QStringLiteral("-n"), QStringLiteral("1000000"), QString::fromStdString(url)});
    QByteArray out;
    const bool done = bench::Spin(
        [&] {
            out += ab.readAll();
            return ab.state() == QProcess::NotRunning;
        },
        (kSeconds + 30) * 1000);
    if (!done) {
        ab.kill();
        ab.waitForFinished(5000);
        return {};
    }
    out += ab.readAll();
    AbResult r;
    const QString text = QString::fromLocal8Bit(out);
    const auto number = [&](const char* label) -> std::optional<double> {
        const QRegularExpression re(QString::fromLatin1(label) + QStringLiteral(":\\s+([0-9.]+)"));
        const QRegularExpressionMatch m = re.match(text);
        if (!m.hasMatch()) return std::nullopt;
        return m.captured(1).toDouble();
    };
    const std::optional<double> rps = number("Requests per second");
    if (!rps) {
        std::fprintf(stderr, "ab gave no figure:\n%s\n", out.constData());
        return {};
    }
    r.ran = true;
    r.perSecond = *rps;
    r.complete = static_cast<long>(number("Complete requests").value_or(0));
    r.failed = static_cast<long>(number("Failed requests").value_or(0));
    r.non2xx = static_cast<long>(number("Non-2xx responses").value_or(0));
    return r;
}

// A port free on loopback just now.
quint16 FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;

    bench::FixedFeed feed;
    SystemClock clock;
    const std::int64_t now = clock.now();
    StationHistory history(dir.path(), [] { return HistorySettings{}; });
    if (!bench::FillMonth(history, now)) {
        std::fprintf(stderr, "cannot fill the history\n");
        return 2;
    }
    http::Limits limits = web::PageLimits();
    limits.maxPerPeer = 64;  // ab's 50 connections come from one address
    std::printf("page limits as shipped but %d connections per peer (ab -c 50 from one address)\n",
                limits.maxPerPeer);
    web::WebServer server({&feed, &history, nullptr, &clock}, limits);
    if (!server.listen({QHostAddress(QHostAddress::LocalHost), 0})) return 2;

    // The page's bytes as a file for busybox.
    QByteArray page;
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        socket.write("GET / HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
        bench::Spin(
            [&] {
                page += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            10000);
        page += socket.readAll();
        page = page.mid(page.indexOf("\r\n\r\n") + 4);
    }
    QDir files(dir.filePath(QStringLiteral("files")));
    files.mkpath(QStringLiteral("."));
    QFile f(files.filePath(QStringLiteral("index.html")));
    if (page.isEmpty() || !f.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "the web server gave no page\n");
        return 2;
    }
    f.write(page);
    f.close();

    const quint16 busyboxPort = FreePort();
    QProcess busybox;
    busybox.setProcessChannelMode(QProcess::ForwardedChannels);
    busybox.start(
        QStringLiteral("busybox"),
        {QStringLiteral("httpd"), QStringLiteral("-f"), QStringLiteral("-p"),
         QStringLiteral("127.0.0.1:%1").arg(busyboxPort), QStringLiteral("-h"), files.path()});
    const bool up = bench::Spin(
        [&] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, busyboxPort);
            return s.waitForConnected(200) || busybox.state() == QProcess::NotRunning;
        },
        10000);
    if (!up || busybox.state() != QProcess::Running) {
        std::fprintf(stderr, "busybox httpd did not start\n");
        return 2;
    }

    const AbResult base = RunAb("http://127.0.0.1:" + std::to_string(busyboxPort) + "/index.html");
    const AbResult ours = RunAb("http://127.0.0.1:" + std::to_string(server.port()) + "/");
    busybox.terminate();
    if (!busybox.waitForFinished(5000)) busybox.kill();
    if (!base.ran || !ours.ran) {
        std::fprintf(stderr, "ab did not run\n");
        return 2;
    }
    const double ratio = base.perSecond > 0 ? ours.perSecond / base.perSecond : 0;
    std::printf("/ (%lld bytes): %.0f requests/s (%ld complete, %ld failed, %ld not 2xx)\n",
                static_cast<long long>(page.size()), ours.perSecond, ours.complete, ours.failed,
                ours.non2xx);
    std::printf("busybox httpd, same bytes: %.0f requests/s (%ld complete, %ld failed)\n",
                base.perSecond, base.complete, base.failed);
    const bool met = ratio >= kGoal && ours.non2xx == 0;
    std::printf("goal: / at >= 1 x busybox httpd's requests per second: %.2f x, %s\n", ratio,
                met ? "met" : "MISSED");
    return met ? 0 : 1;
}
