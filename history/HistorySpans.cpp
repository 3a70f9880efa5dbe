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
    sqlite3* db = handle();
    if (!db) return false;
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

std::string StationHistory::RowsSql(bool oneKind, bool after) {
    // A part after the first seeks to the row after the last one sent:
    // with one kind along the key (kind, time), with all along the index
    // (time, kind) by the row value, so SQLite starts there rather than at
    // `from` and steps over what was sent already.
    std::string sql = "SELECT time, kind, value FROM samples WHERE ";
    if (oneKind)
        sql += after ? "kind = ?1 AND time > ?2" : "kind = ?1 AND time >= ?2";
    else
        sql += after ? "(time, kind) > (?2, ?4)" : "time >= ?2";
    return sql + " AND time <= ?3 ORDER BY time, kind LIMIT ?5";
}

bool StationHistory::rows(std::int64_t from, std::int64_t to, const std::string& kind,
                          const std::optional<HistoryRow>& after, int limit,
                          std::vector<HistoryRow>& out) {
    out.clear();
    if (!openForReading()) return false;
    sqlite3* db = handle();
    if (!db) return false;
    // SQLite's own calls, as for summary(): a year's export is millions of
    // rows.
    const std::string sql = RowsSql(!kind.empty(), after.has_value());
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        fail(kReadFailed, QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db))));
        return false;
    }
    if (!kind.empty())
        sqlite3_bind_text(statement, 1, kind.data(), static_cast<int>(kind.size()),
                          SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 2, after ? after->time : from);
    sqlite3_bind_int64(statement, 3, to);
    if (after && kind.empty())
        sqlite3_bind_text(statement, 4, after->kind.data(), static_cast<int>(after->kind.size()),
                          SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 5, limit);
    out.reserve(static_cast<std::size_t>(limit > 0 ? limit : 0));
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        out.push_back({sqlite3_column_int64(statement, 0),
                       std::string(text ? text : "",
                                   static_cast<std::size_t>(sqlite3_column_bytes(statement, 1))),
                       sqlite3_column_double(statement, 2)});
    }
    if (step != SQLITE_DONE) {
        fail(kReadFailed, QSqlError(QString(), QString::fromUtf8(sqlite3_errmsg(db))));
        sqlite3_finalize(statement);
        out.clear();
        return false;
    }
    sqlite3_finalize(statement);
    worked();
    return true;
}

bool StationHistory::kinds(std::int64_t from, std::int64_t to, std::vector<std::string>& out) {
    out.clear();
    if (!openForReading()) return false;
    // From one kind to the next along the key, and a look whether each has
    // a sample in the span: a handful of seeks, however long the history.
    QSqlQuery next(QSqlDatabase::database(connection_, false));
    QSqlQuery inSpan(QSqlDatabase::database(connection_, false));
    next.setForwardOnly(true);
    inSpan.setForwardOnly(true);
    bool ok = next.prepare(QStringLiteral(
                  "SELECT kind FROM samples WHERE kind > IFNULL(?, '') ORDER BY kind LIMIT 1")) &&
              inSpan.prepare(QStringLiteral(
                  "SELECT 1 FROM samples WHERE kind = ? AND time >= ? AND time <= ? LIMIT 1"));
    QString kind;
    while (ok) {
        next.addBindValue(kind);
        if (!(ok = next.exec())) break;
        if (!next.next()) break;
        kind = next.value(0).toString();
        next.finish();
        inSpan.addBindValue(kind);
        inSpan.addBindValue(static_cast<qlonglong>(from));
        inSpan.addBindValue(static_cast<qlonglong>(to));
        if (!(ok = inSpan.exec())) break;
        if (inSpan.next()) out.push_back(kind.toStdString());
        inSpan.finish();
    }
    if (!ok) {
        fail(kReadFailed, next.lastError().isValid() ? next.lastError() : inSpan.lastError());
        out.clear();
        return false;
    }
    worked();
    return true;
}
