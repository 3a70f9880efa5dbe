// The daily summaries, the records and the ten-minute archive, in the zone
// of Warsaw (set by this program before anything reads it) so both
// daylight-saving days are met: rows made minute by minute as the history records,
// and the same rows made once by the upgrade of a file that has only
// minute samples. The climate reports are compared with the files under
// golden/.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <ctime>

#include "ClimateReport.h"
#include "Support.h"

namespace {

// Set before anything reads the zone.
const bool kZoneSet = [] {
    // Runs while the statics are set up, before main(). The 1 replaces a zone already set in the
    // environment, and tzset() makes the C library take it over.
    setenv("TZ", "Europe/Warsaw", 1);
    tzset();
    return true;
}();

// One value of one kind. Neighbours with the same time are recorded together by Feed.
struct Minute {
    std::int64_t time;
    std::string kind;
    float value;
};

// Records the minutes in order, one record() per distinct time.
void Feed(StationHistory& h, const std::vector<Minute>& minutes) {
    // The inner loop moves the index on past each group of equal times. The list must be sorted by
    // time, or one minute would be split over several record() calls.
    for (std::size_t i = 0; i < minutes.size();) {
        std::vector<Sample> samples;
        const std::int64_t t = minutes[i].time;
        for (; i < minutes.size() && minutes[i].time == t; ++i)
            samples.push_back({minutes[i].kind, minutes[i].value});
        // Also names the time that was refused. The assertion leaves Feed alone, and the calling
        // test goes on.
        ASSERT_TRUE(h.record(t, samples)) << t;
    }
}

// A file laid out as before the archive: samples and meta, no schema key.
void MakeOldFile(const QString& file, const std::vector<Minute>& minutes) {
    {
        // The handle and the query live in this inner block, because removeDatabase() wants no
        // user of the connection left when it is called.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "old-file");
        db.setDatabaseName(file);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        for (const char* sql :
             {"PRAGMA journal_mode=WAL",
              "CREATE TABLE samples (kind TEXT NOT NULL, time INTEGER NOT NULL, value REAL NOT "
              "NULL, PRIMARY KEY (kind, time)) WITHOUT ROWID",
              "CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
              "CREATE INDEX samples_by_time ON samples (time, kind)",
              "INSERT INTO meta (key, value) VALUES ('pruned', 0)"})
            ASSERT_TRUE(q.exec(sql)) << sql;
        // One transaction for the whole list, so SQLite need not commit each row by itself.
        ASSERT_TRUE(db.transaction());
        ASSERT_TRUE(q.prepare("INSERT INTO samples (kind, time, value) VALUES (?, ?, ?)"));
        for (const Minute& m : minutes) {
            // The values are bound by position, so they must come in the order kind, time, value.
            q.addBindValue(QString::fromStdString(m.kind));
            q.addBindValue(static_cast<qlonglong>(m.time));
            q.addBindValue(static_cast<double>(m.value));
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase("old-file");
}

// What the sqlite_master and meta tables hold, for a look whether a file
// changed.
std::string Layout(const QString& file) {
    // Builds one string from the names in the schema, the meta pairs and the number of samples. An
    // added table, a changed key or a lost row alters it; a changed sample value does not.
    std::string out;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "layout");
        db.setDatabaseName(file);
        // A file that cannot be opened gives an empty string.
        if (db.open()) {
            QSqlQuery q(db);
            q.exec("SELECT name FROM sqlite_master ORDER BY name");
            while (q.next()) out += q.value(0).toString().toStdString() + ";";
            q.exec("SELECT key, value FROM meta ORDER BY key");
            while (q.next())
                out += q.value(0).toString().toStdString() + "=" +
                       q.value(1).toString().toStdString() + ";";
            q.exec("SELECT COUNT(*) FROM samples");
            if (q.next()) out += "samples=" + q.value(0).toString().toStdString();
        }
        db.close();
    }
    // Frees the connection name, so the next call can use it again.
    QSqlDatabase::removeDatabase("layout");
    return out;
}

// Hourly temperatures over a day from local midnight to the next: the
// hours elapsed, so the last hour's value says how long the day was.
std::vector<Minute> HourlyDay(int year, int month, int day) {
    std::vector<Minute> out;
    const std::int64_t from = Local(year, month, day, 0, 0);
    // The date arithmetic goes across month ends: 31 March is followed by 1 April.
    const QDate next = QDate(year, month, day).addDays(1);
    // The end is the next local midnight and not 86400 seconds on, since a day may have 23 or 25
    // hours.
    const std::int64_t to = Local(next.year(), next.month(), next.day(), 0, 0);
    // Steps through elapsed hours, so the hour that comes twice in October gives two samples with
    // different times. 31 March 2024 yields 0 to 22, 27 October 0 to 24.
    for (std::int64_t t = from; t < to; t += 3600)
        out.push_back({t, "temp", static_cast<float>((t - from) / 3600)});
    return out;
}

// A history of some days: temperatures every hour on a plain day and on
// both daylight-saving days, a rain counter that is reset on 2 March, a
// day (3 March) without samples and the wind only from 4 March on.
std::vector<Minute> Filled() {
    std::vector<Minute> out;
    for (const auto& d : {std::tuple(2024, 3, 2), std::tuple(2024, 3, 4), std::tuple(2024, 3, 31),
                          std::tuple(2024, 10, 27)}) {
        const auto [y, m, day] = d;
        const std::vector<Minute> temps = HourlyDay(y, m, day);
        // Taken by reference, because the hour below is worked out from the element's place in the
        // vector.
        for (const Minute& t : temps) {
            out.push_back(t);
            if (m == 3 && day == 2) {
                // 10.0 rising 0.2 an hour to 12.0 at 10:00, reset at 11:00
                // to 0 and rising again to 0.6: 2.6 mm.
                const int hour = static_cast<int>(&t - &temps[0]);
                // Hour 10 gives 12.0, hour 11 gives 0 and hour 13 gives 0.4; from hour 14 on the
                // counter stands at 0.6. The rises are 2.0 before the reset and 0.6 after it.
                const float rain = hour <= 10 ? 10.0f + 0.2f * hour : 0.2f * (hour - 11);
                out.push_back({t.time, "rain", hour <= 13 ? rain : 0.6f});
            }
            if (m == 3 && day == 4) out.push_back({t.time, "wind", 3.0f});
        }
    }
    // Feed needs equal times side by side. The order of kinds within one minute does not matter to
    // it, so the sort need not be stable.
    std::sort(out.begin(), out.end(),
              [](const Minute& a, const Minute& b) { return a.time < b.time; });
    return out;
}

// Checks that a day runs from local midnight to local midnight: each sample is the number of hours
// elapsed, so count, extremes and mean all follow from the day's length.
TEST(DailyRows, ADayHoldsItsLocalHoursWhateverItsLength) {
    HistoryDir dir;
    auto h = dir.open();
    Feed(*h, Filled());
    struct Case {
        // The date as one number, year, month and day: 20240331 is 31 March 2024.
        int day;
        int hours;  // the day's length, the count of its hourly samples
    } const cases[] = {{20240302, 24}, {20240331, 23}, {20241027, 25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.day);
        std::vector<DayRow> rows;
        ASSERT_TRUE(h->days("temp", c.day, c.day, rows));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].count, c.hours);
        EXPECT_DOUBLE_EQ(rows[0].min.value, 0);
        EXPECT_EQ(LocalDay(rows[0].min.time), c.day);
        // Takes the number apart again: 20240331 / 10000 is 2024, / 100 % 100 is 3 and % 100 is
        // 31.
        EXPECT_EQ(rows[0].min.time, Local(c.day / 10000, c.day / 100 % 100, c.day % 100, 0, 0));
        EXPECT_DOUBLE_EQ(rows[0].max.value, c.hours - 1);
        // Counted in elapsed seconds from the minimum, which holds across the clock change as
        // well.
        EXPECT_EQ(rows[0].max.time, rows[0].min.time + (c.hours - 1) * 3600);
        // The mean of 0 to n - 1 is (n - 1) / 2: 11 for the day of 23 hours, 12 for the one of 25.
        EXPECT_DOUBLE_EQ(rows[0].mean, (c.hours - 1) / 2.0);
        EXPECT_FALSE(rows[0].sum) << "no sum for a temperature";
    }
}

TEST(DailyRows, ACounterResetStartsAnewAndDaysWithoutSamplesHaveNoRow) {
    HistoryDir dir;
    auto h = dir.open();
    Feed(*h, Filled());
    std::vector<DayRow> rain;
    // The whole month is asked for, but the counter has samples on 2 March alone.
    ASSERT_TRUE(h->days("rain", 20240301, 20240331, rain));
    ASSERT_EQ(rain.size(), 1u);
    ASSERT_TRUE(rain[0].sum);
    // Near and not equal, because steps of 0.2 are not exact in a float. A plain last minus first
    // would give 0.6 - 10.0.
    EXPECT_NEAR(*rain[0].sum, 2.6, 1e-4);
    std::vector<DayRow> temp;
    ASSERT_TRUE(h->days("temp", 20240301, 20240305, temp));
    // 3 March lies within the range and yields no row, rather than one with a count of 0.
    ASSERT_EQ(temp.size(), 2u);
    EXPECT_EQ(temp[0].day, 20240302);
    EXPECT_EQ(temp[1].day, 20240304);
}

TEST(Records, EachSpanWithItsTimeAndAKindThatCameLater) {
    HistoryDir dir;
    auto h = dir.open();
    std::vector<Minute> minutes = Filled();
    // 5 March: today. 4 March: yesterday. February and 2023 beside.
    const std::int64_t now = Local(2024, 3, 5, 9, 0);
    // Two values for the year and a higher one from the year before, so that "year" and "all" must
    // differ in their maximum.
    minutes.insert(minutes.begin(), {{Local(2023, 7, 1, 15, 0), "temp", 35.0f},
                                     {Local(2024, 2, 10, 6, 0), "temp", -8.0f},
                                     {Local(2024, 2, 11, 14, 0), "temp", 30.0f}});
    minutes.push_back({Local(2024, 3, 5, 7, 0), "temp", 5.5f});
    minutes.push_back({Local(2024, 3, 5, 8, 0), "temp", -1.5f});
    // The additions go to both ends of the list, so it has to be brought into time order again for
    // Feed.
    std::sort(minutes.begin(), minutes.end(),
              [](const Minute& a, const Minute& b) { return a.time < b.time; });
    // Cuts the list at the first minute after now, which leaves out 31 March and 27 October. The
    // sort above makes this cut right.
    Feed(*h, std::vector<Minute>(minutes.begin(),
                                 std::find_if(minutes.begin(), minutes.end(),
                                              [&](const Minute& m) { return m.time > now; })));
    std::vector<KindRecords> records;
    ASSERT_TRUE(h->records(now, records));
    // The kinds come in alphabetical order, and the indexes below rely on it.
    ASSERT_EQ(records.size(), 3u);  // rain, temp, wind
    const KindRecords& t = records[1];
    ASSERT_EQ(t.kind, "temp");
    // A reference to each span's extremes with the values expected. 2 and 4 March both reach 23,
    // and the month names 2 March: the earlier time stands when values are equal. The 35 of 2023
    // counts for "all" and not for "year".
    struct Case {
        const char* span;
        const HistoryExtremes& x;
        double min;
        std::int64_t minTime;
        double max;
        std::int64_t maxTime;
    } const cases[] = {
        {"today", t.today, -1.5, Local(2024, 3, 5, 8, 0), 5.5, Local(2024, 3, 5, 7, 0)},
        {"yesterday", t.yesterday, 0, Local(2024, 3, 4, 0, 0), 23, Local(2024, 3, 4, 23, 0)},
        {"month", t.month, -1.5, Local(2024, 3, 5, 8, 0), 23, Local(2024, 3, 2, 23, 0)},
        {"year", t.year, -8, Local(2024, 2, 10, 6, 0), 30, Local(2024, 2, 11, 14, 0)},
        {"all", t.all, -8, Local(2024, 2, 10, 6, 0), 35, Local(2023, 7, 1, 15, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.span);
        // The extremes are optional, so both must be there before they are read.
        ASSERT_TRUE(c.x.min && c.x.max);
        EXPECT_DOUBLE_EQ(c.x.min->value, c.min);
        EXPECT_EQ(c.x.min->time, c.minTime);
        EXPECT_DOUBLE_EQ(c.x.max->value, c.max);
        EXPECT_EQ(c.x.max->time, c.maxTime);
    }
    // The wind came on 4 March: yesterday's, and nothing today.
    const KindRecords& w = records[2];
    ASSERT_EQ(w.kind, "wind");
    // A span without samples has empty extremes, not zeros.
    EXPECT_FALSE(w.today.min);
    ASSERT_TRUE(w.yesterday.max && w.all.max);
    // The wind is 3.0 all day, so its lowest value carries the first time it was seen, midnight.
    EXPECT_EQ(w.all.min->time, Local(2024, 3, 4, 0, 0));
}

TEST(Archive, TenMinuteRowsAverageTheirMinutesOnTheLocalClock) {
    HistoryDir dir;
    auto h = dir.open();
    std::vector<Minute> minutes;
    const std::int64_t from = Local(2024, 3, 5, 10, 0);
    // Thirty minutes with the values 0 to 29, which fill three ten-minute rows exactly.
    for (int i = 0; i < 30; ++i) minutes.push_back({from + 60 * i, "temp", static_cast<float>(i)});
    Feed(*h, minutes);
    std::vector<HistoryPoint> points;
    HistoryExtremes x;
    ASSERT_TRUE(h->longSeries("temp", from, from + 1800, 600, points, x));
    ASSERT_EQ(points.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // A point stands in the middle of its span: the row from 10:00 to 10:10 is drawn at 10:05.
        EXPECT_EQ(points[i].time, from + 600 * i + 300);
        // The values 0 to 9 average 4.5, the next ten 14.5 and the last ten 24.5.
        EXPECT_DOUBLE_EQ(points[i].value, 10 * i + 4.5);
    }
    ASSERT_TRUE(x.min && x.max);
    // The extremes are those of single minutes, 0 and 29, and not of the averages, 4.5 and 24.5.
    EXPECT_DOUBLE_EQ(x.min->value, 0);
    EXPECT_DOUBLE_EQ(x.max->value, 29);
    // A clock set back writes a minute again but counts it once.
    EXPECT_TRUE(h->record(from + 60, {{"temp", 100.0f}}));
    ASSERT_TRUE(h->longSeries("temp", from, from + 1800, 600, points, x));
    // The record is accepted, but the 100 does not enter the row: put in place of the 1 it would
    // make the average 14.4.
    EXPECT_DOUBLE_EQ(points[0].value, 4.5);
}

// The two samples lie two years apart. A limit of 1 year drops the older ten-minute row, 3 years
// keep it and 0 sets no limit; the daily row stays in each case.
TEST(Archive, RowsOlderThanArchiveYearsGoAndTheDaysStay) {
    struct Case {
        int years;
        bool kept;
    } const cases[] = {{0, true}, {1, false}, {3, true}};
    const std::int64_t old = Local(2022, 3, 5, 10, 0);
    const std::int64_t now = Local(2024, 3, 5, 10, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.years);
        HistoryDir dir;
        // Set before the history is opened, so the limit holds from the first record on.
        dir.settings.archiveYears = c.years;
        auto h = dir.open();
        ASSERT_TRUE(h->record(old, {{"temp", 4.0f}}));
        // This sample moves the time on by two years and so makes the first one old.
        ASSERT_TRUE(h->record(now, {{"temp", 5.0f}}));
        std::vector<HistoryPoint> points;
        HistoryExtremes x;
        // Ten minutes to either side of the old sample, so a row that was kept cannot be missed.
        ASSERT_TRUE(h->longSeries("temp", old - 600, old + 600, 600, points, x));
        EXPECT_EQ(points.size(), c.kept ? 1u : 0u);
        std::vector<DayRow> days;
        ASSERT_TRUE(h->days("temp", 20220305, 20220305, days));
        EXPECT_EQ(days.size(), 1u);
    }
}

TEST(DailyRows, MinutesRefusedByALockCountOnceWhenWritten) {
    HistoryDir dir;
    auto h = dir.open();
    // Keeps the two refused calls below short; each would otherwise wait out the usual timeout for
    // the lock.
    h->setBusyTimeoutMs(50);
    const std::int64_t t = Local(2024, 3, 5, 10, 0);
    ASSERT_TRUE(h->record(t, {{"rain", 1.0f}}));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "locker");
        other.setDatabaseName(dir.file());
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        // Holds the database through a second connection, so the history cannot write.
        ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
        // A false here means not written yet: the minute is kept and goes in with a later record()
        // that succeeds.
        EXPECT_FALSE(h->record(t + 60, {{"rain", 1.25f}}));
        EXPECT_FALSE(h->record(t + 120, {{"rain", 1.5f}}));
        ASSERT_TRUE(lock.exec("ROLLBACK"));
        // The query must let go before its connection is closed, and both handles are gone before
        // removeDatabase().
        lock.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase("locker");
    // The first call after the lock has to store the two waiting minutes along with its own.
    ASSERT_TRUE(h->record(t + 180, {{"rain", 1.75f}}));
    std::vector<DayRow> rows;
    ASSERT_TRUE(h->days("rain", 20240305, 20240305, rows));
    ASSERT_EQ(rows.size(), 1u);
    // The count is what tells that the waiting minutes arrived once: the sum would be 0.75 from
    // the first and last values alone.
    EXPECT_EQ(rows[0].count, 4);
    ASSERT_TRUE(rows[0].sum);
    // The quarters are exact in binary, so the sum 1.75 - 1.0 can be compared without a tolerance
    // of its own.
    EXPECT_DOUBLE_EQ(*rows[0].sum, 0.75);
    EXPECT_EQ(rows[0].max.time, t + 180);
}

// Gives the same minutes to two histories, one recording them one by one and one finding them in
// an old file, and wants equal daily rows from both.
TEST(Upgrade, AFileOfMinuteSamplesGetsTheSameRowsOnce) {
    const std::vector<Minute> minutes = Filled();
    HistoryDir recorded, upgraded;
    auto a = recorded.open();
    Feed(*a, minutes);
    // The old file must be in place before open(), or the history would start with a new one.
    MakeOldFile(upgraded.file(), minutes);
    auto b = upgraded.open();
    for (const char* kind : {"temp", "rain", "wind"}) {
        SCOPED_TRACE(kind);
        std::vector<DayRow> ra, rb;
        ASSERT_TRUE(a->days(kind, 20240101, 20241231, ra));
        ASSERT_TRUE(b->days(kind, 20240101, 20241231, rb));
        ASSERT_EQ(ra.size(), rb.size());
        // Without this the loop below would pass over two empty lists and check nothing.
        ASSERT_FALSE(ra.empty());
        for (std::size_t i = 0; i < ra.size(); ++i) {
            EXPECT_EQ(ra[i].day, rb[i].day);
            EXPECT_EQ(ra[i].count, rb[i].count);
            EXPECT_EQ(ra[i].min.time, rb[i].min.time);
            EXPECT_EQ(ra[i].max.time, rb[i].max.time);
            EXPECT_NEAR(ra[i].mean, rb[i].mean, 1e-9);
            // Whether there is a sum must agree first; the values are compared only where both
            // have one.
            EXPECT_EQ(ra[i].sum.has_value(), rb[i].sum.has_value());
            if (ra[i].sum) {
                EXPECT_NEAR(*ra[i].sum, *rb[i].sum, 1e-9);
            }
        }
    }
    EXPECT_NE(Layout(upgraded.file()).find("schema=2"), std::string::npos);
    // Opened again, nothing is added twice.
    b.reset();
    // The first history is closed before the file is opened a second time, so this is a true
    // reopening.
    b = upgraded.open();
    std::vector<DayRow> rows;
    ASSERT_TRUE(b->days("temp", 20240302, 20240302, rows));
    ASSERT_EQ(rows.size(), 1u);
    // 24 and not 48: the upgrade did not run again over samples already summed up.
    EXPECT_EQ(rows[0].count, 24);
    // And the next minute carries on from the counter's last value.
    const std::int64_t next = Local(2024, 10, 28, 1, 0);
    ASSERT_TRUE(b->record(next, {{"rain", 1.0f}}));
    ASSERT_TRUE(b->days("rain", 20241028, 20241028, rows));
    ASSERT_EQ(rows.size(), 1u);
    // The counter last stood at 0.6 on 2 March, and the rise to 1.0 is counted on the new day
    // although months lie between.
    EXPECT_NEAR(*rows[0].sum, 0.4, 1e-6);
}

TEST(Upgrade, OneThatFailsLeavesTheFileAsItWasAndSaysSoOnce) {
    HistoryDir dir;
    MakeOldFile(dir.file(), Filled());
    {
        // A table in the archive's way makes the upgrade fail half-way.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "in-the-way");
        db.setDatabaseName(dir.file());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("CREATE TABLE daily (x)"));
        db.close();
    }
    QSqlDatabase::removeDatabase("in-the-way");
    // Taken with the obstructing table already in place, so the comparison at the end covers just
    // what the history does.
    const std::string before = Layout(dir.file());
    auto h = dir.open();
    std::vector<KindRecords> records;
    // The failed upgrade makes the query fail too, instead of answering from half-built tables.
    EXPECT_FALSE(h->records(Local(2024, 3, 5, 9, 0), records));
    const std::optional<std::string> message = h->takeMessage();
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("Nie udało się uaktualnić pliku historii pomiarów"), std::string::npos)
        << *message;
    EXPECT_NE(message->find("plik pozostaje bez zmian"), std::string::npos);
    // The second try fails like the first, but taking the message above did not make room for
    // another.
    EXPECT_FALSE(h->records(Local(2024, 3, 5, 9, 0), records));
    EXPECT_FALSE(h->takeMessage()) << "one message for the spell";
    // Closes the history before the file is looked at again.
    h.reset();
    EXPECT_EQ(Layout(dir.file()), before);
}

// Returns the file's bytes, or a marker when it cannot be opened, so an absent file fails the
// comparison with a readable text.
std::string Golden(const char* name) {
    QFile f(QStringLiteral(GOLDEN_DIR "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string("(missing)");
}

TEST(ClimateReport, MonthAndYearMatchTheirGoldenFiles) {
    HistoryDir dir;
    auto h = dir.open();
    Feed(*h, Filled());
    const std::optional<std::string> month = MonthReport(*h, 2024, 3);
    const std::optional<std::string> year = YearReport(*h, 2024);
    // Both reports are optional and are read through the pointers below, so the test stops here if
    // one is missing.
    ASSERT_TRUE(month && year);
    // With this variable set the reports are written out first, and the comparison below then
    // reads back what was just written. Without it the files stay untouched.
    if (qEnvironmentVariableIsSet("WIATROWNIK_WRITE_GOLDEN")) {
        QFile m(GOLDEN_DIR "/2024-03.txt"), y(GOLDEN_DIR "/2024.txt");
        ASSERT_TRUE(m.open(QIODevice::WriteOnly) && y.open(QIODevice::WriteOnly));
        m.write(month->data(), static_cast<qint64>(month->size()));
        y.write(year->data(), static_cast<qint64>(year->size()));
    }
    EXPECT_EQ(*month, Golden("2024-03.txt"));
    EXPECT_EQ(*year, Golden("2024.txt"));
}

}  // namespace
