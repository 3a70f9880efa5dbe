// records_query_bench: the page's answers over ten years of ten-minute
// archive rows and daily rows for eight kinds, asked over HTTP on loopback
// from the web server on the history: /api/records, a year's chart
// (days=365), a monthly and a yearly report; and, without a goal, the time
// of the one upgrade of a file made before the archive. Exits 1 when a goal
// is missed.
#include <sqlite3.h>

#include <QCoreApplication>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <iterator>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "FakeClock.h"
#include "HistoryFill.h"
#include "StationHistory.h"
#include "WebServer.h"

namespace {

// Fill reaches back this many years of 365.25 days from now.
constexpr int kYears = 10;
constexpr int kRounds = 100;
// The order counts: Fill and main loop over indexes 0 to 7, Fill gives a daily sum to index 6
// (rain) alone, and the upgrade at the end must return eight records. A kind added or moved has to
// be followed in all of these places.
const char* const kKinds[] = {"temp", "humi", "press", "wind", "gust", "wdir", "rain", "tin"};

// Stands in for a live station: one fixed set of readings and a link that is up. main fills the
// public members directly before the server starts to listen; pages() hands out a reference, so
// the feed has to outlive its readers.
class Feed : public web::StationFeed {
  public:
    const std::vector<web::PageInfo>& pages() const override { return pages_; }
    Readings readings() const override { return readings_; }
    web::LinkStatus link() const override { return web::LinkStatus::Ok; }
    std::vector<web::PageInfo> pages_;
    Readings readings_{};
};

// A level of its own for each kind, with a yearly swing of 8 and a daily one of 3 on top: k = 2
// moves between 9 and 31. It depends on k and t alone, so every run with the same now gets the
// same rows.
double Value(int k, std::int64_t t) {
    return 10 * k + 8 * std::sin(t * 2 * M_PI / (365.25 * 86400)) +
           3 * std::sin(t * 2 * M_PI / 86400);
}

// Ten years of rows written straight into the history's tables, made by
// its first record(): the history's own writes take a minute each.
bool Fill(const QString& file, std::int64_t now) {
    sqlite3* db = nullptr;
    if (sqlite3_open(file.toUtf8().constData(), &db) != SQLITE_OK) return false;
    // One transaction around all the inserts; otherwise SQLite would commit each of the roughly
    // 4.2 million archive rows by itself.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* archive = nullptr;
    sqlite3_stmt* daily = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO archive (time, kind, total, min, max, count) "
                       "VALUES (?, ?, ?, ?, ?, 10)",
                       -1, &archive, nullptr);
    // The count is a literal 1440, not a parameter, so parameter 8 is sum and 9 is last.
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO daily (kind, day, min, min_time, max, max_time, "
                       "total, count, sum, last) VALUES (?, ?, ?, ?, ?, ?, ?, 1440, ?, ?)",
                       -1, &daily, nullptr);
    // 36525 * 864 is 365.25 * 86400 in whole numbers, 31557600 s a year; ten years make 315576000
    // s.
    const std::int64_t first = now - std::int64_t{kYears} * 36525 * 864;
    // A statement that could not be prepared stays null; both loops are then skipped and the
    // function returns false.
    bool ok = archive && daily;
    for (std::int64_t t = LocalSlot(first); ok && t < now; t += 600)
        for (int k = 0; ok && k < 8; ++k) {
            const double v = Value(k, t);
            // Parameters are numbered from 1. The total is ten times v to go with the literal
            // count of 10, so the row's mean is v again.
            sqlite3_bind_int64(archive, 1, t);
            // SQLITE_STATIC lets SQLite use the text without copying it, which holds because the
            // kinds are string literals.
            sqlite3_bind_text(archive, 2, kKinds[k], -1, SQLITE_STATIC);
            sqlite3_bind_double(archive, 3, v * 10);
            sqlite3_bind_double(archive, 4, v - 0.5);
            sqlite3_bind_double(archive, 5, v + 0.5);
            ok = sqlite3_step(archive) == SQLITE_DONE;
            // A stepped statement must be reset before it takes new values; the reset keeps the
            // old bindings.
            sqlite3_reset(archive);
        }
    for (std::int64_t t = first; ok && t < now; t += 86400)
        for (int k = 0; ok && k < 8; ++k) {
            const double v = Value(k, t);
            sqlite3_bind_text(daily, 1, kKinds[k], -1, SQLITE_STATIC);
            sqlite3_bind_int(daily, 2, LocalDay(t));
            sqlite3_bind_double(daily, 3, v - 3);
            sqlite3_bind_int64(daily, 4, t + 3600);
            sqlite3_bind_double(daily, 5, v + 3);
            sqlite3_bind_int64(daily, 6, t + 7200);
            sqlite3_bind_double(daily, 7, v * 1440);
            // Only rain has a daily sum. The null has to be bound explicitly: bindings outlive a
            // reset, so index 7 would otherwise inherit rain's 1.5.
            if (k == 6)
                sqlite3_bind_double(daily, 8, 1.5);
            else
                sqlite3_bind_null(daily, 8);
            sqlite3_bind_double(daily, 9, v);
            ok = sqlite3_step(daily) == SQLITE_DONE;
            sqlite3_reset(daily);
        }
    // Finalized before the close, since sqlite3_close refuses a connection with live statements;
    // finalizing a null one does nothing.
    sqlite3_finalize(archive);
    sqlite3_finalize(daily);
    // After a failed insert there is no COMMIT, and closing the connection rolls the whole fill
    // back.
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// One GET on a connection of its own; the time to the whole answer, or a
// negative one when it did not come.
double Get(quint16 port, const std::string& target, QByteArray& body) {
    // Started before the connect, so the figure includes setting up the TCP connection.
    const auto t0 = bench::SteadyClock::now();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Queued by the socket until it is connected. "Connection: close" makes the server's hang-up
    // the mark of a whole answer, so no length has to be parsed.
    socket.write(QByteArray::fromStdString("GET " + target +
                                           " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: "
                                           "close\r\n\r\n"));
    bool closed = false;
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
    QByteArray all;
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { all += socket.readAll(); });
    if (!bench::Spin([&] { return closed; }, 10000)) return -1;
    all += socket.readAll();
    const double ms = bench::MsSince(t0);
    body = all.mid(all.indexOf("\r\n\r\n") + 4);
    // In "HTTP/1.1 200 OK" the five characters from index 8 are " 200 "; any other status counts
    // as no answer, though body is set by then.
    return all.startsWith("HTTP/1.") && all.mid(8, 5) == " 200 " ? ms : -1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    // Read once and shared by the rows, the server's clock and the report names, so they all agree
    // on the present.
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    StationHistory history(dir.path(), [] { return HistorySettings{}; });
    std::vector<Sample> first;
    for (const char* k : kKinds) first.push_back({k, 1.0f});
    const auto fill0 = bench::SteadyClock::now();
    // The order matters: record() creates the tables that Fill's statements are prepared against.
    if (!history.record(now - 60, first) || !Fill(history.filePath(), now)) {
        std::fprintf(stderr, "cannot fill %s\n", qPrintable(history.filePath()));
        return 2;
    }
    std::printf("filled ten years of archive and daily rows for eight kinds in %.1f s\n",
                bench::MsSince(fill0) / 1000);

    Feed feed;
    web::PageInfo page{0, "Pogoda", {}};
    for (unsigned i = 0; i < 8; ++i) {
        page.entries.push_back({i, kKinds[i], kKinds[i], "", "", 1});
        feed.readings_[0][i] = {true, 12.5f, 0};
    }
    feed.pages_ = {page};
    FakeClock clock(now);
    // The server is given pointers, so feed, history and clock are declared before it and
    // destroyed after it.
    web::WebServer server({&feed, &history, nullptr, &clock});
    // Port 0 lets the system pick a free one; server.port() tells Get which.
    if (!server.listen({QHostAddress(QHostAddress::LocalHost), 0})) return 2;

    char month[32], year[32];
    const std::time_t t = static_cast<std::time_t>(now);
    std::tm tm{};
    // tm_year counts from 1900 and tm_mon from 0, so tm_mon as it stands is last month's number:
    // March 2026 gives 2026-02. January has to step back a year: 2025-12.
    localtime_r(&t, &tm);
    // Last month's and last year's reports: whole ones.
    std::snprintf(month, sizeof month, "/reports/%04d-%02d.txt",
                  tm.tm_mon == 0 ? tm.tm_year + 1899 : tm.tm_year + 1900,
                  tm.tm_mon == 0 ? 12 : tm.tm_mon);
    std::snprintf(year, sizeof year, "/reports/%04d.txt", tm.tm_year + 1899);
    struct Goal {
        const char* what;
        std::string target;
        double ms;
    } const goals[] = {
        {"/api/records", "/api/records", 5},
        {"a year's chart (days=365)", "/api/history?kind=temp&days=365", 20},
        {"a monthly report", month, 20},
        {"a yearly report", year, 50},
    };
    bool met = true;
    for (const Goal& g : goals) {
        std::vector<double> ms;
        QByteArray body;
        for (int i = 0; i < kRounds; ++i) {
            const double one = Get(server.port(), g.target, body);
            // A single failed request ends the run with 2, kept apart from the 1 of a missed goal.
            if (one < 0) {
                std::fprintf(stderr, "no answer to %s\n", g.target.c_str());
                return 2;
            }
            ms.push_back(one);
        }
        const bench::Figures f = bench::Summary(std::move(ms));
        // The median alone is judged; p99 is only printed. A miss does not stop the loop, so the
        // remaining goals are still measured.
        const bool ok = f.median <= g.ms;
        met = met && ok;
        std::printf(
            "goal: %s <= %.0f ms over ten years of archive and daily rows for eight kinds\n"
            "  measured: median %.2f ms, p99 %.2f ms over %d requests (%lld bytes): %s\n",
            g.what, g.ms, f.median, f.p99, kRounds, static_cast<long long>(body.size()),
            ok ? "met" : "NOT met");
    }
    // No goal: how long the start of a copy waits once for the upgrade of a
    // file of 30 days of minute samples for eight kinds made before the
    // archive.
    QTemporaryDir old;
    {
        sqlite3* db = nullptr;
        const QString file = old.filePath(QString::fromUtf8(kHistoryFile));
        // Only samples and meta are created; the lack of archive and daily tables is what makes
        // this an old file.
        const bool made =
            sqlite3_open(file.toUtf8().constData(), &db) == SQLITE_OK &&
            sqlite3_exec(db,
                         "CREATE TABLE samples (kind TEXT NOT NULL, time INTEGER NOT NULL, "
                         "value REAL NOT NULL, PRIMARY KEY (kind, time)) WITHOUT ROWID; "
                         "CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL); "
                         "CREATE INDEX samples_by_time ON samples (time, kind)",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        if (!made ||
            !bench::FillSamples(file, now, 30, {std::begin(kKinds), std::end(kKinds)}, Value))
            return 2;
    }
    StationHistory upgraded(old.path(), [] { return HistorySettings{}; });
    std::vector<KindRecords> records;
    // The clock starts after the constructor, so the figure is that of the first records() call,
    // its answer included.
    const auto u0 = bench::SteadyClock::now();
    // All eight kinds must come back, or the time would be that of an incomplete upgrade.
    if (!upgraded.records(now, records) || records.size() != 8) return 2;
    std::printf("upgrade of a file with 30 days of minute samples for eight kinds: %.0f ms\n",
                bench::MsSince(u0));
    return met ? 0 : 1;
}
