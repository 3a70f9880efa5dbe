// The chart data and the export over a filled history: a table of spans
// for /api/history and of day ranges for /history.csv.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <map>

#include "FakeClock.h"
#include "ValueText.h"
#include "WebServer.h"
#include "WebSupport.h"

using namespace webtest;

namespace {

// Eight days of samples up to 10:00 on 5 March, none on 1 March. Local
// times are worked out when used: the tests set their zone at start-up.
std::int64_t Now() {
    // A fixed moment, since the cases below name calendar days; with the real clock they would
    // slip out of the history.
    return Local(2024, 3, 5, 10, 0);
}
std::int64_t First() {
    // 2024 is a leap year, so eight days back from 5 March is 26 February, 10:00.
    return Now() - 8 * 86400;
}
std::int64_t GapFrom() {
    // The gap is half open: the sample at 1 March 00:00 is gone and the one at 2 March 00:00 is
    // kept.
    return Local(2024, 3, 1, 0, 0);
}
std::int64_t GapTo() {
    return Local(2024, 3, 2, 0, 0);
}

// Tells which minutes have a sample, and the expected results are built from it. It must match
// both the fill and the DELETE in SetUpTestSuite. First() itself is stored and Now() is not, so
// the newest sample is one minute old.
bool Stored(std::int64_t t) {
    return t >= First() && t < Now() && (t < GapFrom() || t >= GapTo());
}
// temp rises by a degree a day; humi stays at 50.
double TempAt(std::int64_t t) {
    // Five days after First() this gives 15.0. Because it rises without a break, the minimum of a
    // span is its first sample and the maximum its last, which the tests rely on.
    return 10.0 + static_cast<double>(t - First()) / 86400.0;
}

// One history serves the whole suite: 11520 minutes for each of two kinds, a day of them removed
// again. The tests only read it, so sharing is harmless, while each gets a server of its own.
class HistoryEndpoints : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // `k` is the index in the list of kinds, so 0 is humi and 1 is temp; reordering the list
        // means changing this condition too.
        filled_ = new FilledHistory(First(), Now(), {"humi", "temp"}, [](int k, std::int64_t t) {
            return k == 0 ? 50.0 : TempAt(t);
        });
        // The gap: samples of 1 March removed again.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "webtest-gap");
        db.setDatabaseName(filled_->file());
        db.open();
        QSqlQuery(db).exec(QString("DELETE FROM samples WHERE time >= %1 AND time < %2")
                               .arg(GapFrom())
                               .arg(GapTo()));
        db.close();
        // The handle has to let go of the connection before removeDatabase, or Qt warns that it is
        // still in use. The query above was a temporary and is gone already.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("webtest-gap");
    }
    static void TearDownTestSuite() {
        delete filled_;
        filled_ = nullptr;
    }
    void SetUp() override {
        server_ = std::make_unique<web::WebServer>(
            web::WebServer::Inputs{&feed_, &filled_->history(), nullptr, &clock_});
        ASSERT_TRUE(server_->listen({QHostAddress(QHostAddress::LocalHost), 0}));
    }

    static FilledHistory* filled_;
    TestFeed feed_ = ExampleFeed();
    // Time stands still at Now(), so a span asked in hours ends exactly there however long the
    // test runs.
    FakeClock clock_{Now()};
    std::unique_ptr<web::WebServer> server_;
};
FilledHistory* HistoryEndpoints::filled_ = nullptr;

TEST_F(HistoryEndpoints, SpansGiveSamplesOrAveragedBuckets) {
    const struct {
        int hours;
        // Longer spans get wider buckets to keep the reply small: 12 hours are 720 single samples,
        // and 24 hours in buckets of 120 s are 720 points again.
        int bucket;  // seconds; 0: the samples themselves
    } cases[] = {{1, 0}, {12, 0}, {24, 120}, {168, 900}, {720, 3600}};
    for (const auto& c : cases) {
        const Reply r =
            Get(server_->port(), "/api/history?kind=temp&hours=" + std::to_string(c.hours));
        ASSERT_EQ(r.status, 200) << c.hours;
        EXPECT_EQ(r.headers.at("cache-control"), "no-store");
        const QJsonObject o = QJsonDocument::fromJson(r.body).object();
        EXPECT_EQ(o["kind"].toString(), "temp");
        EXPECT_EQ(o["unit"].toString(), QString::fromUtf8("°C"));
        const QJsonArray points = o["points"].toArray();

        // What the points should be, worked out from the fill.
        const std::int64_t from = Now() - std::int64_t{c.hours} * 3600;
        std::vector<std::pair<std::int64_t, double>> expected;  // time, value
        // A map keeps the buckets sorted by time, the order in which the points are compared with
        // the reply.
        std::map<std::int64_t, std::vector<std::int64_t>> buckets;
        for (std::int64_t t = First(); t <= Now(); t += 60) {
            // The span starts at `from` inclusive. For 720 hours it begins before the history
            // does, and Stored() then sets the start.
            if (!Stored(t) || t < from) continue;
            if (c.bucket == 0)
                expected.push_back({t, TempAt(t)});
            else
                buckets[t / c.bucket].push_back(t);
        }
        // A bucket counts by the samples it holds, not by its full width; an empty one, as in the
        // gap, gives no point.
        for (const auto& [b, times] : buckets) {
            double ts = 0, vs = 0;
            for (const std::int64_t t : times) {
                ts += t;
                vs += TempAt(t);
            }
            // A point stands at the mean time of its samples, rounded to a second. A full 120 s
            // bucket starting at b holds samples at b and b + 60, so its point is at b + 30 with
            // the mean of the two values.
            expected.push_back(
                {static_cast<std::int64_t>(ts / times.size() + 0.5), vs / times.size()});
        }
        ASSERT_EQ(points.size(), static_cast<qsizetype>(expected.size())) << c.hours;
        EXPECT_LE(points.size(), 1000) << c.hours;
        web::IsoClock iso;
        // Looks at about eight points spread over the reply: 720 points give a step of 102. The
        // lower bound of 1 keeps the loop moving when there are fewer than seven.
        for (qsizetype i = 0; i < points.size(); i += std::max<qsizetype>(1, points.size() / 7)) {
            EXPECT_EQ(points[i][0].toString().toStdString(), iso.format(expected[i].first))
                << c.hours << " #" << i;
            EXPECT_NEAR(points[i][1].toDouble(), expected[i].second, 1e-4) << c.hours << " #" << i;
        }
        // The extremes are samples: the first and the last of the span.
        const std::int64_t firstStored = std::max(from, First());
        EXPECT_EQ(o["min"]["time"].toString().toStdString(), iso.format(firstStored)) << c.hours;
        EXPECT_NEAR(o["min"]["value"].toDouble(), TempAt(firstStored), 1e-4) << c.hours;
        // Extremes come from the samples even where the points are averages, so the maximum is the
        // newest sample and not the last bucket's mean.
        EXPECT_EQ(o["max"]["time"].toString().toStdString(), iso.format(Now() - 60)) << c.hours;
        EXPECT_NEAR(o["max"]["value"].toDouble(), TempAt(Now() - 60), 1e-4) << c.hours;
    }
}

// No samples is not an error: the kind and its unit are still named, and the extremes are null,
// since a 0 would pass for a reading. Comparing the whole body fixes the order of the keys too.
TEST_F(HistoryEndpoints, AKindWithoutSamplesHasNoPointsAndNoExtremes) {
    const Reply r = Get(server_->port(), "/api/history?kind=press&hours=24");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body,
              "{\"kind\":\"press\",\"unit\":\"hPa\",\"points\":[],\"min\":null,\"max\":null}");
}

TEST_F(HistoryEndpoints, ExportStreamsTheDaysAsked) {
    const struct {
        const char* query;
        // The query names its last day inclusively, so to=2024-03-04 ends here at 5 March 00:00.
        std::int64_t from, to;  // local day range asked, [from, to)
        bool tempOnly;
    } cases[] = {
        {"from=2024-03-04&to=2024-03-04", Local(2024, 3, 4, 0, 0), Local(2024, 3, 5, 0, 0), false},
        {"from=2024-03-04&to=2024-03-04&kind=temp", Local(2024, 3, 4, 0, 0),
         Local(2024, 3, 5, 0, 0), true},
        {"from=2024-03-01&to=2024-03-01", GapFrom(), GapTo(), false},  // a day with no samples
        {"from=2024-02-20&to=2024-02-21", Local(2024, 2, 20, 0, 0), Local(2024, 2, 22, 0, 0),
         false},  // before the history
        {"from=2024-02-26&to=2024-03-05", Local(2024, 2, 26, 0, 0), Local(2024, 3, 6, 0, 0), false},
    };
    web::IsoClock iso;
    for (const auto& c : cases) {
        // The widest range gives 20160 lines, two for each of the 10080 minutes kept, hence the
        // longer timeout.
        const Reply r = Get(server_->port(), std::string("/history.csv?") + c.query, 30000);
        ASSERT_EQ(r.status, 200) << c.query;
        EXPECT_EQ(r.headers.at("content-type"), "text/csv; charset=utf-8");
        EXPECT_EQ(r.headers.count("content-length"), 0u) << "streamed";
        // rfind with position 0 looks at the very start alone, so 0 means that the header begins
        // with this text.
        EXPECT_EQ(r.headers.at("content-disposition").rfind("attachment;", 0), 0u);
        // Splitting at the newline leaves the carriage return on each line, which is why the
        // expected lines end in \r. After the last newline an empty piece remains, taken off
        // below.
        QList<QByteArray> lines = r.body.split('\n');
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.takeFirst(), "time,kind,value\r");
        ASSERT_EQ(lines.takeLast(), "");  // the last line ends too
        std::vector<std::string> expected;
        // Walks the range minute by minute from local midnight. That meets the sample times
        // because First() lies on a whole minute.
        for (std::int64_t t = c.from; t < c.to; t += 60) {
            if (!Stored(t)) continue;
            // Within one minute humi comes before temp, one line for each kind.
            if (!c.tempOnly) expected.push_back(iso.format(t) + ",humi,50\r");
            expected.push_back(iso.format(t) + ",temp," + web::FormatNumber(TempAt(t)) + "\r");
        }
        ASSERT_EQ(lines.size(), static_cast<qsizetype>(expected.size())) << c.query;
        // Stops at the first difference, as one shifted line would otherwise report thousands of
        // failures.
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].toStdString() != expected[i]) {
                ADD_FAILURE() << c.query << " line " << i << ": " << lines[i].toStdString()
                              << " != " << expected[i];
                break;
            }
    }
}

TEST_F(HistoryEndpoints, PageShowsTodaysExtremes) {
    const Reply r = Get(server_->port(), "/");
    ASSERT_EQ(r.status, 200);
    // The day starts at local midnight, 7 days and 14 hours after First(), so the minimum is 10 +
    // 7.583, about 17.6 with one decimal. Counting the day in another zone would pick a different
    // sample.
    const std::string today =
        "min <span class=\"min\" data-v=\"" + ValueText(TempAt(Local(2024, 3, 5, 0, 0)), 1) + "\">";
    EXPECT_NE(r.body.toStdString().find(today), std::string::npos) << today;
}

}  // namespace
