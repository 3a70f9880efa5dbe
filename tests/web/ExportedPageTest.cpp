// The page for a static host: what --export-page writes from section
// Publish, and the written page in headless chromium, served by a Prosody
// started from the example configuration beside its WebSocket, following the station's PubSub items
// as an anonymous visitor or with an account typed in; without config.js, the same page on the
// station's own /api/.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <ctime>

#include "FakeClock.h"
#include "HeadlessBrowser.h"
#include "PageExport.h"
#include "ProsodyServer.h"
#include "StationPublisher.h"
#include "WebJson.h"
#include "WebServer.h"
#include "WebSupport.h"

using namespace webtest;

namespace {

// A file that cannot be opened reads as an empty string, so a missing page file fails the same
// text checks as one with the wrong content.
std::string ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each case writes its ini text to a real file and reads it back through IniFile, so parsing and
// defaults are tested together.
TEST(PageExport, ConfigComesFromThePublishSection) {
    struct Case {
        const char* ini;
        const char* host;
        const char* service;
        const char* node;
        const char* visitors;
    };
    // The host name counts where Node is absent. In the second case "stacja szkoła.lan" becomes
    // "stacja_szko__a_lan": the space and the dot give one underscore each, and "ł" gives two, one
    // for each of its two UTF-8 bytes. The first case names its node, so "pc" leaves no trace.
    const Case cases[] = {
        {"[Account]\nUser=meteo\nDomain=example.org\n[Publish]\nService=pubsub.example.org\n"
         "Node=klub/ogrod\nVisitorDomain=anon.example.org\n",
         "pc", "pubsub.example.org", "klub/ogrod", "anon.example.org"},
        // No service: the account's own PEP node, its domain from the server.
        {"[Account]\nUser=meteo\nServer=xmpp.example.net\n[Publish]\n", "stacja szkoła.lan",
         "meteo@xmpp.example.net", "wiatrownik/stacja_szko__a_lan", ""},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Konfiguracja.ini"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.ini);
        // Closing flushes the text to disk; IniFile opens the path by itself and would otherwise
        // find a file still empty.
        f.close();
        const web::PageConfig config = web::ReadPageConfig(IniFile(path.toStdString()), c.host);
        EXPECT_EQ(config.service, c.service) << c.ini;
        // Fatal, unlike the checks around it, because the next line indexes nodes[0].
        ASSERT_EQ(config.nodes.size(), 1u);
        EXPECT_EQ(config.nodes[0], c.node) << c.ini;
        EXPECT_EQ(config.visitorDomain, c.visitors) << c.ini;
    }
}

TEST(PageExport, WritesThePageBesideTheInstalledLibrary) {
    QTemporaryDir dir;
    web::PageConfig config;
    config.webSocket = "wss://example.org/xmpp-websocket";
    config.service = "pubsub.example.org";
    // The quote inside the first name tests the escaping: config.js is a script, and a bare quote
    // would end the string early and break the whole page.
    config.nodes = {"a\"b", "c"};
    const QString out = dir.filePath(QStringLiteral("page"));
    // ExportPage reports through its return value: an empty string is success, anything else is
    // the message for the user.
    ASSERT_EQ(web::ExportPage(out.toStdString(), config), "");
    EXPECT_EQ(ReadAll(out + "/strophe.js"), ReadAll(QString::fromLatin1(web::kStropheFile)));
    EXPECT_TRUE(Has(ReadAll(out + "/index.html"), "<script src=\"config.js\">"));
    EXPECT_TRUE(Has(ReadAll(out + "/page.js"), "Strophe.Connection"));
    EXPECT_TRUE(Has(ReadAll(out + "/page.css"), ".station"));
    // In the written file this reads nodes: ["a\"b", "c"], the names in the order they were given.
    EXPECT_TRUE(Has(ReadAll(out + "/config.js"), "nodes: [\"a\\\"b\", \"c\"]"));

    // Without the library nothing claims to be done.
    EXPECT_TRUE(Has(web::ExportPage(dir.filePath(QStringLiteral("other")).toStdString(), config,
                                    "/nonexistent/strophe.js"),
                    "libjs-strophe"));
}

// A static host for the exported files that hands /api/ on to the
// station's own server, byte for byte both ways.
class PageHost {
  public:
    // Port 0 lets the system choose a free port, so runs side by side do not collide; url() reads
    // the chosen one back.
    PageHost(QString dir, quint16 station) : dir_(std::move(dir)), station_(station) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // The loop empties the queue, so connections that came in together are all taken up.
            while (QTcpSocket* c = server_.nextPendingConnection()) {
                // The sockets belong to server_, so without this each finished request would keep
                // its socket until the host itself goes.
                QObject::connect(c, &QTcpSocket::disconnected, c, &QObject::deleteLater);
                QObject::connect(c, &QTcpSocket::readyRead, c, [this, c] { Serve(c); });
            }
        });
    }
    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(server_.serverPort()) + "/";
    }

  private:
    void Serve(QTcpSocket* c) {
        // Once a head has gone to the station, the answer is under way; bytes that still arrive
        // must not be parsed as a new request.
        if (c->property("relayed").toBool()) return;
        // peek leaves the bytes in the socket, so a head that comes in pieces is looked at from
        // its start each time. Until the blank line shows up within these 8192 bytes nothing is
        // consumed, and the next readyRead tries again.
        QByteArray head = c->peek(8192);
        if (!head.contains("\r\n\r\n")) return;
        head = c->readAll();
        // "GET /api/current HTTP/1.1" splits into three parts and the middle one is the path.
        // value() gives an empty array, not a crash, when a line has fewer parts.
        const QByteArray path = head.split(' ').value(1);
        if (path.startsWith("/api/")) {
            c->setProperty("relayed", true);
            // As a child of the client's socket the upstream one is deleted with it, so a browser
            // that leaves also ends the station's connection.
            auto* up = new QTcpSocket(c);
            // QPointer turns null when the client's socket is destroyed, which lets the handlers
            // below check before they write to it.
            QPointer<QTcpSocket> client(c);
            // The head is captured by value, since the connection is made after Serve has returned
            // and its locals are gone.
            QObject::connect(up, &QTcpSocket::connected, up, [up, head] { up->write(head); });
            // Bytes are passed on as they come, not collected first: an event stream has no end to
            // wait for.
            QObject::connect(up, &QTcpSocket::readyRead, up, [up, client] {
                if (client) client->write(up->readAll());
            });
            // An answer without Content-Length ends where the connection ends, so the station's
            // close has to reach the browser as a close too.
            QObject::connect(up, &QTcpSocket::disconnected, up, [client] {
                if (client) client->disconnectFromHost();
            });
            up->connectToHost(QHostAddress::LocalHost, station_);
            return;
        }
        QFile f(dir_ + (path == "/" ? QByteArray("/index.html") : path));
        // A path with ".." gets the 404 without the file being opened; the order of the two
        // conditions matters.
        const bool found = !path.contains("..") && f.open(QIODevice::ReadOnly);
        const QByteArray body = found ? f.readAll() : QByteArray("not found");
        // The type follows the ending of the path alone. "/" has neither ending and so goes out as
        // HTML, like index.html asked for by name.
        const QByteArray type = path.endsWith(".css")  ? "text/css"
                                : path.endsWith(".js") ? "text/javascript"
                                                       : "text/html; charset=utf-8";
        c->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                 QByteArray("Content-Type: ") + type + "\r\nContent-Length: " +
                 QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
        // disconnectFromHost first sends what is still waiting to be written, so the answer is not
        // cut short.
        c->disconnectFromHost();
    }

    QString dir_;
    quint16 station_;
    // Declared last and so destroyed first, together with its sockets, while the members their
    // handlers use still exist.
    QTcpServer server_;
};

// The browser loads the files from PageHost and its /api/ calls pass through to a WebServer in
// this process, so page and API share one origin.
TEST(ExportedPageWithoutConfig, ReadsTheStationsOwnApi) {
    const std::int64_t now = std::time(nullptr);
    // The stored temperatures run from 15.0 up to just below 21 in each hour, so the 21.5 awaited
    // below cannot come from the history; it has to be the feed's current reading.
    FilledHistory filled(now - 86400, now, {"temp"},
                         [](int, std::int64_t t) { return 15.0 + (t % 3600) / 600.0; });
    TestFeed feed = ExampleFeed();
    FakeClock clock(now);
    web::WebServer server({&feed, &filled.history(), nullptr, &clock});
    ASSERT_TRUE(server.listen({QHostAddress(QHostAddress::LocalHost), 0}));
    QTemporaryDir dir;
    ASSERT_EQ(web::ExportPage(dir.path().toStdString(), {}), "");
    // Asserting the removal also proves that an empty PageConfig still writes a config.js. Its
    // absence is what sends the page to /api/.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("config.js"))));
    PageHost host(dir.path(), server.port());

    HeadlessBrowser browser;
    ASSERT_EQ(browser.failure(), "");
    ASSERT_TRUE(browser.navigate(host.url()));
    // Until the card is drawn querySelector gives null; the empty object turns that into
    // undefined, so the polled comparison is false instead of throwing.
    const QString value =
        "(document.querySelector('.card[data-p=\"0\"][data-e=\"0\"] .value') || "
        "{}).textContent";
    ASSERT_TRUE(browser.waitFor(value + " === '21.5'"))
        << browser.evaluate("document.body.innerText").toString().toStdString();
    // dataset holds strings, and the comparison with 100 turns the text into a number. Without a
    // chart it is undefined > 100, which is false.
    EXPECT_TRUE(browser.waitFor(
        "(document.querySelector('.chart[data-kind=\"temp\"] svg') || {dataset: {}})"
        ".dataset.points > 100"));
    // Live through the station's event stream.
    ASSERT_TRUE(WaitUntil([&] { return server.eventClients() == 1; }, 15000));
    // The feed gets the reading before the server is told of a change, so the event that goes out
    // carries 19.7.
    feed.readings_[0][0] = {true, 19.7f, 1};
    server.stationChanged();
    EXPECT_TRUE(browser.waitFor(value + " === '19.7'"));
}

// The station's items as its feed publishes them.
std::string Current(const TestFeed& feed) {
    web::IsoClock clock;
    // Stamped with the machine's real time, not a FakeClock, because the browser that reads the
    // item runs on real time as well.
    return web::CurrentJson(clock, std::time(nullptr),
                            web::CurrentBody(feed.pages_, feed.readings_, feed.link_));
}

// Builds a day's item by hand: 288 points five minutes apart, the first at now - 86100 and the
// last at now. Their values run from 10 to 33, while the stated extremes are -3.5 and 30.5, so a
// page that worked out its own extremes from the points would show other numbers.
std::string Day(std::int64_t now) {
    web::IsoClock clock;
    std::string points;
    for (int i = 0; i < 288; ++i) {
        if (i) points += ',';
        points += "[\"" + clock.format(now - (287 - i) * 300) + "\"," +
                  std::to_string(10 + (i % 24)) + "]";
    }
    return "{\"time\":\"" + clock.format(now) +
           "\",\"kinds\":{\"temp\":{\"min\":-3.5,\"minTime\":\"" + clock.format(now) +
           "\",\"max\":30.5,\"maxTime\":\"" + clock.format(now) + "\",\"points\":[" + points +
           "]}}}";
}

// Returns a JavaScript expression, not a value, so callers can append " === '21.5'" and hand it to
// waitFor. `part` is a selector with its dot, such as ".value". The node goes into a quoted
// attribute unescaped and the markers are filled one after another, so it must hold no quotes and
// no %1-like text.
QString Card(const char* node, int page, int entry, const char* part) {
    return QString(
               "(document.querySelector('.station[data-node=\"%1\"] .card[data-p=\"%2\"]"
               "[data-e=\"%3\"] %4') || {}).textContent")
        .arg(node)
        .arg(page)
        .arg(entry)
        .arg(part);
}

// A station not drawn yet gives undefined, which equals none of the state names, so polling simply
// goes on.
QString State(const char* node) {
    return QString(
               "(document.querySelector('.station[data-node=\"%1\"]') || {dataset: {}})"
               ".dataset.state")
        .arg(node);
}

// Open() must come first in each test: it creates site_, which the other helpers and the tests use
// without checking.
class ExportedPageInBrowser : public testing::Test {
  protected:
    // Exports the page for `nodes`, starts the server that serves it and
    // the station's publisher.
    void Open(const std::vector<std::string>& nodes, const std::string& visitors,
              int staleSeconds = 180) {
        // The server comes first because the page's addresses and the publisher's port are asked
        // from it. A failed ASSERT leaves just this function, not the test that called it, so
        // tests check HasFatalFailure() right after Open().
        site_ = std::make_unique<ProsodyServer>(ProsodyServer::Setup::Example);
        std::string error;
        ASSERT_TRUE(site_->Register("stacja", kStationPassword, error)) << error;
        ASSERT_TRUE(site_->Register("ola", kViewerPassword, error)) << error;
        ASSERT_TRUE(site_->Start(error)) << error;
        web::PageConfig config;
        config.webSocket = site_->webSocketUrl();
        config.service = site_->pubsubService();
        config.nodes = nodes;
        config.visitorDomain = visitors;
        config.owner = site_->stationJid();
        config.staleSeconds = staleSeconds;
        // Written into the directory that the server serves, so pageUrl() shows exactly this
        // export.
        ASSERT_EQ(web::ExportPage(site_->pageDirectory(), config), "");
        std::vector<std::string> all;
        // Each station has two nodes: "wiatrownik/ogrod" for the current readings and
        // "wiatrownik/ogrod/day" for the day's item. The publisher is given both at the start so
        // that a test can publish to either.
        for (const std::string& n : nodes) all.insert(all.end(), {n, n + "/day"});
        ASSERT_TRUE(publisher_.Start(site_->port(), site_->stationJid(), kStationPassword,
                                     site_->pubsubService(), all, error))
            << error << site_->Log();
        // The browser starts with the fixture, not here; its failure is reported now, before a
        // test waits on a page that cannot load.
        ASSERT_EQ(browser_.failure(), "");
    }
    void Publish(const std::string& node, const std::string& id, const std::string& payload) {
        std::string error;
        ASSERT_TRUE(publisher_.Publish(node, id, payload, error)) << error << site_->Log();
    }
    // Early in a load document.body is null, and the && then yields an empty text instead of a
    // script error.
    std::string Text() {
        return browser_.evaluate("document.body && document.body.innerText")
            .toString()
            .toStdString();
    }

    static constexpr const char* kStationPassword = "stacja-pass";
    static constexpr const char* kViewerPassword = "ola-pass";
    // Destroyed after the publisher and the browser, since it is declared before them; both lose
    // their connections while the server still runs.
    std::unique_ptr<ProsodyServer> site_;
    StationPublisher publisher_;
    HeadlessBrowser browser_;
};

// Follows one station through its life on the page: an item that was there already, a new reading,
// the day's item and a lost link.
TEST_F(ExportedPageInBrowser, AnonymousVisitorFollowsTheStationLive) {
    // A visitor domain makes the page sign in by itself; with an empty one the visitor gets the
    // form instead.
    Open({"wiatrownik/ogrod"}, "anon.localhost");
    if (HasFatalFailure()) return;
    TestFeed feed = ExampleFeed();
    // Published before the page opens: the page gets it on subscribing.
    Publish("wiatrownik/ogrod", "current", ReadingsPayload(Current(feed)));
    ASSERT_TRUE(browser_.navigate(site_->pageUrl()));
    ASSERT_TRUE(browser_.waitFor(Card("wiatrownik/ogrod", 0, 0, ".value") + " === '21.5'"))
        << Text() << site_->Log();
    // No wait is needed: one item carries the pages together, so the second page's card is filled
    // once the first page's value shows.
    EXPECT_EQ(browser_.evaluate(Card("wiatrownik/ogrod", 1, 1, ".value")).toString(), "45.5");
    EXPECT_EQ(browser_.evaluate(Card("wiatrownik/ogrod", 0, 0, ".trend")).toString(),
              QString::fromUtf8("↑"));
    EXPECT_EQ(browser_.evaluate(State("wiatrownik/ogrod")).toString(), "ok");

    // A new reading, then the day's item: extremes and the chart.
    feed.readings_[0][0] = {true, 19.7f, 1};
    Publish("wiatrownik/ogrod", "current", ReadingsPayload(Current(feed)));
    EXPECT_TRUE(browser_.waitFor(Card("wiatrownik/ogrod", 0, 0, ".value") + " === '19.7'"))
        << Text();
    EXPECT_EQ(browser_.evaluate(Card("wiatrownik/ogrod", 0, 0, ".trend")).toString(),
              QString::fromUtf8("↓"));
    // No day's item has come yet, so the range can span just the two readings published so far,
    // 21.5 and then 19.7.
    EXPECT_EQ(browser_.evaluate(Card("wiatrownik/ogrod", 0, 0, ".today")).toString(),
              QString::fromUtf8("dziś: min 19.7 · max 21.5"));
    Publish("wiatrownik/ogrod/day", "day", DayPayload(Day(std::time(nullptr))));
    const QString chart = "document.querySelector('.chart[data-kind=\"temp\"] svg')";
    // The count equals Day()'s loop. The leading chart expression guards against a chart not drawn
    // yet, where reading dataset of null would throw.
    EXPECT_TRUE(browser_.waitFor(chart + " && " + chart + ".dataset.points === '288'")) << Text();
    // The item's own extremes replace the range gathered from the readings: -3.5 and 30.5, neither
    // of which is among the points.
    EXPECT_EQ(browser_.evaluate(Card("wiatrownik/ogrod", 0, 0, ".today")).toString(),
              QString::fromUtf8("dziś: min -3.5 · max 30.5"));

    // The station's link lost: shown plainly.
    feed.link_ = web::LinkStatus::NoAnswer;
    // The readings stay as they were and the link alone changes, so the new state has to come from
    // the link.
    Publish("wiatrownik/ogrod", "current", ReadingsPayload(Current(feed)));
    EXPECT_TRUE(browser_.waitFor(State("wiatrownik/ogrod") + " === 'no-answer'"));
    EXPECT_TRUE(Has(Text(), "Stacja nie odpowiada: wartości są nieaktualne.")) << Text();
}

TEST_F(ExportedPageInBrowser, TwoNodesGiveTwoStationsEachWithItsOwnState) {
    Open({"wiatrownik/szkola", "wiatrownik/klub"}, "anon.localhost");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(browser_.navigate(site_->pageUrl()));
    // Nothing has been published at this point, so the two stations come from the node list in
    // config.js and not from arriving items.
    ASSERT_TRUE(browser_.waitFor("document.querySelectorAll('.station').length === 2"));
    TestFeed school = ExampleFeed();
    TestFeed club = ExampleFeed();
    // The club differs from the school in both value and link, so an item filed under the wrong
    // station would show in either check.
    club.readings_[0][0] = {true, -4.0f, 2};
    club.link_ = web::LinkStatus::Fault;
    Publish("wiatrownik/szkola", "current", ReadingsPayload(Current(school)));
    Publish("wiatrownik/klub", "current", ReadingsPayload(Current(club)));
    EXPECT_TRUE(browser_.waitFor(Card("wiatrownik/szkola", 0, 0, ".value") + " === '21.5'"))
        << Text();
    EXPECT_TRUE(browser_.waitFor(Card("wiatrownik/klub", 0, 0, ".value") + " === '-4.0'"))
        << Text();
    // The state is read without waiting because the item that brought the value carries the link
    // as well.
    EXPECT_EQ(browser_.evaluate(State("wiatrownik/szkola")).toString(), "ok");
    EXPECT_EQ(browser_.evaluate(State("wiatrownik/klub")).toString(), "fault");
}

TEST_F(ExportedPageInBrowser, ASilentStationIsShownPlainly) {
    // One second instead of the 180 that Open() uses by default, so the single item published goes
    // stale while the test waits.
    Open({"wiatrownik/ogrod"}, "anon.localhost", /*staleSeconds=*/1);
    if (HasFatalFailure()) return;
    Publish("wiatrownik/ogrod", "current", ReadingsPayload(Current(ExampleFeed())));
    ASSERT_TRUE(browser_.navigate(site_->pageUrl()));
    // The value has to appear first; otherwise a page that never received anything could pass as
    // silent.
    ASSERT_TRUE(browser_.waitFor(Card("wiatrownik/ogrod", 0, 0, ".value") + " === '21.5'"));
    EXPECT_TRUE(browser_.waitFor(State("wiatrownik/ogrod") + " === 'silent'"));
    EXPECT_TRUE(Has(Text(), "Stacja milczy")) << Text();
}

TEST_F(ExportedPageInBrowser, WithoutAVisitorHostTheVisitorSignsInAndThePasswordIsNotKept) {
    Open({"wiatrownik/ogrod"}, "");
    if (HasFatalFailure()) return;
    Publish("wiatrownik/ogrod", "current", ReadingsPayload(Current(ExampleFeed())));
    ASSERT_TRUE(browser_.navigate(site_->pageUrl()));
    ASSERT_TRUE(browser_.waitFor("!document.getElementById('signin').hidden"));
    // The item already lies on the node, yet the page still waits: without a sign-in it has no
    // connection to fetch it.
    EXPECT_EQ(browser_.evaluate(State("wiatrownik/ogrod")).toString(), "waiting");
    // requestSubmit() fires the submit event as a click on the button does, whereas submit() would
    // bypass the page's handler and load a new address. The two-argument arg() fills both markers
    // in one pass, so neither text can be taken for a marker.
    browser_.evaluate(
        QString("(function (f) { f.jid.value = '%1'; f.password.value = '%2';"
                " f.requestSubmit(); })(document.getElementById('signin'))")
            .arg(QStringLiteral("ola@localhost"), QString::fromLatin1(kViewerPassword)));
    EXPECT_TRUE(browser_.waitFor(Card("wiatrownik/ogrod", 0, 0, ".value") + " === '21.5'"))
        << Text() << site_->Log();
    EXPECT_EQ(browser_.evaluate("document.getElementById('signin').password.value").toString(), "");
    // Lengths cannot be negative, so a sum of 0 proves that local storage, session storage and
    // cookies are all empty.
    EXPECT_EQ(browser_
                  .evaluate("localStorage.length + sessionStorage.length + "
                            "document.cookie.length")
                  .toInt(),
              0);
}

}  // namespace
