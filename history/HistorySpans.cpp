// Reading spans of the history for the web page: samples or averaged
// buckets of one kind, the extremes of a span, and a range in time order
// read in parts.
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
    out.clear();
    if (!openForReading()) return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    // The buckets are summed up by SQLite itself: a month of one-minute
    // samples never crosses into Qt row by row.
    const bool ok =
        bucket > 60 ? q.prepare(QStringLiteral(
                          "SELECT avg(time), avg(value) FROM samples WHERE kind = ? AND time >= ? "
                          "AND time <= ? GROUP BY time / ? ORDER BY time / ?"))
                    : q.prepare(QStringLiteral("SELECT time, value FROM samples WHERE kind = ? "
                                               "AND time >= ? AND time <= ? ORDER BY time"));
    q.addBindValue(QString::fromStdString(kind));
    q.addBindValue(static_cast<qlonglong>(from));
    q.addBindValue(static_cast<qlonglong>(to));
    if (bucket > 60) {
        q.addBindValue(bucket);
        q.addBindValue(bucket);
    }
    if (!ok || !q.exec()) {
        fail(kReadFailed, q.lastError());
        return false;
    }
    while (q.next())
        out.push_back(
            {static_cast<std::int64_t>(q.value(0).toDouble() + 0.5), q.value(1).toDouble()});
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
