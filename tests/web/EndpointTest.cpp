// The web server's endpoints on loopback, fed by a feed the test sets:
// the current values as JSON, the event stream, the page and its escaping,
// HEAD, the icon, and the Host a request may name.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <cstring>

#include "FakeClock.h"
#include "ReadingDemand.h"
#include "ValueCases.h"
#include "WebServer.h"
#include "WebSupport.h"

using namespace webtest;

namespace {

// Stands in for the station's side of the demand: it reads nothing, but counts the calls and keeps
// the freshness asked for last, so a test can tell that serving a reader led to a request.
class CountingDemand : public station::ReadingDemand {
  public:
    void wantReadingWithin(std::chrono::milliseconds freshness) override {
        ++calls;
        last = freshness;
    }
    int calls = 0;
    std::chrono::milliseconds last{0};
};

// Each test gets a fixture of its own, so what one test writes into feed_ does not reach the next.
// The server reads the feed through a pointer, so a test changes what is served by assigning to
// feed_ directly.
class Endpoints : public ::testing::Test {
  protected:
    // A failed listen here ends the test before its body runs, so no request goes to a port that
    // was never opened.
    void SetUp() override {
        ASSERT_TRUE(server_.listen({QHostAddress(QHostAddress::LocalHost), 0}));
    }
    quint16 port() const { return server_.port(); }
    // A body that is not a JSON object gives an empty object: the checks on its fields then fail
    // instead of crashing.
    QJsonObject Json(const Reply& r) { return QJsonDocument::fromJson(r.body).object(); }

    TestFeed feed_ = ExampleFeed();
    FakeClock clock_{Local(2024, 3, 5, 10, 0)};
    CountingDemand demand_;
    // Must stay the last member: it is built from the addresses of the feed, the demand and the
    // clock, and as the last one it is destroyed before them. The null is the history, which these
    // tests go without.
    web::WebServer server_{{&feed_, nullptr, &demand_, &clock_}};
};

// Every value of the shared table, its entry's divisor from a data map: the
// JSON number and text, and the page's card, as the table says.
TEST_F(Endpoints, ValuesAreWrittenWithTheDecimalsOfTheirDivisor) {
    std::vector<std::string> names;
    std::vector<DataMap> maps;
    feed_.readings_ = {};
    // Fills the pages one after another, kMaxEntries cases to each. Were that 4, case 5 would land
    // on page 1 under key 1. The table must not outgrow the room in readings_.
    for (std::size_t i = 0; i < std::size(kValueCases); ++i) {
        const auto page = i / kMaxEntries;
        const auto key = static_cast<unsigned>(i % kMaxEntries);
        // The first key of a page opens it, adding a name and a map together, so both lists keep
        // the same length and order for PagesOf().
        if (key == 0) {
            names.push_back("Strona " + std::to_string(page));
            maps.emplace_back();
        }
        Data d;
        d.offset = static_cast<std::uint8_t>(2 * i);
        // A kind made from the case's index is what finds this entry again in the JSON and in the
        // page.
        d.kind = "v" + std::to_string(i);
        d.title = d.kind;
        d.divisor = kValueCases[i].divisor;
        maps.back()[key] = d;
        feed_.readings_[page][key] = {true, kValueCases[i].value, 0};
    }
    feed_.pages_ = web::PagesOf(names, maps);
    const std::string json = Get(port(), "/api/current").body.toStdString();
    const std::string page = Get(port(), "/").body.toStdString();
    for (std::size_t i = 0; i < std::size(kValueCases); ++i) {
        const ValueCase& c = kValueCases[i];
        SCOPED_TRACE(c.text);
        // The closing quote belongs to the search: without it, v1 would also match v10.
        const std::string kind = "\"kind\":\"v" + std::to_string(i) + "\"";
        const std::size_t at = json.find(kind);
        ASSERT_NE(at, std::string::npos);
        // Cut at the entry's closing brace, so a value and text that belong to a neighbour cannot
        // satisfy the check.
        const std::string entry = json.substr(at, json.find('}', at) - at);
        EXPECT_NE(entry.find(std::string("\"value\":") + c.number + ",\"text\":\"" + c.text + "\""),
                  std::string::npos)
            << entry;
        const std::size_t card = page.find("data-kind=\"v" + std::to_string(i) + "\"");
        ASSERT_NE(card, std::string::npos);
        // 20 is the length of the opening span tag and 7 that of "</span>". For the text 21.5 the
        // piece compared is "21.5</span>", 11 characters, so a further decimal such as 21.50 would
        // fail.
        EXPECT_EQ(
            page.substr(page.find("<span class=\"value\">", card) + 20, std::strlen(c.text) + 7),
            std::string(c.text) + "</span>");
    }
}

TEST_F(Endpoints, CurrentGivesThePagesEntriesAndValuesInOrder) {
    const Reply r = Get(port(), "/api/current");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.at("content-type"), "application/json; charset=utf-8");
    EXPECT_EQ(r.headers.at("cache-control"), "no-store");
    EXPECT_FALSE(r.body.contains('\n'));  // one line
    const QJsonObject o = Json(r);
    // The time comes from clock_, and the offset is that of the zone Local() works in, so both are
    // fixed for the test.
    EXPECT_EQ(o["time"].toString(), "2024-03-05T10:00:00+05:45");
    EXPECT_EQ(o["link"].toString(), "ok");
    const QJsonArray pages = o["pages"].toArray();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(pages[0]["name"].toString(), "Pogoda");
    EXPECT_EQ(pages[1]["name"].toString(), "Dom");
    // An entry without a reading still has its place in the list, with a null value, an empty text
    // and a null trend. A whole number shows why there are two fields: the value equals 64, while
    // the text keeps its decimal as "64.0".
    const struct {
        int page, entry;
        const char* kind;
        QJsonValue value;
        const char* text;
        const char* unit;
        QJsonValue trend;
    } cases[] = {
        {0, 0, "temp", 21.5, "21.5", "°C", "up"},
        {0, 1, "humi", 64, "64.0", "%", "steady"},
        {0, 2, "press", QJsonValue::Null, "", "hPa", QJsonValue::Null},
        {1, 0, "tin", 22, "22.0", "°C", "down"},
        {1, 1, "hin", 45.5, "45.5", "%", QJsonValue::Null},
    };
    for (const auto& c : cases) {
        const QJsonObject e = pages[c.page]["entries"].toArray()[c.entry].toObject();
        EXPECT_EQ(e["kind"].toString(), c.kind);
        EXPECT_EQ(e["value"], c.value) << c.kind;
        EXPECT_EQ(e["text"].toString(), c.text) << c.kind;
        EXPECT_EQ(e["unit"].toString(), QString::fromUtf8(c.unit)) << c.kind;
        EXPECT_EQ(e["trend"], c.trend) << c.kind;
    }
    EXPECT_EQ(pages[0]["entries"][0]["subtitle"].toString(), QString::fromUtf8("na zewnątrz"));
    // A reader asked for a fresh reading.
    EXPECT_GE(demand_.calls, 1);
    // The count above is only a lower bound; the freshness asked for is exact, one second.
    EXPECT_EQ(demand_.last, std::chrono::milliseconds(1000));
}

TEST_F(Endpoints, LinkStatesHaveTheirNames) {
    const struct {
        web::LinkStatus link;
        const char* name;
    } cases[] = {{web::LinkStatus::Ok, "ok"},
                 {web::LinkStatus::NoAnswer, "no-answer"},
                 {web::LinkStatus::Fault, "fault"},
                 {web::LinkStatus::Closed, "closed"}};
    // The link is changed without stationChanged(), so each request must read the state as it
    // stands, not one kept from the last signal.
    for (const auto& c : cases) {
        feed_.link_ = c.link;
        EXPECT_EQ(Json(Get(port(), "/api/current"))["link"].toString(), c.name);
    }
}

TEST_F(Endpoints, EventsSendTheValuesAtOnceAndThenEachChangeOnce) {
    EventStream events(port());
    const QByteArray first = events.waitFor(1);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(events.head().contains("Content-Type: text/event-stream"));
    EXPECT_TRUE(events.head().contains("Cache-Control: no-store"));
    EXPECT_EQ(QJsonDocument::fromJson(first)["pages"][0]["entries"][0]["value"].toDouble(), 21.5);
    ASSERT_TRUE(WaitUntil([&] { return server_.eventClients() == 1; }));

    // Signals without a change send nothing; a change sends one event,
    // however many signals came with it.
    server_.stationChanged();
    // The value rises from 21.5 to 23.2 while the trend given is "down": the event must pass on
    // the feed's trend, not work one out from the values.
    feed_.readings_[0][0] = {true, 23.2f, 1};
    server_.stationChanged();
    server_.stationChanged();
    const QByteArray second = events.waitFor(2);
    const QJsonObject o = QJsonDocument::fromJson(second).object();
    // An exact comparison, which holds only if the number is sent as 23.2. The float widened to a
    // double would be about 23.2000008 and fail.
    EXPECT_EQ(o["pages"][0]["entries"][0]["value"].toDouble(), 23.2);
    EXPECT_EQ(o["pages"][0]["entries"][0]["trend"].toString(), "down");
    feed_.link_ = web::LinkStatus::NoAnswer;
    server_.stationChanged();
    EXPECT_EQ(QJsonDocument::fromJson(events.waitFor(3))["link"].toString(), "no-answer");
    // Four signals but three events: the values sent at the start, the new reading and the new
    // link state.
    EXPECT_EQ(events.count(), 3u);
}

TEST_F(Endpoints, AnOpenStreamKeepsAskingForReadings) {
    EventStream events(port());
    ASSERT_FALSE(events.waitFor(1).isEmpty());
    // Taken after the first event, so calls made while the stream was opening do not count. The
    // three more must come with no further request from the test.
    const int before = demand_.calls;
    EXPECT_TRUE(WaitUntil([&] { return demand_.calls >= before + 3; }, 5000));
}

TEST_F(Endpoints, PageCarriesTheValuesAndEscapesTheMapsTexts) {
    // Markup is put in both an entry's caption and a page's name, as each is written into the page
    // at a place of its own.
    feed_.pages_[0].entries[1].caption = "<b>Wilgotność</b> & \"para\"";
    feed_.pages_[1].name = "<script>alert(1)</script>";
    const Reply r = Get(port(), "/");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.at("content-type"), "text/html; charset=utf-8");
    const std::string html = r.body.toStdString();
    EXPECT_NE(html.find("<span class=\"value\">21.5</span> <span class=\"unit\">°C</span>"),
              std::string::npos);
    EXPECT_NE(html.find("<span class=\"value\">45.5</span>"), std::string::npos);
    EXPECT_NE(html.find("&lt;b&gt;Wilgotność&lt;/b&gt; &amp; &quot;para&quot;"), std::string::npos);
    // The search includes the alert, because a script tag alone may be one of the page's own.
    EXPECT_EQ(html.find("<script>alert(1)"), std::string::npos);
    EXPECT_NE(html.find("Połączenie ze stacją: OK"), std::string::npos);
    // Nothing is fetched from elsewhere: no outside source, link, import
    // or address in a script's request.
    const QRegularExpression outside(
        "(src|href|action)\\s*=\\s*[\"']?(https?:)?//|url\\(|@import|fetch\\(['\"]https?:|"
        "EventSource\\(['\"]https?:");
    EXPECT_FALSE(outside.match(QString::fromStdString(html)).hasMatch())
        << outside.match(QString::fromStdString(html)).captured(0).toStdString();
    EXPECT_NE(html.find("brak danych"), std::string::npos);
}

TEST_F(Endpoints, OtherPathsAndMethodsAreRefused) {
    // The queries fail one rule each: hours missing, zero, one above 720 (30 days) or followed by
    // a letter; no kind; no end date; an end before the start; a month and day without leading
    // zeros; a day February lacks even in a leap year. The server has no history here, and the
    // answer must be 400 all the same.
    const struct {
        const char* request;
        int status;
    } cases[] = {
        {"GET /nothing HTTP/1.1\r\n\r\n", 404},
        {"POST /api/current HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405},
        {"GET /api/history?kind=temp HTTP/1.1\r\n\r\n", 400},
        {"GET /api/history?kind=temp&hours=0 HTTP/1.1\r\n\r\n", 400},
        {"GET /api/history?kind=temp&hours=721 HTTP/1.1\r\n\r\n", 400},
        {"GET /api/history?kind=temp&hours=1x HTTP/1.1\r\n\r\n", 400},
        {"GET /api/history?hours=1 HTTP/1.1\r\n\r\n", 400},
        {"GET /history.csv?from=2024-03-05 HTTP/1.1\r\n\r\n", 400},
        {"GET /history.csv?from=2024-03-06&to=2024-03-05 HTTP/1.1\r\n\r\n", 400},
        {"GET /history.csv?from=2024-3-5&to=2024-03-05 HTTP/1.1\r\n\r\n", 400},
        {"GET /history.csv?from=2024-02-30&to=2024-03-05 HTTP/1.1\r\n\r\n", 400},
        {"NONSENSE\r\n\r\n", 400},
    };
    for (const auto& c : cases) EXPECT_EQ(Raw(port(), c.request).status, c.status) << c.request;
}

TEST_F(Endpoints, HeadGivesTheHeadOfWhatGetGives) {
    for (const char* path : {"/", "/api/current", "/favicon.ico", "/nothing"}) {
        const Reply get = Get(port(), path);
        const Reply head =
            Raw(port(), QByteArray("HEAD ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        EXPECT_EQ(head.status, get.status) << path;
        // Comparing all headers works because the clock stands still and the feed is untouched
        // between the two requests, so both answers describe the same content.
        EXPECT_EQ(head.headers, get.headers) << path;
        // Shows that there was a body to leave out; otherwise the empty one after HEAD would prove
        // nothing.
        EXPECT_FALSE(get.body.isEmpty()) << path;
        EXPECT_TRUE(head.body.isEmpty()) << path;
        EXPECT_TRUE(head.closed) << path;
    }
    // The event stream's head, and no stream left open.
    const Reply events = Raw(port(), "HEAD /api/events HTTP/1.1\r\n\r\n");
    EXPECT_EQ(events.status, 200);
    EXPECT_EQ(events.headers.at("content-type"), "text/event-stream; charset=utf-8");
    EXPECT_TRUE(events.body.isEmpty());
    EXPECT_TRUE(events.closed);
    EXPECT_EQ(server_.eventClients(), 0);
}

TEST_F(Endpoints, ThePageHasAnIconOfItsOwn) {
    const Reply icon = Get(port(), "/favicon.ico");
    ASSERT_EQ(icon.status, 200);
    EXPECT_EQ(icon.headers.at("content-type"), "image/svg+xml");
    // The namespace is needed here: a browser does not draw an SVG served as a file of its own
    // without it.
    EXPECT_TRUE(icon.body.startsWith("<svg xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_FALSE(icon.body.contains("href"));  // nothing from elsewhere
    const QByteArray html = Get(port(), "/").body;
    EXPECT_TRUE(html.contains("<link rel=\"icon\" href=\"/favicon.ico\" type=\"image/svg+xml\">"));
}

TEST_F(Endpoints, OnlyHostsThatNameThisPageAreServed) {
    server_.setHosts({"stacja.lan"});
    const std::string p = std::to_string(port());
    // An address of the PC other than the one listened on.
    std::string own;
    for (const QHostAddress& a : QNetworkInterface::allAddresses())
        if (!a.isLoopback() && a.protocol() == QAbstractSocket::IPv4Protocol)
            own = a.toString().toStdString();
    // Upper and lower case count as the same, and the port is not compared: 8089 passes whatever
    // port the system gave. The name must match whole, so "localhost" at the front of a longer
    // name is refused. An address must be the PC's own; the last two rows use ranges reserved for
    // documentation.
    const struct {
        std::string host;  // "-": no Host at all
        int status;
    } cases[] = {
        {"127.0.0.1:" + p, 200},
        {"127.0.0.1", 200},
        {"localhost:" + p, 200},
        {"LOCALHOST", 200},
        {"[::1]:8089", 200},
        {"[::1]", 200},
        {"stacja.lan:" + p, 200},
        {"Stacja.LAN", 200},
        {own.empty() ? "127.0.0.1" : own + ":" + p, 200},
        {"-", 200},
        {"evil.example", 421},
        {"evil.example:" + p, 421},
        {"localhost.evil.example", 421},
        {"stacja.lan.evil.example", 421},
        {"203.0.113.9", 421},
        {"[2001:db8::1]:" + p, 421},
    };
    for (const auto& c : cases) {
        const std::string request = "GET /api/current HTTP/1.1\r\n" +
                                    (c.host == "-" ? std::string() : "Host: " + c.host + "\r\n") +
                                    "\r\n";
        const Reply r = Raw(port(), QByteArray::fromStdString(request));
        EXPECT_EQ(r.status, c.status) << c.host;
        // The refusal must name the setting that adds a host, so its reader learns what to change.
        if (c.status == 421) {
            EXPECT_TRUE(r.body.contains("[Web] Hosts")) << c.host;
        }
    }
    // The stream and the page are checked alike.
    EXPECT_EQ(Raw(port(), "GET /api/events HTTP/1.1\r\nHost: evil.example\r\n\r\n").status, 421);
    // A refused stream must not take a place among the clients either.
    EXPECT_EQ(server_.eventClients(), 0);
}

}  // namespace
