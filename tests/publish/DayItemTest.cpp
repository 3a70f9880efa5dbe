// The day item's JSON from a filled history: 288 five-minute means a kind,
// today's extremes with their times, and a size far below the server's
// stanza limit.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "DayItem.h"
#include "Publisher.h"
#include "WebSupport.h"

namespace {

constexpr std::int64_t kNow = 1798800000 + 1234;  // a Saturday afternoon, local time

TEST(DayItem, FiveMinuteMeansAndTodaysExtremesPerKind) {
    // A minute sample of each kind over the last 30 hours; "temp" climbs by
    // one a minute, "hum" stays at 50.
    webtest::FilledHistory history(
        kNow - 30 * 3600, kNow + 1, {"temp", "hum"}, [](int kind, std::int64_t t) {
            return kind == 0 ? static_cast<double>((t - kNow) / 60) : 50.0;
        });
    web::IsoClock clock;
    const std::string json = publish::DayJson(clock, history.history(), kNow);
    const QJsonObject day = QJsonDocument::fromJson(QByteArray::fromStdString(json)).object();
    ASSERT_FALSE(day.isEmpty()) << json;
    EXPECT_EQ(day["time"].toString().toStdString(), clock.format(kNow));
    const QJsonObject kinds = day["kinds"].toObject();
    ASSERT_EQ(kinds.keys(), (QStringList{"hum", "temp"}));
    for (const QString& kind : kinds.keys()) {
        SCOPED_TRACE(kind.toStdString());
        const QJsonArray points = kinds[kind].toObject()["points"].toArray();
        EXPECT_GE(points.size(), publish::kDayPoints - 1);
        EXPECT_LE(points.size(), publish::kDayPoints);
        // Five minutes apart, the last one in the span that holds now.
        EXPECT_GE(points.last().toArray()[0].toString().toStdString(),
                  clock.format(kNow - kNow % publish::kDayBucketSeconds));
    }
    const QJsonObject temp = kinds["temp"].toObject();
    // The first sample of today: the samples fall on kNow's second of the minute.
    const std::int64_t midnight = web::IsoClock::LocalMidnight(kNow);
    const std::int64_t first = midnight + (kNow - midnight) % 60;
    EXPECT_EQ(temp["min"].toDouble(), static_cast<double>((first - kNow) / 60));
    EXPECT_EQ(temp["minTime"].toString().toStdString(), clock.format(first));
    EXPECT_EQ(temp["max"].toDouble(), 0.0);
    EXPECT_EQ(temp["maxTime"].toString().toStdString(), clock.format(kNow));
    EXPECT_EQ(kinds["hum"].toObject()["max"].toDouble(), 50.0);
    // Compact: two kinds in far less than 256 KiB, quotes left unescaped.
    const std::string payload = publish::ItemPayload("day", json);
    EXPECT_LT(payload.size(), 30u * 1024) << payload.size();
    EXPECT_EQ(payload.find("&quot;"), std::string::npos);
}

}  // namespace
