// The records, the long charts and the climate reports over a history of
// more than a year, in answers and in a real browser (headless chromium):
// the values and times come from the history's days, with the current
// reading taken in.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "FakeClock.h"
#include "HeadlessBrowser.h"
#include "WebServer.h"
#include "WebSupport.h"

using namespace webtest;

namespace {

// The fixed present of these tests: the history's end, the server's clock and the expected spans
// all derive from it.
std::int64_t Now() {
    return Local(2024, 3, 5, 10, 0);
}

// Hourly temperatures of 400 days, between -10 and 20 °C over the year
// with a daily swing, all below the current reading's 21.5.
double Temp(int, std::int64_t t) {
    // The two swings add up to 15 at most, which gives 5 - 15 = -10 and 5 + 15 = 20 as the limits.
    // The first argument has no effect.
    return 5 + 12 * std::sin(t * 2 * M_PI / (365.25 * 86400)) + 3 * std::sin(t * 2 * M_PI / 86400);
}

class Served : public ::testing::Test {
  protected:
    // The 400 days reach back to 30 January 2023, further than the 365-day chart asks for.
    Served()
        : filled(Now() - 400 * 86400, Now(), 3600, {"temp"}, Temp),
          feed(ExampleFeed()),
          clock(Now()),
          server({&feed, &filled.history(), nullptr, &clock}) {}
    void SetUp() override {
        // Port 0 lets the system choose a free one, which the tests read back with server.port().
        // A failed assertion here keeps the test body from running.
        ASSERT_TRUE(server.listen({QHostAddress(QHostAddress::LocalHost), 0}));
    }
    // A body that is not a JSON object gives an empty object, so the callers' own checks fail as
    // well.
    QJsonObject Json(const std::string& target) {
        const Reply r = Get(server.port(), target);
        EXPECT_EQ(r.status, 200) << target;
        return QJsonDocument::fromJson(r.body).object();
    }
    // The lowest and highest hourly value from `from` to before `to`.
    static std::pair<double, double> Span(std::int64_t from, std::int64_t to) {
        // Walks the same start and hourly step as the fixture's history, so the expected values
        // come from the same samples. A range without samples would return the starting values 1e9
        // and -1e9.
        double lo = 1e9, hi = -1e9;
        for (std::int64_t t = Now() - 400 * 86400; t < Now(); t += 3600)
            if (t >= from && t < to) {
                lo = std::min(lo, Temp(0, t));
                hi = std::max(hi, Temp(0, t));
            }
        return {lo, hi};
    }

    // The server gets pointers to the feed, the history and the clock. Members are destroyed in
    // reverse order, so it has to stay declared last.
    ArchivedHistory filled;
    TestFeed feed;
    FakeClock clock;
    web::WebServer server;
};

// An empty object means the kind is not listed, which the records test relies on for "press".
QJsonObject Kind(const QJsonObject& records, const QString& kind) {
    for (const QJsonValue& k : records["kinds"].toArray())
        if (k["kind"].toString() == kind) return k.toObject();
    return {};
}

// Month and year are calendar spans here, starting on 1 March and 1 January, not the last 30 or
// 365 days.
TEST_F(Served, RecordsOfEverySpanWithTheCurrentReadingTakenIn) {
    const QJsonObject records = Json("/api/records");
    const QJsonObject temp = Kind(records, "temp");
    ASSERT_FALSE(temp.isEmpty()) << records["kinds"].toArray().size();
    EXPECT_EQ(temp["caption"].toString(), "Temperatura");
    struct Case {
        const char* span;
        std::int64_t from;  // of the history's part
        bool current;       // the current reading counts in it
    } const cases[] = {
        {"today", Local(2024, 3, 5, 0, 0), true}, {"yesterday", Local(2024, 3, 4, 0, 0), false},
        {"month", Local(2024, 3, 1, 0, 0), true}, {"year", Local(2024, 1, 1, 0, 0), true},
        {"all", Now() - 400 * 86400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        const QJsonObject span = temp[c.span].toObject();
        ASSERT_FALSE(span.isEmpty());
        // Yesterday ends at the midnight where today begins; the other spans run up to the
        // present.
        const std::int64_t to = c.current ? Now() : Local(2024, 3, 5, 0, 0);
        const auto [lo, hi] = Span(c.from, to);
        EXPECT_NEAR(span["min"]["value"].toDouble(), lo, 1e-4);
        EXPECT_TRUE(span["min"]["value"].isDouble());
        // The current 21.5 beats every sample.
        EXPECT_NEAR(span["max"]["value"].toDouble(), c.current ? 21.5 : hi, 1e-4);
    }
    // The overall maximum is the current reading, so it must carry the answer's own time.
    EXPECT_EQ(temp["all"]["max"]["time"].toString(), records["time"].toString());
    // A kind the history has never seen has the current minute only.
    const QJsonObject humi = Kind(records, "humi");
    // The history is filled with "temp" only, so this 64 can come only from the current reading,
    // and yesterday has nothing to show.
    EXPECT_DOUBLE_EQ(humi["all"]["min"]["value"].toDouble(), 64);
    EXPECT_TRUE(humi["yesterday"].isNull());
    EXPECT_TRUE(Kind(records, "press").isEmpty()) << "no value, no records";
}

TEST_F(Served, LongChartsFromTheArchiveAndTheDays) {
    const QJsonObject year = Json("/api/history?kind=temp&days=365");
    // A point a day, from the day a year ago to today.
    EXPECT_EQ(year["points"].toArray().size(), 366);
    // Span starts at 10:00 on the first day, so `lo` leaves out that day's earlier hours and the
    // minimum is only bounded from above. The maximum must match the samples, at most 20, so a
    // current 21.5 mixed into the chart would fail.
    const auto [lo, hi] = Span(Now() - 365 * 86400, Now());
    EXPECT_LE(year["min"]["value"].toDouble(), lo + 1e-4);
    EXPECT_NEAR(year["max"]["value"].toDouble(), hi, 1e-4);
    const QJsonObject month = Json("/api/history?kind=temp&days=30");
    // Hourly spans of the ten-minute rows.
    EXPECT_GE(month["points"].toArray().size(), 719);
    // 30 days of 24 hours make 720 points, with one more or less allowed.
    EXPECT_LE(month["points"].toArray().size(), 721);
    // Zero, too large, not a number and empty: each must be refused, not replaced by a default.
    for (const char* bad : {"days=0", "days=3661", "days=x", "days="}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(Get(server.port(), std::string("/api/history?kind=temp&") + bad).status, 400);
    }
    EXPECT_EQ(Json("/api/history?kind=temp&hours=24")["points"].toArray().size(), 24);
}

TEST_F(Served, ReportsOfAMonthAndAYear) {
    // The refused names have a month 13, a two-digit year, a one-digit month and an encoded slash
    // that would lead out of the directory. Their empty start is not compared.
    struct Case {
        const char* target;
        int status;
        const char* start;
    } const cases[] = {
        {"/reports/2024-02.txt", 200, "MIESIĘCZNE PODSUMOWANIE KLIMATYCZNE: luty 2024"},
        {"/reports/2023.txt", 200, "ROCZNE PODSUMOWANIE KLIMATYCZNE: 2023"},
        {"/reports/2024-13.txt", 404, ""},
        {"/reports/24.txt", 404, ""},
        {"/reports/2024-1.txt", 404, ""},
        {"/reports/..%2F2024.txt", 404, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        const Reply r = Get(server.port(), c.target);
        EXPECT_EQ(r.status, c.status);
        if (c.status == 200) {
            EXPECT_TRUE(r.body.startsWith(c.start)) << r.body.left(80).data();
        }
    }
    // February's 29 days each have their line of figures.
    const QByteArray feb = Get(server.port(), "/reports/2024-02.txt").body;
    // 2024 is a leap year, so 29 is the last row. The line break and spaces tie the number to the
    // start of a row, so the same digits among the figures do not match.
    EXPECT_TRUE(feb.contains("\n      29 ")) << feb.data();
    EXPECT_FALSE(feb.contains("\n      30 "));
}

// Compares the page with the server's own JSON answers, so it checks what the page shows and
// leaves the figures to the tests above.
TEST_F(Served, ThePageShowsTheRecordsAndAYearsChart) {
    const QJsonObject temp = Kind(Json("/api/records"), "temp");
    HeadlessBrowser browser;
    ASSERT_EQ(browser.failure(), "");
    ASSERT_TRUE(browser.navigate(server.url()));
    // A piece of JavaScript kept as text; the wait and the cell lookups append to it.
    const QString table = "document.querySelector('#records table[data-kind=\"temp\"]')";
    ASSERT_TRUE(browser.waitFor(table + " !== null"));
    const auto cell = [&](const char* row, const char* span) {
        return browser
            .evaluate(table + QString(".querySelector('tr.%1 td[data-span=\"%2\"] .v').textContent")
                                  .arg(row, span))
            .toString();
    };
    EXPECT_EQ(cell("max", "all"), "21.5");
    const double yesterdayLow = temp["yesterday"]["min"]["value"].toDouble();
    EXPECT_NEAR(cell("min", "yesterday").toDouble(), yesterdayLow, 1e-3);
    EXPECT_NEAR(cell("min", "year").toDouble(), temp["year"]["min"]["value"].toDouble(), 1e-3);
    EXPECT_FALSE(cell("min", "month").isEmpty());

    // The expected count comes from the same request the button stands for, so the chart must draw
    // every point the server sends.
    const int points = Json("/api/history?kind=temp&days=365")["points"].toArray().size();
    const QString chart = "document.querySelector('.chart[data-kind=\"temp\"]')";
    // The first chart has to be loaded before the click, so that its late answer cannot mix with
    // the year's. The "d" in the second mark tells days from hours.
    ASSERT_TRUE(browser.waitFor(chart + ".dataset.loaded === '24'"));
    browser.evaluate(chart + ".querySelector('button[data-days=\"365\"]').click()");
    ASSERT_TRUE(browser.waitFor(chart + ".dataset.loaded === '365d'"));
    EXPECT_EQ(browser.evaluate(chart + ".querySelector('svg').dataset.points").toString(),
              QString::number(points));
    EXPECT_GE(browser.evaluate(chart + ".querySelectorAll('text.tick-t').length").toInt(), 5);
    // The link names the month of Now(), March 2024, although that month is still running.
    EXPECT_TRUE(browser.evaluate("document.getElementById('report-month').getAttribute('href')")
                    .toString() == "/reports/2024-03.txt");
}

}  // namespace
