// A database that cannot be opened or written: one message, every call
// goes on working, and nothing else is lost.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <chrono>
#include <future>
#include <thread>

#include "Support.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(Failure, ADirectoryInThePlaceOfTheFileGivesOneMessage) {
    HistoryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8(kHistoryFile)));
    auto history = dir.open();

    EXPECT_FALSE(history->record(kBase, Temp(21.5F)));
    const auto message = history->takeMessage();
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "Nie można otworzyć bazy historii pomiarów \"" + dir.file().toStdString() +
                            "\": unable to open database file");

    // The copy goes on: later minutes, answers and questions work without a
    // second message.
    EXPECT_FALSE(history->record(kBase + 60, Temp(21.7F)));
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 61), "n/a");
    EXPECT_TRUE(history->sampleDue(kBase + 120));
    EXPECT_FALSE(history->takeMessage());

    // Once the way is clear the history starts, with the minutes kept meanwhile.
    EXPECT_EQ(history->backlog(), 2u);
    ASSERT_TRUE(QDir(dir.path()).rmdir(QString::fromUtf8(kHistoryFile)));
    EXPECT_TRUE(history->record(kBase + 120, Temp(22.0F)));
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 121),
              "log1h temp\n10:00 21.5\n10:01 21.7\n10:02 22");
    EXPECT_EQ(history->backlog(), 0u);
    EXPECT_FALSE(history->takeMessage());
}

TEST(Failure, AFileThatIsNoDatabaseIsReportedAndLeftAlone) {
    HistoryDir dir;
    const QByteArray foreign(4096, 'x');
    {
        QFile f(dir.file());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(foreign), foreign.size());
    }
    auto history = dir.open();
    EXPECT_FALSE(history->record(kBase, Temp(21.5F)));
    EXPECT_EQ(history->answer("log12h", "temp", kBase + 1), "n/a");
    const auto message = history->takeMessage();
    ASSERT_TRUE(message);
    EXPECT_NE(message->find("historia.db"), std::string::npos) << *message;
    EXPECT_FALSE(history->takeMessage());
    EXPECT_EQ(ReadAll(dir.file()), foreign);
}

TEST(Failure, AReadOnlyDirectoryGivesOneMessage) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
    HistoryDir dir;
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
    auto history = dir.open();
    EXPECT_FALSE(history->record(kBase, Temp(21.5F)));
    EXPECT_FALSE(history->record(kBase + 60, Temp(21.7F)));
    EXPECT_TRUE(history->takeMessage());
    EXPECT_FALSE(history->takeMessage());
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 61), "n/a");
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Another process holding the file locked past the busy timeout fails a
// write; the samples written before stay, those refused wait in memory, and
// the next minute writes them all.
TEST(Failure, SamplesRefusedWhileTheFileIsLockedAreWrittenWithTheNextMinute) {
    HistoryDir dir;
    auto history = dir.open();
    history->setBusyTimeoutMs(50);
    ASSERT_TRUE(history->record(kBase, Temp(21.5F)));
    {
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "locker");
        other.setDatabaseName(dir.file());
        ASSERT_TRUE(other.open());
        QSqlQuery lock(other);
        ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));

        EXPECT_FALSE(history->record(kBase + 60, Temp(21.7F)));
        EXPECT_FALSE(history->record(kBase + 120, Temp(21.8F)));
        const auto message = history->takeMessage();
        ASSERT_TRUE(message);
        EXPECT_NE(message->find("zapisać"), std::string::npos) << *message;
        EXPECT_FALSE(history->takeMessage());
        EXPECT_EQ(history->backlog(), 2u);

        ASSERT_TRUE(lock.exec(QStringLiteral("ROLLBACK")));
        lock.finish();
        other.close();
    }
    QSqlDatabase::removeDatabase("locker");

    EXPECT_TRUE(history->record(kBase + 180, Temp(22.0F)));
    EXPECT_FALSE(history->takeMessage());
    EXPECT_EQ(history->backlog(), 0u);
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 181),
              "log1h temp\n10:00 21.5\n10:01 21.7\n10:02 21.8\n10:03 22");
}

// A lock held for a moment by a second connection is waited for (the busy
// timeout): the minute's sample is written, no message.
TEST(Failure, AShortLockIsWaitedFor) {
    HistoryDir dir;
    auto history = dir.open();
    ASSERT_TRUE(history->record(kBase, Temp(21.5F)));
    std::promise<bool> locked;
    std::thread holder([file = dir.file(), &locked] {
        bool ok = false;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "holder");
            other.setDatabaseName(file);
            if (other.open()) {
                QSqlQuery lock(other);
                ok = lock.exec(QStringLiteral("BEGIN EXCLUSIVE"));
                locked.set_value(ok);
                // Held well inside the busy timeout, then let go.
                if (ok) std::this_thread::sleep_for(std::chrono::milliseconds(300));
                lock.exec(QStringLiteral("ROLLBACK"));
                lock.finish();
                other.close();
            } else {
                locked.set_value(false);
            }
        }
        QSqlDatabase::removeDatabase("holder");
    });
    const bool held = locked.get_future().get();
    const bool written = history->record(kBase + 60, Temp(21.7F));
    holder.join();
    ASSERT_TRUE(held);
    EXPECT_TRUE(written);
    EXPECT_FALSE(history->takeMessage());
    EXPECT_EQ(history->answer("log1h", "temp", kBase + 61), "log1h temp\n10:00 21.5\n10:01 21.7");
}

// Minutes kept in memory are bounded to the last hour.
TEST(Failure, TheBacklogKeepsTheLastHour) {
    HistoryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf8(kHistoryFile)));
    auto history = dir.open();
    for (int minute = 0; minute < 90; ++minute)
        EXPECT_FALSE(history->record(kBase + minute * 60, Temp(20.0F + minute * 0.1F)));
    EXPECT_EQ(history->backlog(), 60u);
}
