// Reading spans of the history for the web page: samples or averaged
// buckets of one kind, the extremes of a span, and a range in time order
// read in parts.
#include <sqlite3.h>

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "StationHistory.h"

namespace {

constexpr const char* kReadFailed = "Nie można odczytać bazy historii pomiarów";

}  // namespace

bool StationHistory::openForReading() {
    return settings_().enabled && ensureOpen();
}

bool StationHistory::series(const std::string& kind, std::int64_t from, std::int64_t to, int bucket,
                            std::vector<HistoryPoint>& out) {
    HistoryExtremes unused;
    return summary(kind, from, to, bucket, out, unused);
}

bool StationHistory::summary(const std::string& kind, std::int64_t from, std::int64_t to,
                             int bucket, std::vector<HistoryPoint>& points,
                             HistoryExtremes& extremes) {
    points.clear();
    extremes = {};
    if (!openForReading()) return false;
    // A month of one-minute samples is stepped through with SQLite's own
    // calls on the connection Qt opened: through QSqlQuery each row would
    // cost several times more, and SQLite's GROUP BY on an expression would
    // sort them all first. Rows come in time order along the key, so the
    // buckets are summed up as they pass.
    const QVariant handle = QSqlDatabase::database(connection_, false).driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) return false;
    sqlite3* db = *static_cast<sqlite3* const*>(handle.constData());
    sqlite3_stmt* statement = nullptr;
    static const char kSql[] =
        "SELECT time, value FROM samples WHERE kind = ? AND time >= ? AND time <= ? ORDER BY time";
    if (sqlite3_prepare_v2(db, kSql, -1, &statement, nullptr) != SQLITE_OK) {
        fail(kReadFailed, QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db))));
        return false;
    }
    sqlite3_bind_text(statement, 1, kind.data(), static_cast<int>(kind.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, from);
    sqlite3_bind_int64(statement, 3, to);

    const bool bucketed = bucket > 60;
    std::int64_t current = 0;
    double timeSum = 0, valueSum = 0;
    int count = 0;
    const auto flush = [&] {
        if (count)
            points.push_back({static_cast<std::int64_t>(timeSum / count + 0.5), valueSum / count});
        timeSum = valueSum = 0;
        count = 0;
    };
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const std::int64_t t = sqlite3_column_int64(statement, 0);
        const double v = sqlite3_column_double(statement, 1);
        if (!extremes.min || v < extremes.min->value) extremes.min = HistoryPoint{t, v};
        if (!extremes.max || v > extremes.max->value) extremes.max = HistoryPoint{t, v};
        if (!bucketed) {
            points.push_back({t, v});
            continue;
        }
        const std::int64_t b = t / bucket;
        if (count && b != current) flush();
        current = b;
        timeSum += static_cast<double>(t);
        valueSum += v;
        ++count;
    }
    flush();
    if (step != SQLITE_DONE) {
        fail(kReadFailed, QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db))));
        sqlite3_finalize(statement);
        points.clear();
        extremes = {};
        return false;
    }
    sqlite3_finalize(statement);
    worked();
    return true;
}

bool StationHistory::extremes(const std::string& kind, std::int64_t from, std::int64_t to,
                              HistoryExtremes& out) {
    out = {};
    if (!openForReading()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    for (const char* order : {"ASC", "DESC"}) {
        const bool ok = q.prepare(
            QStringLiteral("SELECT time, value FROM samples WHERE kind = ? AND time >= ? AND "
                           "time <= ? ORDER BY value %1, time ASC LIMIT 1")
                .arg(QLatin1String(order)));
        q.addBindValue(QString::fromStdString(kind));
        q.addBindValue(static_cast<qlonglong>(from));
        q.addBindValue(static_cast<qlonglong>(to));
        if (!ok || !q.exec()) {
            fail(kReadFailed, q.lastError());
            out = {};
            return false;
        }
        if (q.next()) {
            const HistoryPoint p{q.value(0).toLongLong(), q.value(1).toDouble()};
            (order[0] == 'A' ? out.min : out.max) = p;
        }
        q.finish();
    }
    worked();
    return true;
}

bool StationHistory::rows(std::int64_t from, std::int64_t to, const std::string& kind,
                          const std::optional<HistoryRow>& after, int limit,
                          std::vector<HistoryRow>& out) {
    out.clear();
    if (!openForReading()) return false;
    QString sql =
        QStringLiteral("SELECT time, kind, value FROM samples WHERE time >= ? AND time <= ?");
    if (!kind.empty()) sql += QStringLiteral(" AND kind = ?");
    if (after) sql += QStringLiteral(" AND (time > ? OR (time = ? AND kind > ?))");
    sql += QStringLiteral(" ORDER BY time, kind LIMIT ?");
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    const bool ok = q.prepare(sql);
    q.addBindValue(static_cast<qlonglong>(from));
    q.addBindValue(static_cast<qlonglong>(to));
    if (!kind.empty()) q.addBindValue(QString::fromStdString(kind));
    if (after) {
        q.addBindValue(static_cast<qlonglong>(after->time));
        q.addBindValue(static_cast<qlonglong>(after->time));
        q.addBindValue(QString::fromStdString(after->kind));
    }
    q.addBindValue(limit);
    if (!ok || !q.exec()) {
        fail(kReadFailed, q.lastError());
        return false;
    }
    while (q.next())
        out.push_back(
            {q.value(0).toLongLong(), q.value(1).toString().toStdString(), q.value(2).toDouble()});
    worked();
    return true;
}
