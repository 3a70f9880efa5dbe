// web_export_bench: /history.csv over a year of one-minute samples of five
// kinds, in MB/s beside the sqlite3 tool's CSV of the same rows of the same
// file, and /api/current's time while that export runs. Prints each goal
// and "met" or "MISSED"; exits 1 when one is missed, 2 when something did
// not start.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <thread>

#include "BenchSupport.h"
#include "Clock.h"
#include "LoadClient.h"
#include "StationHistory.h"
#include "WebServer.h"

namespace {

// The order matters: Fill writes the five rows of each minute in it and passes the index to Value
// as `kind`, so a kind moved here gets another curve. Fill's inner loop counts to 5 by itself and
// has to follow when the list changes, as do BenchFeed's pages, which repeat these names.
const char* const kKinds[] = {"temp", "humi", "press", "tin", "hin"};
constexpr int kRuns = 2;  // the best export of these counts, each side
constexpr double kCurrentGoalMs = 20.0;
constexpr auto kCurrentEvery = std::chrono::milliseconds(20);

// A station that never changes: pages and readings are set once in the constructor and handed out
// as they stand, so the feed itself adds no variation between two requests.
class BenchFeed : public web::StationFeed {
  public:
    BenchFeed() {
        pages_ = {{0,
                   "Pogoda",
                   {{0, "temp", "Temperatura", "na zewnatrz", "C"},
                    {1, "humi", "Wilgotność", "", "%"},
                    {2, "press", "Ciśnienie", "", "hPa"}}},
                  {1,
                   "Dom",
                   {{0, "tin", "Temperatura", "w domu", "C"}, {1, "hin", "Wilgotność", "", "%"}}}};
        // Indexed by page, then by place on the page, in step with the ids given above: 20, 21 and
        // 22 on page 0, then 40 and 41 on page 1. An entry added to pages_ needs its reading here
        // too.
        for (int k = 0; k < 3; ++k) readings_[0][k] = {true, 20.0f + k, 1};
        for (int k = 0; k < 2; ++k) readings_[1][k] = {true, 40.0f + k, 1};
    }
    const std::vector<web::PageInfo>& pages() const override { return pages_; }
    Readings readings() const override { return readings_; }
    web::LinkStatus link() const override { return web::LinkStatus::Ok; }

  private:
    std::vector<web::PageInfo> pages_;
    Readings readings_{};
};

// The peak resident set of this process in MB since the last reset
// (VmHWM); the export's part in it shows that the year is not held.
double PeakMb() {
    std::ifstream status("/proc/self/status");
    // The line gives the figure in kB after blanks, which atof skips, and atof stops at the unit:
    // 204800 kB comes back as 200 MB.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    // Where /proc has no such line the peak is printed as -1; no goal depends on it.
    return -1;
}
// On Linux a 5 written here sets the peak back to the present resident size, not to zero, so the
// next PeakMb still includes what the process holds already. A write that fails goes unnoticed,
// and the peak then reaches back to before the call.
void ResetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// A station's value as the history keeps it: one decimal, through a float.
double Value(int kind, std::int64_t t) {
    // The kind sets both level and phase, so the five curves differ: kind 0 swings between 5 and
    // 15, kind 4 between 45 and 55. One wave lasts 2 pi x 7200 s, about 12.6 hours.
    const double v = 10.0 * (kind + 1) + 5.0 * std::sin(static_cast<double>(t) / 7200.0 + kind);
    // The way through float leaves a double that is not the closest one to the decimal: 10.1
    // becomes about 10.10000038.
    return static_cast<double>(static_cast<float>(std::round(v * 10.0) / 10.0));
}

// A year of samples from `from` into the file the history made: one
// transaction of prepared inserts.
bool Fill(const QString& file, std::int64_t from, int minutes) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) return false;
    sqlite3_stmt* insert = nullptr;
    // Without the BEGIN each of the 2,628,000 inserts would be a transaction of its own, with its
    // own commit. If BEGIN fails, the prepare is skipped and `insert` stays null, which
    // sqlite3_finalize accepts.
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(
                  db, "INSERT OR REPLACE INTO samples (kind, time, value) VALUES (?, ?, ?)", -1,
                  &insert, nullptr) == SQLITE_OK;
    for (int m = 0; ok && m < minutes; ++m) {
        // The last sample lies at from + 525599 x 60 = from + 31,535,940, one minute before the
        // year is over.
        const std::int64_t t = from + std::int64_t{m} * 60;
        for (int k = 0; ok && k < 5; ++k) {
            // SQLITE_STATIC makes SQLite keep the pointer instead of copying the text; that holds
            // because kKinds points to literals, which live as long as the program.
            sqlite3_bind_text(insert, 1, kKinds[k], -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 2, t);
            sqlite3_bind_double(insert, 3, Value(k, t));
            ok = sqlite3_step(insert) == SQLITE_DONE;
            // A statement that has been stepped takes no new bindings until it is reset.
            sqlite3_reset(insert);
        }
    }
    // The statement has to go first, since sqlite3_close refuses a connection that still has one.
    // After a failed insert COMMIT is skipped, and closing the connection rolls the whole year
    // back.
    sqlite3_finalize(insert);
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The default of zeros stands for a failed run: its rate is 0, so it never replaces a better one
// in main. An MB is 1e6 bytes here, so 100,000,000 bytes in 4 s are 25 MB/s.
struct Transfer {
    double bytes = 0;
    double seconds = 0;
    double mbPerSecond() const { return seconds > 0 ? bytes / 1e6 / seconds : 0; }
};

// The sqlite3 tool's CSV of the same rows in the same order, counted by wc.
Transfer Sqlite3Csv(const QString& file, std::int64_t from, std::int64_t to) {
    const QString sql = QStringLiteral(
                            "SELECT time, kind, value FROM samples WHERE time >= %1 AND time <= %2 "
                            "ORDER BY time, kind")
                            .arg(from)
                            .arg(to);
    QProcess p;
    const auto t0 = bench::SteadyClock::now();
    // sh -c hands the arguments after the script over as $0 and $1. Quoted like that, the file
    // name and the SQL with its blanks and >= signs reach sqlite3 whole, without the shell reading
    // them.
    p.start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("sqlite3 -csv \"$0\" \"$1\" | wc -c"), file, sql});
    // The exit code of a pipeline is that of its last command, here wc. A missing sqlite3
    // therefore shows as a count of 0 bytes, which is why main tests the bytes.
    if (!p.waitForFinished(300000) || p.exitCode() != 0) return {};
    const double seconds = bench::MsSince(t0) / 1000.0;
    return {QString::fromLatin1(p.readAllStandardOutput()).trimmed().toDouble(), seconds};
}

// The export read to its end on a thread of its own while this thread
// serves; /api/current asked meanwhile every kCurrentEvery, its times in
// `currentMs`.
Transfer Export(unsigned short port, const std::string& path, std::vector<double>& currentMs) {
    // Ends the asker: the exporter clears it as its last act, after its own time is taken.
    // `currentMs` needs no lock, as only the asker touches it until it has been waited for.
    std::atomic<bool> exporting{true};
    auto exporter = std::async(std::launch::async, [&] {
        Transfer t;
        const auto t0 = bench::SteadyClock::now();
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A server silent for 30 s makes recv fail, which ends the read loop just as a closed
        // connection does; the bytes received so far still count.
        timeval timeout{30, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string request = "GET " + path + " HTTP/1.0\r\n\r\n";
        if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0) {
            // Static keeps the 64 KB off the thread's stack; one exporter runs at a time, so it is
            // not shared.
            static char buffer[1 << 16];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) t.bytes += n;
        }
        ::close(fd);
        t.seconds = bench::MsSince(t0) / 1000.0;
        exporting = false;
        return t;
    });
    auto asker = std::async(std::launch::async, [&] {
        const std::string request = "GET /api/current HTTP/1.0\r\n\r\n";
        // The schedule has fixed steps that do not wait for answers. If the request due at 20 ms
        // takes until 70 ms, those due at 40 and 60 follow at once, without a sleep.
        auto next = bench::SteadyClock::now() + kCurrentEvery;
        while (exporting) {
            std::this_thread::sleep_until(next);
            next += kCurrentEvery;
            // The export may have ended during the sleep, and a request sent now would time a
            // server with nothing else to do.
            if (!exporting) break;
            const auto t0 = bench::SteadyClock::now();
            const bool ok = bench::OneRequest(port, request, 20);
            // A failed request counts as 1e9 ms instead of being dropped, so failures pull the p99
            // up rather than flatter it.
            currentMs.push_back(ok ? bench::MsSince(t0) : 1e9);
        }
    });
    // Asks without blocking. The server runs on this thread's event loop, so a plain get() here
    // would stall the very answers that both threads wait for.
    const auto ready = [](auto& f) {
        return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    };
    bench::Spin([&] { return ready(exporter) && ready(asker); }, 600000);
    asker.wait();
    return exporter.get();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QDate first(2025, 1, 1);
    const QDate last(2025, 12, 31);
    const std::int64_t from = first.startOfDay().toSecsSinceEpoch();
    // The last second of 31 December in local time, as Sqlite3Csv includes both ends.
    const std::int64_t to = last.addDays(1).startOfDay().toSecsSinceEpoch() - 1;
    // 365 x 24 x 60, as 2025 is no leap year.
    const int minutes = 525600;

    // The file and its tables as the history makes them, then the year.
    StationHistory history(dir.path(), [] { return HistorySettings{}; });
    std::vector<Sample> made;
    for (const char* k : kKinds) made.push_back({k, 20.0f});
    history.record(from, made);
    const QString file = history.filePath();
    auto t0 = bench::SteadyClock::now();
    if (!Fill(file, from, minutes)) {
        std::fprintf(stderr, "cannot fill the history\n");
        return 2;
    }
    std::printf("filled %d minutes x 5 kinds in %.1f s\n", minutes, bench::MsSince(t0) / 1000.0);

    Transfer tool;
    for (int i = 0; i < kRuns; ++i) {
        const Transfer t = Sqlite3Csv(file, from, to);
        if (t.bytes <= 0) {
            std::fprintf(stderr, "the sqlite3 tool did not run (Debian package sqlite3)\n");
            return 2;
        }
        std::printf("sqlite3 -csv: %.1f MB in %.2f s, %.1f MB/s\n", t.bytes / 1e6, t.seconds,
                    t.mbPerSecond());
        if (t.mbPerSecond() > tool.mbPerSecond()) tool = t;
    }

    BenchFeed feed;
    SystemClock clock;
    web::WebServer server({&feed, &history, nullptr, &clock});
    // Port 0 lets the system choose a free one; server.port() then tells which.
    if (!server.listen({QHostAddress(QHostAddress::LocalHost), 0})) return 2;
    const std::string path = "/history.csv?from=" + first.toString(Qt::ISODate).toStdString() +
                             "&to=" + last.toString(Qt::ISODate).toStdString();
    Transfer ours;
    // Collects the times of both exports, so the p99 below is taken over them together.
    std::vector<double> currentMs;
    // Read before the reset, so it still covers the filling; the peak printed after the loop
    // covers both exports.
    const double before = PeakMb();
    ResetPeak();
    for (int i = 0; i < kRuns; ++i) {
        const Transfer t = Export(server.port(), path, currentMs);
        std::printf("%s: %.1f MB in %.2f s, %.1f MB/s\n", path.c_str(), t.bytes / 1e6, t.seconds,
                    t.mbPerSecond());
        // Catches a short error answer, which would otherwise enter the comparison as a transfer:
        // 2,628,000 rows come to far more than 1 MB.
        if (t.bytes < 1e6) {
            std::fprintf(stderr, "the export gave next to nothing\n");
            return 2;
        }
        if (t.mbPerSecond() > ours.mbPerSecond()) ours = t;
    }

    std::printf("peak resident set before the exports %.0f MB, during them %.0f MB\n", before,
                PeakMb());

    // The tool's rate is not 0 here, since a run without bytes has already ended the program.
    const double ratio = ours.mbPerSecond() / tool.mbPerSecond();
    const bool exportMet = ratio >= 1.0;
    std::printf("export %.1f MB/s, sqlite3 -csv %.1f MB/s: %.2f x\n", ours.mbPerSecond(),
                tool.mbPerSecond(), ratio);
    std::printf("goal: export MB/s >= 1 x sqlite3 -csv: %s\n", exportMet ? "met" : "MISSED");

    // The usual time, with nothing else to serve.
    std::vector<double> idleMs;
    // Asked one after another from a second thread while this one serves. The figures are for
    // comparison only and do not touch the exit code.
    auto idle = std::async(std::launch::async, [&] {
        for (int i = 0; i < 100; ++i) {
            const auto t0 = bench::SteadyClock::now();
            idleMs.push_back(
                bench::OneRequest(server.port(), "GET /api/current HTTP/1.0\r\n\r\n", 20)
                    ? bench::MsSince(t0)
                    : 1e9);
        }
    });
    bench::Spin(
        [&] { return idle.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    idle.wait();
    const bench::Figures usual = bench::Summary(idleMs);
    std::printf("/api/current alone: median %.2f ms, p99 %.2f ms\n", usual.median, usual.p99);

    // With no request made during the exports there is nothing to judge, which counts as not
    // started rather than as a missed goal.
    if (currentMs.empty()) return 2;
    const bench::Figures c = bench::Summary(currentMs);
    const bool currentMet = c.p99 <= kCurrentGoalMs;
    std::printf("/api/current during the export: %zu requests, median %.2f ms, p99 %.2f ms\n",
                currentMs.size(), c.median, c.p99);
    std::printf("goal: /api/current p99 during the export <= 20 ms: %s\n",
                currentMet ? "met" : "MISSED");
    return exportMet && currentMet ? 0 : 1;
}
