// Reading the daily summaries and the archive: the records of each kind,
// a kind's days for the reports, and the long spans of the charts.
#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <ctime>

#include "StationHistory.h"

namespace {

constexpr const char* kReadFailed = "Nie można odczytać bazy historii pomiarów";

// Packs a date as yyyymmdd, the form of the daily table's day column, so comparing the integers
// compares the dates.
int DayNumber(const QDate& d) {
    return d.year() * 10000 + d.month() * 100 + d.day();
}

void TakeMin(std::optional<HistoryPoint>& into, const HistoryPoint& p) {
    // On equal values the earlier time wins, the same tie rule as the ORDER BY of the all-time
    // queries in records.
    if (!into || p.value < into->value || (p.value == into->value && p.time < into->time)) into = p;
}

void TakeMax(std::optional<HistoryPoint>& into, const HistoryPoint& p) {
    if (!into || p.value > into->value || (p.value == into->value && p.time < into->time)) into = p;
}

// Local noon of a yyyymmdd day: where a day's point stands on a chart.
std::int64_t Noon(int day) {
    std::tm tm{};
    tm.tm_year = day / 10000 - 1900;
    tm.tm_mon = day / 100 % 100 - 1;
    tm.tm_mday = day % 100;
    tm.tm_hour = 12;
    // Lets mktime work out whether summer time applies on that day; a fixed 0 would shift summer
    // days by an hour.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

}  // namespace

// Fills `out` with one entry per kind, in order of kind. On failure `out` is left empty, even if
// some kinds had already been read.
bool StationHistory::records(std::int64_t now, std::vector<KindRecords>& out) {
    out.clear();
    if (!openForReading()) return false;
    const int today = LocalDay(now);
    const QDate date(today / 10000, today / 100 % 100, today % 100);
    // Goes through QDate because yyyymmdd cannot be subtracted across a month: the day before
    // 20240301 is 20240229, not 20240300.
    const int yesterday = DayNumber(date.addDays(-1));
    const int month = today / 100;
    // For 2024 this is 20240000, below every real day of the year, so it serves as an inclusive
    // lower bound.
    const int yearFrom = today / 10000 * 10000;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery next(db), span(db), low(db), high(db);
    for (QSqlQuery* q : {&next, &span, &low, &high}) q->setForwardOnly(true);
    // From one kind to the next along the key: a handful of seeks; then the
    // kind's days since yesterday or the year's start, and its all-time
    // extremes as the first rows of their indexes.
    bool ok =
        next.prepare(QStringLiteral(
            "SELECT kind FROM daily WHERE kind > IFNULL(?, '') ORDER BY kind LIMIT 1")) &&
        span.prepare(QStringLiteral("SELECT day, min, min_time, max, max_time FROM daily "
                                    "WHERE kind = ? AND day >= ? AND day <= ? ORDER BY day")) &&
        low.prepare(QStringLiteral("SELECT min, min_time FROM daily WHERE kind = ? "
                                   "ORDER BY min, min_time LIMIT 1")) &&
        high.prepare(QStringLiteral("SELECT max, max_time FROM daily WHERE kind = ? "
                                    "ORDER BY max DESC, max_time LIMIT 1"));
    // Holds the last kind read. Each round asks for the smallest kind greater than it, and the
    // loop ends when there is none.
    QString kind;
    while (ok) {
        next.addBindValue(kind);
        if (!(ok = next.exec())) break;
        if (!next.next()) break;
        kind = next.value(0).toString();
        next.finish();
        KindRecords r;
        r.kind = kind.toStdString();
        span.addBindValue(kind);
        // On 1 January 2024 yesterday is 20231231, below yearFrom 20240000, so the range must
        // start there; on other days yearFrom is the lower one.
        span.addBindValue(std::min(yesterday, yearFrom));
        span.addBindValue(today);
        if (!(ok = span.exec())) break;
        while (span.next()) {
            const int day = span.value(0).toInt();
            const HistoryPoint lo{span.value(2).toLongLong(), span.value(1).toDouble()};
            const HistoryPoint hi{span.value(4).toLongLong(), span.value(3).toDouble()};
            const auto take = [&](HistoryExtremes& x) {
                TakeMin(x.min, lo);
                TakeMax(x.max, hi);
            };
            // The tests are independent, as one row can count for several periods: today's row
            // also goes into the month and the year, while on 1 January yesterday's goes into
            // neither.
            if (day == today) take(r.today);
            if (day == yesterday) take(r.yesterday);
            if (day / 100 == month) take(r.month);
            if (day >= yearFrom) take(r.year);
        }
        span.finish();
        for (QSqlQuery* q : {&low, &high}) {
            q->addBindValue(kind);
            // Leaves only the inner loop; the false `ok` then skips the push and ends the outer
            // loop.
            if (!(ok = q->exec())) break;
            if (q->next())
                (q == &low ? r.all.min : r.all.max) =
                    HistoryPoint{q->value(1).toLongLong(), q->value(0).toDouble()};
            q->finish();
        }
        if (ok) out.push_back(std::move(r));
    }
    if (!ok) {
        // `ok` does not say which of the four queries failed, so the first one holding an error is
        // reported.
        for (QSqlQuery* q : {&next, &span, &low, &high})
            if (q->lastError().isValid()) {
                fail(kReadFailed, q->lastError());
                break;
            }
        out.clear();
        return false;
    }
    worked();
    return true;
}

// Both bounds are yyyymmdd days and inclusive. Days without a row are simply absent from `out`.
bool StationHistory::days(const std::string& kind, int from, int to, std::vector<DayRow>& out) {
    out.clear();
    if (!openForReading()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    const bool ok = q.prepare(
        QStringLiteral("SELECT day, min, min_time, max, max_time, total, count, sum FROM daily "
                       "WHERE kind = ? AND day >= ? AND day <= ? ORDER BY day"));
    q.addBindValue(QString::fromStdString(kind));
    q.addBindValue(from);
    q.addBindValue(to);
    if (!ok || !q.exec()) {
        fail(kReadFailed, q.lastError());
        return false;
    }
    while (q.next()) {
        DayRow d;
        d.day = q.value(0).toInt();
        d.min = {q.value(2).toLongLong(), q.value(1).toDouble()};
        d.max = {q.value(4).toLongLong(), q.value(3).toDouble()};
        d.count = q.value(6).toInt();
        d.mean = d.count ? q.value(5).toDouble() / d.count : 0;
        // Stays unset for kinds that are not counters, because aggregate stores a sum only for
        // those that are.
        if (!q.value(7).isNull()) d.sum = q.value(7).toDouble();
        out.push_back(d);
    }
    worked();
    return true;
}

// Picks the source by length: daily rows beyond kArchiveChartDays, one point per day and `bucket`
// unused; otherwise ten-minute archive slots gathered into buckets.
bool StationHistory::longSeries(const std::string& kind, std::int64_t from, std::int64_t to,
                                int bucket, std::vector<HistoryPoint>& points,
                                HistoryExtremes& extremes) {
    points.clear();
    extremes = {};
    if (to - from > std::int64_t{kArchiveChartDays} * 86400) {
        std::vector<DayRow> rows;
        // Whole days are read, so the first and last can include values from outside from..to.
        if (!days(kind, LocalDay(from), LocalDay(to), rows)) return false;
        for (const DayRow& d : rows) {
            points.push_back({Noon(d.day), d.mean});
            TakeMin(extremes.min, d.min);
            TakeMax(extremes.max, d.max);
        }
        return true;
    }
    if (!openForReading()) return false;
    // The archive has one row per 600 seconds, so a finer bucket could not add detail.
    if (bucket < 600) bucket = 600;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    const bool ok = q.prepare(
        QStringLiteral("SELECT time, total, count, min, max FROM archive WHERE time >= ? AND "
                       "time <= ? AND kind = ? ORDER BY time"));
    // Rows are keyed by the start of their slot. If `from` is 12:07, its slot is stored under
    // 12:00 and would be missed without rounding down.
    q.addBindValue(static_cast<qlonglong>(LocalSlot(from)));
    q.addBindValue(static_cast<qlonglong>(to));
    q.addBindValue(QString::fromStdString(kind));
    if (!ok || !q.exec()) {
        fail(kReadFailed, q.lastError());
        return false;
    }
    std::int64_t current = 0;
    double timeSum = 0, valueSum = 0;
    int count = 0, slots = 0;
    const auto flush = [&] {
        if (count)
            points.push_back({static_cast<std::int64_t>(timeSum / slots + 0.5), valueSum / count});
        timeSum = valueSum = 0;
        count = slots = 0;
    };
    while (q.next()) {
        // A slot's extremes stand at its middle: the archive keeps no
        // minute of them.
        const std::int64_t t = q.value(0).toLongLong() + 300;
        const int n = q.value(2).toInt();
        TakeMin(extremes.min, {t, q.value(3).toDouble()});
        TakeMax(extremes.max, {t, q.value(4).toDouble()});
        const std::int64_t b = t / bucket;
        // `count` is zero before the first row, when `current` does not yet name a bucket.
        if (count && b != current) flush();
        current = b;
        timeSum += static_cast<double>(t);
        valueSum += q.value(1).toDouble();
        count += n;
        ++slots;
    }
    // The last bucket has no following row to close it.
    flush();
    // next() returns false at an error as well as at the end, so the error is checked here and a
    // partly read series is dropped.
    if (q.lastError().isValid()) {
        fail(kReadFailed, q.lastError());
        points.clear();
        extremes = {};
        return false;
    }
    worked();
    return true;
}
