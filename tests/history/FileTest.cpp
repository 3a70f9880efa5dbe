// The history file deleted or replaced under a running history: one journal
// line, and the samples from then on in the file at the path.
#include <gtest/gtest.h>

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <string>
#include <vector>

#include "Journal.h"
#include "Support.h"

namespace {

// Journal lines logged while it lives.
class JournalLines {
  public:
    JournalLines()
        : id_(journal::program().addSink([this](std::string_view l) { lines_.emplace_back(l); })) {}
    ~JournalLines() { journal::program().removeSink(id_); }
    int count(const std::string& part) const {
        int n = 0;
        for (const std::string& l : lines_) n += l.find(part) != std::string::npos;
        return n;
    }

  private:
    int id_;
    std::vector<std::string> lines_;
};

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

}  // namespace

TEST(HistoryFile, DeletedOrReplacedIsSaidAndTheSamplesGoOnInTheNewFile) {
    enum class Change { Delete, ReplaceEmpty, ReplaceDatabase, ReplaceGarbageThenDelete };
    const struct {
        Change change;
        const char* line;  // the journal's words
    } cases[] = {
        {Change::Delete, "zniknął"},
        {Change::ReplaceEmpty, "został podmieniony"},
        {Change::ReplaceDatabase, "został podmieniony"},
        // Not a database: the samples wait in memory until a file can be
        // made again.
        {Change::ReplaceGarbageThenDelete, "został podmieniony"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.change));
        JournalLines journal;
        HistoryDir dir;
        auto history = dir.open();
        ASSERT_TRUE(history->record(kBase, Temp(1.0f)));
        ASSERT_TRUE(history->record(kBase + 60, Temp(2.0f)));
        ASSERT_EQ(CountSamples(dir.file()), 2);

        const QString other = dir.path() + "/other";
        switch (c.change) {
            case Change::Delete:
                ASSERT_TRUE(QFile::remove(dir.file()));
                break;
            case Change::ReplaceEmpty:
                ASSERT_TRUE(WriteFile(other, {}));
                ASSERT_EQ(::rename(QFile::encodeName(other), QFile::encodeName(dir.file())), 0);
                break;
            case Change::ReplaceDatabase: {
                // Another history's file with a sample of its own.
                HistoryDir elsewhere;
                ASSERT_TRUE(elsewhere.open()->record(kBase - 3600, Temp(9.0f)));
                ASSERT_TRUE(QFile::copy(elsewhere.file(), other));
                ASSERT_EQ(::rename(QFile::encodeName(other), QFile::encodeName(dir.file())), 0);
                break;
            }
            case Change::ReplaceGarbageThenDelete:
                ASSERT_TRUE(WriteFile(other, QByteArray(4096, 'x')));
                ASSERT_EQ(::rename(QFile::encodeName(other), QFile::encodeName(dir.file())), 0);
                EXPECT_FALSE(history->record(kBase + 120, Temp(3.0f)));
                EXPECT_TRUE(history->takeMessage().has_value());
                EXPECT_EQ(history->backlog(), 1u);
                ASSERT_TRUE(QFile::remove(dir.file()));
                break;
        }
        if (c.change != Change::ReplaceGarbageThenDelete) {
            EXPECT_TRUE(history->record(kBase + 120, Temp(3.0f)));
        }
        EXPECT_TRUE(history->record(kBase + 180, Temp(4.0f)));
        EXPECT_EQ(journal.count(c.line), 1);
        EXPECT_EQ(journal.count("Plik historii pomiarów"), 1) << "one line for one change";

        // The samples since the change are in the file now at the path.
        history.reset();
        EXPECT_EQ(CountSamples(dir.file(), "temp", kBase + 120), 1);
        EXPECT_EQ(CountSamples(dir.file(), "temp", kBase + 180), 1);
        EXPECT_EQ(CountSamples(dir.file(), "temp", kBase), 0) << "went with the old file";
        EXPECT_EQ(CountSamples(dir.file()), c.change == Change::ReplaceDatabase ? 3 : 2);
    }
}

TEST(HistoryFile, AFileLeftAloneIsNotReopened) {
    JournalLines journal;
    HistoryDir dir;
    auto history = dir.open();
    for (int m = 0; m < 5; ++m) ASSERT_TRUE(history->record(kBase + 60 * m, Temp(1.0f)));
    EXPECT_EQ(journal.count("Plik historii pomiarów"), 0);
    EXPECT_EQ(CountSamples(dir.file()), 5);
}
