/*
 * Makes the tests' times and samples, opens a StationHistory on a temporary directory and counts
 * rows in its database. The history asks for its settings through a callback that reads the
 * HistoryDir's public field, so a test can change them while the history is open, and the
 * HistoryDir has to outlive it. Both CountSamples overloads go through Count.
 */
#include "Support.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

std::int64_t Local(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toSecsSinceEpoch();
}

std::vector<Sample> Temp(float value) {
    return {{"temp", value}};
}

HistoryDir::HistoryDir() = default;

std::unique_ptr<StationHistory> HistoryDir::open() {
    return std::make_unique<StationHistory>(dir_.path(), [this] { return settings; });
}

QString HistoryDir::file() const {
    return dir_.filePath(QString::fromUtf8(kHistoryFile));
}

namespace {

int Count(const QString& file, const QString& sql, const QVariantList& values) {
    // Stays -1 when opening, preparing or running fails, so a failure differs from an empty table,
    // which gives 0.
    int rows = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "test-look");
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            if (q.prepare(sql)) {
                for (const QVariant& v : values) q.addBindValue(v);
                if (q.exec() && q.next()) rows = q.value(0).toInt();
            }
        }
        db.close();
    }
    // Qt wants no QSqlDatabase or QSqlQuery left on a connection when it is removed, hence the
    // inner block.
    QSqlDatabase::removeDatabase("test-look");
    return rows;
}

}  // namespace

int CountSamples(const QString& file) {
    return Count(file, QStringLiteral("SELECT COUNT(*) FROM samples"), {});
}

int CountSamples(const QString& file, const std::string& kind, std::int64_t time) {
    return Count(file, QStringLiteral("SELECT COUNT(*) FROM samples WHERE kind = ? AND time = ?"),
                 {QString::fromStdString(kind), static_cast<qlonglong>(time)});
}
