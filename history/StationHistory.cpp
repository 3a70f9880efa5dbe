// Opening the history database, recording samples and removing old ones.
#include "StationHistory.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <cmath>
#include <set>

#include "Journal.h"

namespace {

constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kYear = 365 * kDay + kDay / 4;

QString NewConnectionName() {
    static std::atomic<unsigned> next{0};
    return QStringLiteral("wiatrownik-history-%1").arg(next++);
}

// Device and inode of the file at `path`; none when there is no file.
std::optional<std::pair<std::uint64_t, std::uint64_t>> FileId(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>(st.st_dev, st.st_ino);
}

}  // namespace

StationHistory::StationHistory(const QString& directory, SettingsSource settings)
    : path_(QDir(directory).filePath(QString::fromUtf8(kHistoryFile))),
      connection_(NewConnectionName()),
      settings_(std::move(settings)) {
    QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
}

StationHistory::~StationHistory() {
    close();
    QSqlDatabase::removeDatabase(connection_);
}

void StationHistory::close() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isOpen()) db.close();
    fileId_.reset();
}

sqlite3* StationHistory::handle() const {
    const QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.isOpen()) return nullptr;
    const QVariant h = db.driver()->handle();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

void StationHistory::reopenWhenMoved() {
    if (!fileId_) return;
    const auto now = FileId(path_);
    if (now == fileId_) return;
    const std::string file = QDir::toNativeSeparators(path_).toStdString();
    journal::log(
        journal::Level::Warning,
        now ? "Plik historii pomiarów \"" + file +
                  "\" został podmieniony; historia otwiera go od nowa"
            : "Plik historii pomiarów \"" + file + "\" zniknął; historia zakłada go od nowa");
    // SQLite does not checkpoint a moved file on close and leaves its
    // write-ahead log at the path, where the file opened next would read
    // the old pages from it. Checkpointed into the old file (still open)
    // and truncated, nothing of it is left. The samples not written yet
    // wait in the backlog.
    QSqlQuery(QSqlDatabase::database(connection_, false))
        .exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
    close();
}

bool StationHistory::ensureOpen() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (db.isOpen()) return true;
    if (!db.isValid() || !db.driver()) {
        fail("Brak sterownika SQLite dla historii pomiarów", db.lastError());
        return false;
    }
    db.setDatabaseName(path_);
    // A lock held by another process for a moment (a backup, a look with
    // the sqlite3 tool) is waited for; one held longer fails the write, and
    // the samples wait in memory for the next minute.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyTimeoutMs_));
    if (!db.open()) {
        fail("Nie można otworzyć bazy historii pomiarów", db.lastError());
        return false;
    }
    if (!createSchema()) {
        db.close();
        return false;
    }
    fileId_ = FileId(path_);
    return true;
}

bool StationHistory::createSchema() {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    // A write-ahead log with normal syncing commits a minute's samples
    // without waiting for the disk each time; the file stays whole when
    // the power goes, at worst the last samples are lost. Where the file
    // system cannot keep a write-ahead log the default journal stays.
    q.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // The key on kind and time is also the index every log answer reads.
    const char* statements[] = {
        "CREATE TABLE IF NOT EXISTS samples (kind TEXT NOT NULL, time INTEGER NOT NULL, "
        "value REAL NOT NULL, PRIMARY KEY (kind, time)) WITHOUT ROWID",
        "CREATE TABLE IF NOT EXISTS meta (key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
        // The web page's export reads days of every kind in time order.
        "CREATE INDEX IF NOT EXISTS samples_by_time ON samples (time, kind)",
    };
    for (const char* sql : statements) {
        if (!q.exec(QString::fromLatin1(sql))) {
            fail("Nie można otworzyć bazy historii pomiarów", q.lastError());
            return false;
        }
    }
    if (!q.prepare(QStringLiteral("SELECT value FROM meta WHERE key = ?"))) {
        fail("Nie można odczytać bazy historii pomiarów", q.lastError());
        return false;
    }
    q.addBindValue(QStringLiteral("pruned"));
    if (!q.exec()) {
        fail("Nie można odczytać bazy historii pomiarów", q.lastError());
        return false;
    }
    if (q.next()) lastPrune_ = q.value(0).toLongLong();
    q.finish();
    return createArchive();
}

bool StationHistory::sampleDue(std::int64_t now) const {
    return policy_.due(now) && settings_().enabled;
}

bool StationHistory::ownQueryDue(std::int64_t now) const {
    return policy_.ownQueryDue(now) && settings_().enabled;
}

bool StationHistory::record(std::int64_t time, const std::vector<Sample>& samples) {
    if (!policy_.due(time)) return false;
    const HistorySettings settings = settings_();
    if (!settings.enabled) return false;
    // One attempt a minute, also when it fails: a broken database is not
    // tried again at every state exchange.
    policy_.taken(time);

    Minute minute{time, {}};
    std::set<std::string> seen;
    for (const Sample& s : samples) {
        if (s.kind.empty() || !seen.insert(s.kind).second) continue;
        if (s.value && std::isfinite(*s.value))
            minute.values.emplace_back(s.kind, static_cast<double>(*s.value));
    }
    if (minute.values.empty()) return false;
    keep(std::move(minute));
    reopenWhenMoved();
    if (!ensureOpen()) return false;

    // The archive and the daily rows take each minute once: one written
    // again after the clock was set back only replaces its samples.
    std::vector<const Minute*> fresh;
    std::optional<std::int64_t> last = lastAggregated_;
    for (const Minute& m : backlog_)
        if (!last || m.time > *last) {
            fresh.push_back(&m);
            last = m.time;
        }
    std::map<std::string, double> counters = counters_;
    const bool written = write([&](QSqlQuery& q) {
        bool ok = q.prepare(
            QStringLiteral("INSERT OR REPLACE INTO samples (kind, time, value) VALUES (?, ?, ?)"));
        for (const Minute& m : backlog_) {
            for (std::size_t i = 0; ok && i < m.values.size(); ++i) {
                q.addBindValue(QString::fromStdString(m.values[i].first));
                q.addBindValue(static_cast<qlonglong>(m.time));
                q.addBindValue(m.values[i].second);
                ok = q.exec();
            }
        }
        return ok && aggregate(q, fresh, counters);
    });
    if (!written) return false;
    backlog_.clear();
    lastAggregated_ = last;
    counters_ = std::move(counters);
    worked();
    if (!lastPrune_ || time - *lastPrune_ >= kDay || time < *lastPrune_)
        prune(time, settings.keepDays, settings.archiveYears);
    return true;
}

void StationHistory::keep(Minute minute) {
    // Only the last hour is kept: a clock set back, or a database that has
    // failed for longer, gives up the oldest.
    while (!backlog_.empty() && (minute.time - backlog_.front().time >= kBacklogSeconds ||
                                 minute.time < backlog_.front().time))
        backlog_.pop_front();
    backlog_.push_back(std::move(minute));
}

bool StationHistory::prune(std::int64_t now, int keepDays, int archiveYears) {
    const bool written = write([&](QSqlQuery& q) {
        bool ok = q.prepare(QStringLiteral("DELETE FROM samples WHERE time < ?"));
        q.addBindValue(static_cast<qlonglong>(now - std::int64_t{keepDays} * kDay));
        ok = ok && q.exec();
        if (archiveYears > 0) {
            ok = ok && q.prepare(QStringLiteral("DELETE FROM archive WHERE time < ?"));
            q.addBindValue(static_cast<qlonglong>(now - std::int64_t{archiveYears} * kYear));
            ok = ok && q.exec();
        }
        ok = ok && q.prepare(QStringLiteral(
                       "INSERT OR REPLACE INTO meta (key, value) VALUES ('pruned', ?)"));
        q.addBindValue(static_cast<qlonglong>(now));
        return ok && q.exec();
    });
    if (written) lastPrune_ = now;
    return written;
}

bool StationHistory::write(const std::function<bool(QSqlQuery&)>& statements) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!db.transaction()) {
        fail("Nie można zapisać bazy historii pomiarów", db.lastError());
        return false;
    }
    {
        QSqlQuery q(db);
        if (!statements(q)) {
            fail("Nie można zapisać bazy historii pomiarów", q.lastError());
            q.finish();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        fail("Nie można zapisać bazy historii pomiarów", db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

void StationHistory::fail(const char* what, const QSqlError& error) {
    if (failing_) return;
    failing_ = true;
    std::string text =
        std::string(what) + " \"" + QDir::toNativeSeparators(path_).toStdString() + "\"";
    // SQLite's own words say what went wrong; Qt's text only says which
    // step of the driver failed.
    QString reason = error.databaseText().trimmed();
    if (reason.isEmpty()) reason = error.driverText().trimmed();
    if (!reason.isEmpty()) text += ": " + reason.toStdString();
    message_ = std::move(text);
}

std::optional<std::string> StationHistory::takeMessage() {
    std::optional<std::string> m;
    m.swap(message_);
    return m;
}
