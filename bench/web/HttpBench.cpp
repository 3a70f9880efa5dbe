// web_http_bench: requests per second of the web page's /api/current and
// of a cached chart of chart-service, each beside a static file server
// baseline serving the same bytes in the same run (Python's
// ThreadingHTTPServer), and the time of /api/history?hours=720 over 30 days
// of five kinds. Prints each goal and "met" or "MISSED"; exits 1 when one
// is missed, 2 when something did not start.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <future>
#include <optional>

#include "BenchSupport.h"
#include "Clock.h"
#include "FixedFeed.h"
#include "LoadClient.h"
#include "MonthHistory.h"
#include "StationHistory.h"
#include "WebServer.h"

namespace {

constexpr int kThreads = 8;
constexpr double kSeconds = 3.0;
constexpr double kHistoryGoalMs = 20.0;

// A load run in threads while this thread's event loop serves.
bench::Load Loaded(unsigned short port, const std::string& path, std::size_t minBytes) {
    // The load needs threads of its own because the web server answers from this thread's event
    // loop; waiting in get() straight away would leave its requests unserved. The baseline and
    // chart-service are separate processes but go through the same path, so both sides of a
    // comparison get the same threads and seconds.
    auto run =
        std::async(std::launch::async, bench::RunLoad, port, path, kThreads, kSeconds, minBytes);
    bench::Spin([&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                60000);
    return run.get();
}

// The body of one GET, fetched while this thread serves; `ms`, when given,
// gets the time from the connection to the answer's end, taken by the
// client itself.
QByteArray Fetch(unsigned short port, const std::string& path, double* ms = nullptr) {
    // `ms` points into the caller's frame. That holds because the function does not return before
    // run.get(), which also makes the value written by the worker visible to the caller.
    auto run = std::async(std::launch::async, [port, path, ms] {
        const auto t0 = bench::SteadyClock::now();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        std::string bytes;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
            const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
            char buffer[65536];
            // The end of the answer is the server closing the connection; no Content-Length is
            // read.
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                bytes.append(buffer, n);
        }
        ::close(fd);
        if (ms) *ms = bench::MsSince(t0);
        return bytes;
    });
    bench::Spin([&] { return run.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    const std::string bytes = run.get();
    // The body starts four bytes after the start of the blank line: with the head "HTTP/1.0 200
    // OK" the match is at 15 and the body at 19. A failed connect leaves `bytes` empty, so nothing
    // is found and the caller gets an empty array.
    const std::size_t end = bytes.find("\r\n\r\n");
    return end == std::string::npos ? QByteArray()
                                    : QByteArray::fromStdString(bytes.substr(end + 4));
}

// A process started and the port on the first line of its output.
std::optional<unsigned short> Started(QProcess& p, const QString& program,
                                      const QStringList& args) {
    p.setProgram(program);
    p.setArguments(args);
    // Merged, so that the line with the port is found whether the program prints it to its output
    // or its error stream.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    static const QRegularExpression port(QStringLiteral("port (\\d+)"));
    QString out;
    std::optional<unsigned short> found;
    // The output can arrive in pieces, so it is gathered in `out` and searched again as a whole
    // each time. The wait also ends when the process does, which leaves `found` empty for a
    // program that is missing or quits early.
    bench::Spin([&] {
        out += QString::fromLocal8Bit(p.readAll());
        const QRegularExpressionMatch m = port.match(out);
        if (m.hasMatch()) found = static_cast<unsigned short>(m.captured(1).toUInt());
        return found || p.state() == QProcess::NotRunning;
    });
    return found;
}

// Asks first and kills only after 5 s. The second wait lets a killed process be collected before
// its QProcess is destroyed; for one that has already ended it returns at once.
void Stop(QProcess& p) {
    p.terminate();
    if (!p.waitForFinished(5000)) p.kill();
    p.waitForFinished(5000);
}

// Python's threading static file server on `dir`.
std::optional<unsigned short> StartBaseline(QProcess& p, const QString& dir) {
    // The script binds port 0 and prints the port it got in the form that Started searches for.
    // The flush is needed because Python buffers output to a pipe and serve_forever does not
    // return. The empty log_message spares the baseline a log line per request, and sys.argv[1] is
    // `dir`, as argv[0] is "-c".
    const QString script = QStringLiteral(
        "import functools, http.server, sys\n"
        "class H(http.server.SimpleHTTPRequestHandler):\n"
        "    disable_nagle_algorithm = True\n"
        "    def log_message(self, *a): pass\n"
        "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), functools.partial(H, "
        "directory=sys.argv[1]))\n"
        "print('serving on port', s.server_address[1], flush=True)\n"
        "s.serve_forever()\n");
    return Started(p, QStringLiteral("python3"), {QStringLiteral("-c"), script, dir});
}

// A baseline without answers gives the ratio 0 and so a miss instead of a division by zero. 9000
// against 6000 requests/s is 1.50 x and met, but a single failed request on our side turns it into
// a miss.
bool Compare(const char* what, const bench::Load& ours, const bench::Load& baseline) {
    const double ratio = baseline.perSecond() > 0 ? ours.perSecond() / baseline.perSecond() : 0;
    const bool met = ratio >= 1.0 && ours.failures == 0;
    std::printf("%s: %.0f requests/s (%ld failed), static file server %.0f requests/s: %.2f x\n",
                what, ours.perSecond(), ours.failures, baseline.perSecond(), ratio);
    std::printf("goal: %s requests per second >= 1 x the static file server's: %s\n", what,
                met ? "met" : "MISSED");
    return met;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    bool allMet = true;

    // /api/current and its baseline.
    bench::FixedFeed feed;
    SystemClock clock;
    // The month is filled up to the time of the clock that the server is given too, so the two
    // agree on what the last 720 hours are.
    const std::int64_t now = clock.now();
    StationHistory history(dir.path(), [] { return HistorySettings{}; });
    if (!bench::FillMonth(history, now)) {
        std::fprintf(stderr, "cannot fill the history\n");
        return 2;
    }
    web::WebServer server({&feed, &history, nullptr, &clock});
    if (!server.listen({QHostAddress(QHostAddress::LocalHost), 0})) return 2;
    // One answer is kept as a file for the baseline, and its size becomes the least that both
    // loads expect.
    const QByteArray current = Fetch(server.port(), "/api/current");
    QDir files(dir.filePath(QStringLiteral("files")));
    // Creates the directory itself; QFile::open makes no missing directories.
    files.mkpath(QStringLiteral("."));
    QFile f(files.filePath(QStringLiteral("current")));
    f.open(QIODevice::WriteOnly);
    f.write(current);
    f.close();
    QProcess python;
    const std::optional<unsigned short> pythonPort = StartBaseline(python, files.path());
    if (!pythonPort || current.isEmpty()) {
        std::fprintf(stderr, "the baseline or the web server did not start\n");
        return 2;
    }
    const std::size_t currentBytes = static_cast<std::size_t>(current.size());
    // The two loads run one after the other, so neither takes processor time from the other.
    const bench::Load baseCurrent = Loaded(*pythonPort, "/current", currentBytes);
    const bench::Load webCurrent = Loaded(server.port(), "/api/current", currentBytes);
    // With &= the comparison runs and prints even after an earlier miss, which && would skip.
    allMet &= Compare("/api/current", webCurrent, baseCurrent);

    // A cached chart of chart-service, beside the same JPEG as a file.
    QProcess chart;
    const std::optional<unsigned short> chartPort = Started(
        chart, QStringLiteral(CHART_SERVICE), {QStringLiteral("--port"), QStringLiteral("0")});
    if (!chartPort) {
        std::fprintf(stderr, "chart-service did not start\n");
        Stop(python);
        return 2;
    }
    // Builds 72 points ten minutes apart, from 08:00 to 19:50, separated by "|". i = 0 gives
    // "08:00,20.0"; i = 7 gives "|09:10,22.5", from hour 8 + 7 / 6 = 9, minute 7 % 6 x 10 = 10 and
    // 20 + 3 sin(1).
    std::string chartPath = "/chart/remote-temp/";
    for (int i = 0; i < 72; ++i) {
        char pair[32];
        std::snprintf(pair, sizeof pair, "%s%02d:%02d,%.1f", i ? "|" : "", (8 + i / 6) % 24,
                      i % 6 * 10, 20 + 3 * std::sin(i / 7.0));
        chartPath += pair;
    }
    chartPath += "/temp.jpg";
    // This is the first request for the path, made before any load, so the load below only repeats
    // a chart already asked for.
    const QByteArray jpeg = Fetch(*chartPort, chartPath);
    QFile j(files.filePath(QStringLiteral("chart.jpg")));
    j.open(QIODevice::WriteOnly);
    j.write(jpeg);
    j.close();
    const bench::Load baseChart =
        Loaded(*pythonPort, "/chart.jpg", static_cast<std::size_t>(jpeg.size()));
    const bench::Load cachedChart =
        Loaded(*chartPort, chartPath, static_cast<std::size_t>(jpeg.size()));
    allMet &= Compare("cached chart", cachedChart, baseChart);
    Stop(chart);
    // The baseline serves both comparisons and can go only after the second.
    Stop(python);

    // The longest chart span.
    std::vector<double> ms;
    qsizetype bytes = 0;
    for (int i = 0; i < 40; ++i) {
        double taken = 0;
        // `taken` comes from the client thread, so the polling of this thread's Spin is not added
        // to it.
        bytes = Fetch(server.port(), "/api/history?kind=temp&hours=720", &taken).size();
        ms.push_back(taken);
    }
    // One slow request among 40 is already 2.5 % of them, so the p99 leaves hardly any room for an
    // outlier. The size, that of the last answer, keeps a quick but nearly empty reply from
    // meeting the goal.
    const bench::Figures h = bench::Summary(ms);
    const bool historyMet = h.p99 <= kHistoryGoalMs && bytes > 10000;
    std::printf("/api/history?kind=temp&hours=720: median %.2f ms, p99 %.2f ms (%lld bytes)\n",
                h.median, h.p99, static_cast<long long>(bytes));
    std::printf("goal: /api/history?hours=720 over 30 days of five kinds <= 20 ms: %s\n",
                historyMet ? "met" : "MISSED");
    allMet &= historyMet;
    return allMet ? 0 : 1;
}
