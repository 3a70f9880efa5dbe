// chart-service's memory of drawn charts: the least recently used goes
// first, within a bound of entries and one of bytes.
#include <gtest/gtest.h>

#include "ChartCache.h"
#include "ChartServer.h"
#include "ChartSupport.h"

using chartservice::ChartCache;

namespace {

TEST(ChartCache, DropsTheLeastRecentlyUsedBeyondItsEntries) {
    ChartCache cache(2, 1000);
    cache.put("/a", "AAAA");
    cache.put("/b", "BBBB");
    ASSERT_NE(cache.find("/a"), nullptr);  // /a is now the most recent
    cache.put("/c", "CCCC");
    EXPECT_EQ(cache.entries(), 2u);
    EXPECT_EQ(cache.find("/b"), nullptr);
    ASSERT_NE(cache.find("/a"), nullptr);
    EXPECT_EQ(*cache.find("/a"), "AAAA");
    EXPECT_EQ(*cache.find("/c"), "CCCC");
}

TEST(ChartCache, KeepsWithinItsBytes) {
    ChartCache cache(100, 10);
    cache.put("/a", "aaaa");
    cache.put("/b", "bbbb");
    cache.put("/c", "cccc");  // 12 bytes: /a goes
    EXPECT_EQ(cache.bytes(), 8);
    EXPECT_EQ(cache.find("/a"), nullptr);
    cache.put("/big", QByteArray(11, 'x'));  // larger than the bound: not kept
    EXPECT_EQ(cache.find("/big"), nullptr);
    EXPECT_EQ(cache.entries(), 2u);
    cache.put("/b", "bb");  // replaced, counted anew
    EXPECT_EQ(cache.bytes(), 6);
    EXPECT_EQ(*cache.find("/b"), "bb");
}

}  // namespace

namespace {

TEST(ChartCache, TheServiceAnswersARepeatedChartFromMemory) {
    chartservice::ChartServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QByteArray request = "GET /chart/x/10:00,1|10:10,2/temp.jpg HTTP/1.0\r\n\r\n";
    const charttest::RawReply first = charttest::Exchange(server.port(), request);
    EXPECT_EQ(charttest::StatusOf(first.bytes), 200);
    EXPECT_EQ(server.cache().entries(), 1u);
    const charttest::RawReply again = charttest::Exchange(server.port(), request);
    EXPECT_EQ(again.bytes, first.bytes);
    EXPECT_EQ(server.cache().entries(), 1u);
    // Refusals are not kept.
    charttest::Exchange(server.port(), "GET /chart/x/10:00,abc/temp.jpg HTTP/1.0\r\n\r\n");
    EXPECT_EQ(server.cache().entries(), 1u);
}

}  // namespace
