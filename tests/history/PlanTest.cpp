// The export's paging query seeks along an index: SQLite's plan for it on
// a file the history made.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include "Support.h"

TEST(HistoryRowsPlan, EveryPartSeeksAlongAnIndex) {
    HistoryDir dir;
    ASSERT_TRUE(dir.open()->record(kBase, Temp(1.0f)));
    const struct {
        bool oneKind, after;
        const char* seek;  // the constraint the search starts from
    } cases[] = {
        {false, false, "(time>? AND time<?)"},
        {false, true, "((time,kind)>(?,?) AND time<?)"},
        {true, false, "(kind=? AND time>? AND time<?)"},
        {true, true, "(kind=? AND time>? AND time<?)"},
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "plan");
        db.setDatabaseName(dir.file());
        ASSERT_TRUE(db.open());
        for (const auto& c : cases) {
            const std::string sql = StationHistory::RowsSql(c.oneKind, c.after);
            QSqlQuery q(db);
            ASSERT_TRUE(q.prepare(QString::fromStdString("EXPLAIN QUERY PLAN " + sql))) << sql;
            for (const QVariant& v :
                 {QVariant("temp"), QVariant(0), QVariant(1), QVariant("a"), QVariant(10)})
                q.addBindValue(v);
            ASSERT_TRUE(q.exec()) << sql << q.lastError().text().toStdString();
            QString plan;
            while (q.next()) plan += q.value(3).toString() + "\n";
            SCOPED_TRACE(sql + "\n" + plan.toStdString());
            EXPECT_TRUE(plan.startsWith("SEARCH samples USING "));
            EXPECT_TRUE(plan.contains(QString::fromLatin1(c.seek)));
            EXPECT_FALSE(plan.contains("SCAN"));
            EXPECT_FALSE(plan.contains("TEMP B-TREE"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("plan");
}

TEST(HistoryRowsPlan, PartsTogetherAreTheWholeRange) {
    HistoryDir dir;
    auto history = dir.open();
    const std::vector<Sample> three = {{"b", 1.0f}, {"a", 2.0f}, {"c", 3.0f}};
    for (int m = 0; m < 20; ++m) ASSERT_TRUE(history->record(kBase + 60 * m, three));
    for (const std::string kind : {"", "b"}) {
        std::vector<HistoryRow> whole, part, joined;
        ASSERT_TRUE(history->rows(kBase + 60, kBase + 1080, kind, {}, 1000, whole));
        std::optional<HistoryRow> after;
        do {
            ASSERT_TRUE(history->rows(kBase + 60, kBase + 1080, kind, after, 7, part));
            joined.insert(joined.end(), part.begin(), part.end());
            if (!part.empty()) after = part.back();
        } while (part.size() == 7);
        ASSERT_EQ(whole.size(), kind.empty() ? 18u * 3 : 18u);
        ASSERT_EQ(joined.size(), whole.size()) << kind;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(joined[i].time, whole[i].time) << i;
            EXPECT_EQ(joined[i].kind, whole[i].kind) << i;
            EXPECT_EQ(joined[i].value, whole[i].value) << i;
        }
        if (kind.empty()) {
            EXPECT_EQ(whole[0].kind, "a");
        }
    }
}
