// The export's paging query seeks along an index: SQLite's plan for it on
// a file the history made.
#include <gtest/gtest.h>
#include <sqlite3.h>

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
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(dir.file().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    for (const auto& c : cases) {
        const std::string sql = "EXPLAIN QUERY PLAN " + StationHistory::RowsSql(c.oneKind, c.after);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK)
            << sql << sqlite3_errmsg(db);
        std::string plan;
        while (sqlite3_step(statement) == SQLITE_ROW)
            plan += reinterpret_cast<const char*>(sqlite3_column_text(statement, 3)) +
                    std::string("\n");
        sqlite3_finalize(statement);
        SCOPED_TRACE(sql + "\n" + plan);
        EXPECT_EQ(plan.rfind("SEARCH samples USING ", 0), 0u);
        EXPECT_NE(plan.find(c.seek), std::string::npos);
        EXPECT_EQ(plan.find("SCAN"), std::string::npos);
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos);
    }
    sqlite3_close(db);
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
