// The page in a real browser (headless chromium): the values appear, change
// when the station's values change, a chart's SVG holds the history's
// points, and a chart of one point says it has too little to draw.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "FakeClock.h"
#include "HeadlessBrowser.h"
#include "WebServer.h"
#include "WebSupport.h"

using namespace webtest;

namespace {

// A fixed moment, given both to the clock and to the filled history, so a chart's span ends
// exactly where the samples end, whatever the day the test runs.
std::int64_t Now() {
    return Local(2024, 3, 5, 10, 0);
}

// Gives a script expression, not a value: the caller passes it to evaluate() or joins a comparison
// to it for waitFor(). While the card is not in the page, "|| {}" makes it undefined instead of an
// error, so such a comparison is just false.
QString CardValue(int page, int entry) {
    return QString(
               "(document.querySelector('.card[data-p=\"%1\"][data-e=\"%2\"] .value') || {})"
               ".textContent")
        .arg(page)
        .arg(entry);
}

TEST(WebPageInBrowser, ShowsLiveValuesAndDrawsTheHistory) {
    // The temperature climbs from 15 at each full hour of t to just under 21: half past, t % 3600
    // is 1800 and the value 18.0.
    FilledHistory filled(Now() - 2 * 86400, Now(), {"temp"},
                         [](int, std::int64_t t) { return 15.0 + (t % 3600) / 600.0; });
    TestFeed feed = ExampleFeed();
    FakeClock clock(Now());
    web::WebServer server({&feed, &filled.history(), nullptr, &clock});
    // Port 0 lets the system choose a free one; server.url() below carries the port it chose.
    ASSERT_TRUE(server.listen({QHostAddress(QHostAddress::LocalHost), 0}));

    HeadlessBrowser browser;
    ASSERT_EQ(browser.failure(), "");
    ASSERT_TRUE(browser.navigate(server.url()));
    ASSERT_TRUE(browser.waitFor(CardValue(0, 0) + " === '21.5'"))
        << browser.evaluate("document.body && document.body.innerText").toString().toStdString();
    EXPECT_EQ(browser.evaluate(CardValue(1, 1)).toString(), "45.5");
    EXPECT_EQ(browser.evaluate(CardValue(0, 2)).toString(), QString::fromUtf8("–"));

    // Live: a change reaches the page through its event stream.
    ASSERT_TRUE(WaitUntil([&] { return server.eventClients() == 1; }, 15000));
    // The third field sets the trend the page shows, here 1 for "down"; nothing in the test
    // derives it from the two values. Reading and link are both set before the one signal that
    // announces them.
    feed.readings_[0][0] = {true, 19.7f, 1};
    feed.link_ = web::LinkStatus::NoAnswer;
    server.stationChanged();
    EXPECT_TRUE(browser.waitFor(CardValue(0, 0) + " === '19.7'"));
    EXPECT_TRUE(
        browser.waitFor("document.getElementById('link').textContent === 'Stacja nie odpowiada'"));
    EXPECT_TRUE(browser.waitFor(
        "document.querySelector('.card[data-p=\"0\"][data-e=\"0\"] .trend').dataset.trend === "
        "'down'"));

    // The temperature's chart of 24 hours holds every point the history gave.
    const QJsonArray points =
        QJsonDocument::fromJson(Get(server.port(), "/api/history?kind=temp&hours=24").body)
            .object()["points"]
            .toArray();
    // Keeps the comparison below from passing on too little: an answer without points gives an
    // empty array here.
    ASSERT_GT(points.size(), 100);
    const QString chart = "document.querySelector('.chart[data-kind=\"temp\"]')";
    ASSERT_TRUE(browser.waitFor(chart + ".dataset.loaded === '24'"));
    // Each point must be one word without blanks, as in "0,5 1,6 2,7", which splits into 3. An
    // empty attribute would still count as 1, since splitting an empty text gives one empty piece.
    EXPECT_EQ(browser
                  .evaluate(chart + ".querySelector('polyline').getAttribute('points')"
                                    ".trim().split(/\\s+/).length")
                  .toInt(),
              points.size());
    // Axes with ticks.
    EXPECT_GE(browser.evaluate(chart + ".querySelectorAll('text.tick-v').length").toInt(), 3);
    EXPECT_GE(browser.evaluate(chart + ".querySelectorAll('text.tick-t').length").toInt(), 3);
    // Another span: one hour of one-minute samples.
    browser.evaluate(chart + ".querySelector('button[data-hours=\"1\"]').click()");
    // Until this turns from '24' to '1' the old chart is still in place, and its points would be
    // counted instead.
    ASSERT_TRUE(browser.waitFor(chart + ".dataset.loaded === '1'"));
    EXPECT_EQ(browser.evaluate(chart + ".querySelector('svg').dataset.points").toString(), "60");
    // A kind without history says so.
    EXPECT_TRUE(browser.waitFor(
        "document.querySelector('.chart[data-kind=\"press\"]').dataset.loaded === '24' && "
        "!document.querySelector('.chart[data-kind=\"press\"] .nodata').hidden"));
}

// Sets one sample beside none: the span of a single minute gives the temperature one point, and
// the pressure is not in the history at all. The two charts must say different things.
TEST(WebPageInBrowser, AChartOfOnePointSaysThereIsTooLittleData) {
    // One sample of the temperature, none of the pressure.
    FilledHistory filled(Now() - 60, Now(), {"temp"}, [](int, std::int64_t) { return 15.0; });
    TestFeed feed = ExampleFeed();
    FakeClock clock(Now());
    web::WebServer server({&feed, &filled.history(), nullptr, &clock});
    ASSERT_TRUE(server.listen({QHostAddress(QHostAddress::LocalHost), 0}));
    HeadlessBrowser browser;
    ASSERT_EQ(browser.failure(), "");
    ASSERT_TRUE(browser.navigate(server.url()));
    const QString temp = "document.querySelector('.chart[data-kind=\"temp\"]')";
    const QString press = "document.querySelector('.chart[data-kind=\"press\"]')";
    // Both charts must be loaded first, because the checks below evaluate once and do not wait.
    ASSERT_TRUE(browser.waitFor(temp + ".dataset.loaded === '24' && " + press +
                                ".dataset.loaded === '24'"));
    EXPECT_EQ(browser.evaluate(temp + ".querySelector('svg').dataset.points").toString(), "1");
    EXPECT_TRUE(browser.evaluate("!" + temp + ".querySelector('.nodata').hidden").toBool());
    EXPECT_EQ(browser.evaluate(temp + ".querySelector('.nodata').textContent").toString(),
              QString::fromUtf8("za mało danych"));
    // The drawing stays in the document, still carrying its count of points, and is only kept from
    // showing.
    EXPECT_EQ(browser.evaluate(temp + ".querySelector('svg').style.display").toString(), "none");
    EXPECT_EQ(browser.evaluate(press + ".querySelector('.nodata').textContent").toString(),
              "brak danych");
}

TEST(WebPageInBrowser, OneColumnOnANarrowScreen) {
    TestFeed feed = ExampleFeed();
    FakeClock clock(Now());
    web::WebServer server({&feed, nullptr, nullptr, &clock});
    ASSERT_TRUE(server.listen({QHostAddress(QHostAddress::LocalHost), 0}));
    HeadlessBrowser browser(420, 900);
    ASSERT_EQ(browser.failure(), "");
    // Set before navigate(), so the page is laid out for 400 pixels from the start.
    browser.call("Emulation.setDeviceMetricsOverride",
                 {{"width", 400}, {"height", 900}, {"deviceScaleFactor", 1}, {"mobile", true}});
    ASSERT_TRUE(browser.navigate(server.url()));
    ASSERT_TRUE(browser.waitFor(CardValue(0, 0) + " === '21.5'"));
    const QString left =
        "document.querySelector('.card[data-p=\"0\"][data-e=\"%1\"]')"
        ".getBoundingClientRect().left";
    // Cards under one another share a left edge; in two columns the second would start further
    // right.
    EXPECT_EQ(browser.evaluate(left.arg(0)).toDouble(), browser.evaluate(left.arg(1)).toDouble());
}

}  // namespace
