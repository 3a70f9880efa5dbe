// The ten-minute archive and the daily summaries beside the minute samples:
// their tables, the upgrade of a file that has only samples, and the rows a
// minute adds, written in the minute's own transaction.
#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>
#include <ctime>
#include <utility>

#include "StationHistory.h"

namespace {

struct Accumulator {
    double total = 0;
    HistoryPoint min, max;
    int count = 0;
    std::optional<double> sum;
    double last = 0;

    void add(std::int64_t time, double value) {
        if (!count || value < min.value) min = {time, value};
        if (!count || value > max.value) max = {time, value};
        total += value;
        ++count;
        last = value;
    }
};

// The archive's key is time first, so a minute's rows land at the end of
// the table and its pages stay full.
const char* const kTables[] = {
    "CREATE TABLE IF NOT EXISTS archive (time INTEGER NOT NULL, kind TEXT NOT NULL, "
    "total REAL NOT NULL, min REAL NOT NULL, max REAL NOT NULL, count INTEGER NOT NULL, "
    "PRIMARY KEY (time, kind)) WITHOUT ROWID",
    "CREATE TABLE IF NOT EXISTS daily (kind TEXT NOT NULL, day INTEGER NOT NULL, "
    "min REAL NOT NULL, min_time INTEGER NOT NULL, max REAL NOT NULL, max_time INTEGER NOT NULL, "
    "total REAL NOT NULL, count INTEGER NOT NULL, sum REAL, last REAL NOT NULL, "
    "PRIMARY KEY (kind, day)) WITHOUT ROWID",
    // The all-time records are the first rows along these.
    "CREATE INDEX IF NOT EXISTS daily_by_min ON daily (kind, min, min_time)",
    "CREATE INDEX IF NOT EXISTS daily_by_max ON daily (kind, max DESC, max_time)",
};

constexpr const char* kReadFailed = "Nie można odczytać bazy historii pomiarów";

}  // namespace

int LocalDay(std::int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

std::int64_t LocalSlot(std::int64_t time) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm tm{};
    localtime_r(&t, &tm);
    std::int64_t r = (time + tm.tm_gmtoff) % 600;
    if (r < 0) r += 600;
    return time - r;
}

bool IsCounterKind(const std::string& kind) {
    return kind == "rain";
}

bool StationHistory::aggregate(QSqlQuery& q, const std::vector<const Minute*>& minutes,
                               std::map<std::string, double>& counters) {
    std::map<std::pair<std::int64_t, std::string>, Accumulator> slots;
    std::map<std::pair<std::string, int>, Accumulator> days;
    for (const Minute* m : minutes) {
        const std::int64_t slot = LocalSlot(m->time);
        const int day = LocalDay(m->time);
        for (const auto& [kind, value] : m->values) {
            slots[{slot, kind}].add(m->time, value);
            Accumulator& d = days[{kind, day}];
            d.add(m->time, value);
            if (!IsCounterKind(kind)) continue;
            // The increase since the last value; a fall is the counter
            // starting again from nothing, never negative rain.
            const auto last = counters.find(kind);
            double rise = 0;
            if (last != counters.end()) rise = value >= last->second ? value - last->second : value;
            d.sum = d.sum.value_or(0) + rise;
            counters[kind] = value;
        }
    }
    bool ok = q.prepare(QStringLiteral(
        "INSERT INTO archive (time, kind, total, min, max, count) VALUES (?, ?, ?, ?, ?, ?) "
        "ON CONFLICT (time, kind) DO UPDATE SET total = total + excluded.total, "
        "min = MIN(min, excluded.min), max = MAX(max, excluded.max), "
        "count = count + excluded.count"));
    for (auto it = slots.begin(); ok && it != slots.end(); ++it) {
        q.addBindValue(static_cast<qlonglong>(it->first.first));
        q.addBindValue(QString::fromStdString(it->first.second));
        q.addBindValue(it->second.total);
        q.addBindValue(it->second.min.value);
        q.addBindValue(it->second.max.value);
        q.addBindValue(it->second.count);
        ok = q.exec();
    }
    // Every SET expression sees the row as it was, so the times go with
    // the old or the new extreme as the comparison says.
    ok = ok && q.prepare(QStringLiteral(
                   "INSERT INTO daily (kind, day, min, min_time, max, max_time, total, count, sum, "
                   "last) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (kind, day) DO UPDATE "
                   "SET min_time = CASE WHEN excluded.min < min THEN excluded.min_time ELSE "
                   "min_time END, min = MIN(min, excluded.min), "
                   "max_time = CASE WHEN excluded.max > max THEN excluded.max_time ELSE "
                   "max_time END, max = MAX(max, excluded.max), total = total + excluded.total, "
                   "count = count + excluded.count, sum = CASE WHEN excluded.sum IS NULL THEN sum "
                   "ELSE IFNULL(sum, 0) + excluded.sum END, last = excluded.last"));
    for (auto it = days.begin(); ok && it != days.end(); ++it) {
        const Accumulator& d = it->second;
        q.addBindValue(QString::fromStdString(it->first.first));
        q.addBindValue(it->first.second);
        q.addBindValue(d.min.value);
        q.addBindValue(static_cast<qlonglong>(d.min.time));
        q.addBindValue(d.max.value);
        q.addBindValue(static_cast<qlonglong>(d.max.time));
        q.addBindValue(d.total);
        q.addBindValue(d.count);
        q.addBindValue(d.sum ? QVariant(*d.sum) : QVariant(QMetaType::fromType<double>()));
        q.addBindValue(d.last);
        ok = q.exec();
    }
    return ok;
}

bool StationHistory::upgrade() {
    std::map<std::string, double> counters;
    std::optional<std::int64_t> last;
    const bool written = write([&](QSqlQuery& q) {
        for (const char* sql : kTables)
            if (!q.exec(QString::fromLatin1(sql))) return false;
        // Kind by kind in time order, a day's worth of minutes at a time,
        // so the counters see their values in order and memory stays small.
        QSqlQuery read(QSqlDatabase::database(connection_, false));
        read.setForwardOnly(true);
        if (!read.exec(
                QStringLiteral("SELECT kind, time, value FROM samples ORDER BY kind, time"))) {
            fail(kReadFailed, read.lastError());
            return false;
        }
        std::vector<Minute> part;
        std::string kind;
        const auto flush = [&] {
            std::vector<const Minute*> minutes;
            for (const Minute& m : part) minutes.push_back(&m);
            const bool ok = aggregate(q, minutes, counters);
            part.clear();
            return ok;
        };
        bool ok = true;
        while (ok && read.next()) {
            std::string k = read.value(0).toString().toStdString();
            const std::int64_t t = read.value(1).toLongLong();
            const double v = read.value(2).toDouble();
            if (k != kind || part.size() >= 1440) ok = flush();
            kind = std::move(k);
            part.push_back({t, {{kind, v}}});
            if (!last || t > *last) last = t;
        }
        ok = ok && flush();
        if (ok && read.lastError().isValid()) {
            fail(kReadFailed, read.lastError());
            return false;
        }
        return ok &&
               q.prepare(QStringLiteral(
                   "INSERT OR REPLACE INTO meta (key, value) VALUES ('schema', ?)")) &&
               (q.addBindValue(kHistorySchema), q.exec());
    });
    if (!written) {
        // One message for the spell, as for any failure, saying what was
        // not done; SQLite's own words follow the file's name.
        if (message_) {
            const std::string file = "\"" + QDir::toNativeSeparators(path_).toStdString() + "\"";
            const std::size_t at = message_->find(file);
            const std::string reason =
                at == std::string::npos ? std::string() : message_->substr(at + file.size());
            message_ = "Nie udało się uaktualnić pliku historii pomiarów " + file +
                       ", plik pozostaje bez zmian" + reason;
        }
        return false;
    }
    counters_ = std::move(counters);
    lastAggregated_ = last;
    return true;
}

bool StationHistory::createArchive() {
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    const auto readFailed = [&] {
        fail(kReadFailed, q.lastError());
        return false;
    };
    if (!q.exec(QStringLiteral("SELECT value FROM meta WHERE key = 'schema'"))) return readFailed();
    const bool known = q.next();
    q.finish();
    if (!known) {
        // A file of minute samples only, made before the archive, or a new
        // one (its samples table empty): both get the archive from them.
        return upgrade();
    }
    for (const char* sql : kTables)
        if (!q.exec(QString::fromLatin1(sql))) return readFailed();
    if (!q.exec(QStringLiteral("SELECT MAX(time) FROM samples"))) return readFailed();
    if (q.next() && !q.value(0).isNull()) lastAggregated_ = q.value(0).toLongLong();
    q.finish();
    counters_.clear();
    if (!q.exec(QStringLiteral("SELECT d.kind, d.last FROM daily d WHERE d.day = (SELECT MAX(day) "
                               "FROM daily WHERE kind = d.kind) AND d.kind = 'rain'")))
        return readFailed();
    while (q.next()) counters_[q.value(0).toString().toStdString()] = q.value(1).toDouble();
    return true;
}
