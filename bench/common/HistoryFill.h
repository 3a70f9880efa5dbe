// Fills a station history's file with many days of samples at once, for the
// benchmarks that read a long history.
#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bench {

// One sample a minute of every kind from `days` days before `now` up to it,
// `value(k, t)` being kind k's value at time t. Written through a connection
// of its own in one transaction: the history's own writes commit once a
// minute and would take far too long. The file and its tables must exist
// (the history's first record() makes them).
inline bool FillSamples(const QString& file, std::int64_t now, int days,
                        const std::vector<std::string>& kinds,
                        const std::function<double(int, std::int64_t)>& value) {
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "fill");
        db.setDatabaseName(file);
        if (db.open() && db.transaction()) {
            QSqlQuery q(db);
            ok = q.prepare(QStringLiteral(
                "INSERT OR REPLACE INTO samples (kind, time, value) VALUES (?, ?, ?)"));
            const std::int64_t first = now - std::int64_t{days} * 86400;
            for (std::int64_t t = first - first % 60; ok && t < now; t += 60) {
                for (int k = 0; ok && k < static_cast<int>(kinds.size()); ++k) {
                    q.addBindValue(QString::fromStdString(kinds[k]));
                    q.addBindValue(static_cast<qlonglong>(t));
                    q.addBindValue(value(k, t));
                    ok = q.exec();
                }
            }
            q.finish();
            ok = ok && db.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("fill");
    return ok;
}

}  // namespace bench
