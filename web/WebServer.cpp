/*
 * Each request goes through handle(), which checks the Host header and the method and then walks a
 * chain of path comparisons to a method that builds the answer from the feed, the history or a
 * callback. Event streams in events_ and /api/current answers parked in waiting_ outlive that
 * call. stationChanged() moves both on: it arms a timer whose broadcast() pushes a changed body to
 * the streams, and it releases the parked answers. in_.feed is used without a null check and must
 * be set; history, demand and clock may be null.
 */
#include "WebServer.h"

#include <QNetworkInterface>
#include <algorithm>
#include <charconv>
#include <memory>
#include <utility>

#include "ClimateReport.h"
#include "Clock.h"
#include "CsvExport.h"
#include "Descriptors.h"
#include "HttpResponse.h"
#include "Journal.h"
#include "PageHtml.h"
#include "ReadingDemand.h"
#include "StationHistory.h"
#include "WebJson.h"

namespace web {

namespace {

const http::Headers kNoStore = {{"Cache-Control", "no-store"}};
const QByteArray kJson = "application/json; charset=utf-8";

// The copy is made by length, so the result owns its bytes and may outlive `text`, and a zero byte
// would not cut it short.
QByteArray Bytes(const std::string& text) {
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

// Accepts 1 to `max` and nothing around the number: from_chars takes no leading blank or plus
// sign, the `end` comparison refuses a tail such as "24h", and an overflowing number comes back as
// an error. Missing and empty text give nullopt just like a bad number, so callers need one test.
std::optional<int> Whole(const std::optional<std::string>& text, int max) {
    if (!text || text->empty()) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size() || value < 1 || value > max)
        return std::nullopt;
    return value;
}

std::optional<int> Hours(const std::optional<std::string>& text) {
    return Whole(text, kMaxHistoryHours);
}

// "2027-01.txt" gives year and month, "2027.txt" the year and month 0.
std::optional<std::pair<int, int>> ReportName(const std::string& name) {
    // Indexes `name` without a bounds check, so it may run only after a branch below has fixed the
    // length.
    const auto digits = [&](std::size_t from, std::size_t count) -> std::optional<int> {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) {
            if (name[i] < '0' || name[i] > '9') return std::nullopt;
            value = value * 10 + (name[i] - '0');
        }
        return value;
    };
    // `year` starts empty while `month` starts at 0, so the yearly form leaves the 0 that stands
    // for a whole year.
    std::optional<int> year, month = 0;
    if (name.size() == 8 && name.compare(4, 4, ".txt") == 0) {
        year = digits(0, 4);
    } else if (name.size() == 11 && name[4] == '-' && name.compare(7, 4, ".txt") == 0) {
        year = digits(0, 4);
        month = digits(5, 2);
        // "2027-00.txt" has to fail here, since a month of 0 would otherwise be taken for the
        // yearly report.
        if (month && (*month < 1 || *month > 12)) return std::nullopt;
    } else {
        return std::nullopt;
    }
    // An empty `month` at this point means its two characters were not digits, as in
    // "2027-1x.txt".
    if (!year || !month || *year < 1970) return std::nullopt;
    return std::pair(*year, *month);
}

// Descriptors the rest of the process may hold beside the page's
// connections (the line, XMPP, MQTT, the history, Qt's own), and how far
// the soft limit is raised.
constexpr long kOtherDescriptors = 128;
constexpr long kWantedDescriptors = 65536;

// Runs while server_ is being initialised, so the server is built with the fitted limits. The
// descriptor limit is raised first because the fit depends on what the system granted; the journal
// hears of it when the connection cap had to drop.
http::Limits Fitted(const http::Limits& wanted) {
    const long descriptors = http::RaiseDescriptorLimit(kWantedDescriptors);
    const http::Limits fitted = http::FitToDescriptors(wanted, descriptors, kOtherDescriptors);
    if (fitted.maxConnections < wanted.maxConnections)
        journal::log("strona WWW: system pozwala programowi na " + std::to_string(descriptors) +
                     " otwartych plików (RLIMIT_NOFILE), więc obsłuży naraz najwyżej " +
                     std::to_string(fitted.maxConnections) + " połączeń, w tym " +
                     std::to_string(fitted.maxStreams) + " strumieni zdarzeń");
    return fitted;
}

// A weather vane on a round tile, in the page's own colours.
const QByteArray kIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 32 32\">"
    "<rect width=\"32\" height=\"32\" rx=\"7\" fill=\"#1d2330\"/>"
    "<path d=\"M16 5v22M9 27h14\" stroke=\"#fff\" stroke-width=\"2.5\" "
    "stroke-linecap=\"round\"/>"
    "<path d=\"M16 7l9 3.5-9 3.5z\" fill=\"#c0392b\"/></svg>";

}  // namespace

// The connection cap is derived from the stream cap, 1000 + 64 = 1064, so changing maxStreams
// keeps the 64 slots for plain requests.
http::Limits PageLimits() {
    http::Limits l;
    l.maxStreams = 1000;
    l.maxConnections = l.maxStreams + 64;
    l.maxPerPeer = 16;
    l.maxStreamsPerPeer = 4;
    return l;
}

WebServer::WebServer(Inputs inputs, http::Limits limits, QObject* parent)
    : QObject(parent),
      in_(inputs),
      server_(Fitted(limits),
              [this](const http::Request& r, http::Connection& c) { handle(r, c); }) {
    // With an interval of 0 the timer fires once control is back in the event loop, so several
    // stationChanged() calls in one turn end in a single broadcast.
    notify_.setSingleShot(true);
    notify_.setInterval(0);
    connect(&notify_, &QTimer::timeout, this, &WebServer::broadcast);
    keepAlive_.setInterval(kKeepAliveMs);
    connect(&keepAlive_, &QTimer::timeout, this, [this] {
        // Loops over a copy, because a push may drop its client and the closed() handler then
        // erases from events_, which would invalidate the iterators of a loop over the list
        // itself.
        for (const QPointer<http::Connection>& c : std::vector(events_))
            if (c) c->push(": keep-alive\n\n");
    });
    // While a stream is open the readings are asked for a little more often
    // than they may age, so a reader sees one about every second.
    demand_.setInterval(kFreshnessMs / 2);
    connect(&demand_, &QTimer::timeout, this, &WebServer::askForReading);
    // One timer bounds the whole batch of waiting answers; when it runs out, they go out with
    // whatever the feed holds.
    waitBound_.setSingleShot(true);
    waitBound_.setInterval(kCurrentWaitMs);
    connect(&waitBound_, &QTimer::timeout, this, &WebServer::answerWaiting);
}

WebServer::~WebServer() = default;

bool WebServer::listen(const ListenAddress& where) {
    return server_.listen(where.address, where.port);
}

// A wildcard address is no place a browser can open, so loopback is shown in its stead. An IPv6
// address gets square brackets, which keep its colons apart from the one before the port.
std::string WebServer::url() const {
    QHostAddress shown = server_.address();
    if (shown == QHostAddress::AnyIPv4 || shown == QHostAddress::Any ||
        shown == QHostAddress::AnyIPv6)
        shown = QHostAddress::LocalHost;
    const QString host = shown.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(shown.toString())
                             : shown.toString();
    return "http://" + host.toStdString() + ":" + std::to_string(server_.port()) + "/";
}

// An injected clock takes precedence over the system's, so all times in the answers must come
// through here to agree with each other.
std::int64_t WebServer::now() const {
    return in_.clock ? in_.clock->now() : SystemClock().now();
}

void WebServer::askForReading() {
    if (in_.demand) in_.demand->wantReadingWithin(std::chrono::milliseconds(kFreshnessMs));
}

// Called after an exchange with the station, also one that brought no reading. The day's extremes
// are updated whether or not anybody is connected, so a page opened later still has them.
void WebServer::stationChanged() {
    // A timer already running is left alone: broadcast() reads the feed when it fires, so the
    // pending run carries this change too.
    if (!events_.empty() && !notify_.isActive()) notify_.start();
    today_.update(in_.history, now(), in_.feed->pages(), in_.feed->readings());
    // An exchange ended (with a reading or without): the waiting answers
    // take what it gave.
    if (!waiting_.empty()) answerWaiting();
}

// The interface addresses are passed as a function, so the system is asked for them only when the
// cheaper comparisons in HostAllowed() have not settled the matter.
bool WebServer::knownHost(const http::Request& request) const {
    const std::optional<std::string> host = request.header("host");
    if (!host) return true;  // HTTP/1.0 without one: nothing to check
    return HostAllowed(HostPart(*host), server_.address(), hosts_,
                       [] { return QNetworkInterface::allAddresses(); });
}

// The order matters: the host check precedes everything else, so a request under an unknown name
// gets 421 whatever its path or method. HEAD follows the same branches as GET. Each branch must
// answer, park or open `c` before it returns.
void WebServer::handle(const http::Request& request, http::Connection& c) {
    if (!knownHost(request)) {
        c.reply(http::Text(421,
                           "Nieznana nazwa hosta w nagłówku Host; dopisz ją do [Web] Hosts w "
                           "Konfiguracja.ini.",
                           kNoStore));
        return;
    }
    if (request.method != "GET" && request.method != "HEAD") {
        c.reply(http::Text(405, "Strona jest tylko do odczytu: obsługiwane są tylko GET i HEAD.",
                           {{"Allow", "GET, HEAD"}}));
        return;
    }
    if (request.path == "/") return servePage(c);
    if (request.path == "/favicon.ico")
        return c.reply(
            http::Whole(200, "image/svg+xml", kIcon, {{"Cache-Control", "max-age=86400"}}));
    if (request.path == "/api/current") return serveCurrent(c);
    if (request.path == "/api/events") return serveEvents(c);
    if (request.path == "/api/history") return serveHistory(request, c);
    if (request.path == "/history.csv") return serveCsv(request, c);
    if (request.path == "/api/records") return serveRecords(c);
    // rfind with position 0 tests for a prefix, and 9 is the length of "/reports/", so
    // serveReport() gets "2027-01.txt" from "/reports/2027-01.txt".
    if (request.path.rfind("/reports/", 0) == 0) return serveReport(request.path.substr(9), c);
    if (request.path == "/api/uploads")
        return c.reply(http::Whole(
            200, kJson, Bytes(uploads_ ? uploads_() : std::string("{\"networks\":[]}")), kNoStore));
    // Without an alarms callback the condition fails and the path drops through to the 404;
    // serveAlarms() relies on this test and calls the callback unchecked.
    if (request.path == "/api/alarms" && alarmsJson_) return serveAlarms(c);
    c.reply(http::Text(404, "Nie ma takiej strony."));
}

// Asks for a reading but does not wait for it: the HTML shows what the feed holds now.
void WebServer::servePage(http::Connection& c) {
    askForReading();
    PageState state;
    state.pages = in_.feed->pages();
    state.readings = in_.feed->readings();
    state.derived = in_.feed->derived();
    state.link = in_.feed->link();
    // The time is taken once, so the day used for the extremes and the time shown on the page
    // cannot fall on different sides of midnight.
    state.now = now();
    today_.update(in_.history, state.now, state.pages, state.readings);
    state.today = today_.today();
    if (alarmLines_) state.alarms = alarmLines_();
    c.reply(
        http::Whole(200, "text/html; charset=utf-8", Bytes(RenderPage(state, clock_)), kNoStore));
}

void WebServer::serveAlarms(http::Connection& c) {
    c.reply(http::Whole(200, kJson, Bytes(alarmsJson_()), kNoStore));
}

// When the link is not Ok, the reading is fresh, or 256 answers already wait, the reply goes out
// at once. Without a demand object nothing was asked for, so there is nothing to wait for either.
void WebServer::serveCurrent(http::Connection& c) {
    askForReading();
    // With the station answering but the last reading old (a serving copy
    // between its clients' queries), the answer waits for the exchange just
    // asked for rather than showing old or empty values.
    if (in_.demand && in_.feed->link() == LinkStatus::Ok &&
        !in_.feed->fresh(std::chrono::milliseconds(kFreshnessMs)) &&
        waiting_.size() < kMaxWaitingCurrent) {
        waiting_.emplace_back(&c);
        // Started by the first waiting answer and not restarted by later ones, so a steady run of
        // requests cannot push the deadline back for those already parked.
        if (!waitBound_.isActive()) waitBound_.start();
        return;
    }
    answerCurrent(c);
}

// The body and the time are taken at the moment of replying, so a parked request gets the values
// that arrived while it waited.
void WebServer::answerCurrent(http::Connection& c) {
    c.reply(http::Whole(200, kJson, Bytes(CurrentJson(clock_, now(), currentBody())), kNoStore));
}

void WebServer::answerWaiting() {
    // Stopped here because the next batch starts its own full wait; left running, the timer would
    // cut that one short.
    waitBound_.stop();
    // A connection closed meanwhile is gone from its pointer.
    for (const QPointer<http::Connection>& c : std::exchange(waiting_, {}))
        if (c) answerCurrent(*c);
}

// Sends the current values first and registers the stream afterwards. If the opening or that first
// push fails, the connection never enters events_ and no timer is started for it.
void WebServer::serveEvents(http::Connection& c) {
    http::Headers headers = kNoStore;
    headers.push_back({"X-Accel-Buffering", "no"});
    if (!c.openPush(http::Head(200, "text/event-stream; charset=utf-8", -1, headers))) return;
    const std::string body = currentBody();
    // With no streams open broadcast() returns early, so lastBody_ may be out of date and the
    // first stream sets it. Later streams must leave it alone: if the feed has changed and the
    // broadcast is still pending, overwriting it would make the bodies equal and the older streams
    // would miss the change.
    if (events_.empty()) lastBody_ = body;
    if (!c.push(currentEvent(body))) return;
    events_.emplace_back(&c);
    // `conn` is compared and never dereferenced, so it does no harm if the object is already being
    // destroyed. Entries whose pointer has become null are swept out in the same pass.
    connect(&c, &http::Connection::closed, this, [this, conn = &c] {
        events_.erase(std::remove_if(events_.begin(), events_.end(),
                                     [conn](const QPointer<http::Connection>& p) {
                                         return !p || p.data() == conn;
                                     }),
                      events_.end());
        // The last stream to leave stops both timers, so the station is not asked for readings on
        // behalf of nobody.
        if (events_.empty()) {
            keepAlive_.stop();
            demand_.stop();
        }
    });
    if (!keepAlive_.isActive()) keepAlive_.start();
    if (!demand_.isActive()) {
        // The timer's first tick comes only after 500 ms, hence the immediate request beside it.
        demand_.start();
        askForReading();
    }
}

// The last stream may close between the arming of notify_ and its firing, hence the test for an
// empty list.
void WebServer::broadcast() {
    if (events_.empty()) return;
    const std::string body = currentBody();
    // The comparison uses the body without its time; with the time in it the texts would differ at
    // nearly every call and unchanged values would be sent again.
    if (body == lastBody_) return;
    lastBody_ = body;
    const QByteArray event = currentEvent(body);
    // A client dropped while pushing leaves the list through its closed().
    for (const QPointer<http::Connection>& c : std::vector(events_))
        if (c) c->push(event);
}

std::string WebServer::currentBody() const {
    return CurrentBody(in_.feed->pages(), in_.feed->readings(), in_.feed->link(),
                       in_.feed->derived());
}

// The blank line ends the event. A single "data:" field is enough because the JSON is on one line;
// a line break inside it would split the message.
QByteArray WebServer::currentEvent(const std::string& body) {
    return Bytes("event: current\ndata: " + CurrentJson(clock_, now(), body) + "\n\n");
}

// The station's own pages are searched before the derived values and the first match wins. An
// unknown kind gives an empty unit, not an error.
std::string WebServer::unitOf(const std::string& kind) const {
    for (const PageInfo& page : in_.feed->pages())
        for (const EntryInfo& e : page.entries)
            if (e.kind == kind) return e.unit;
    for (const EntryInfo& e : in_.feed->derived().entries)
        if (e.kind == kind) return e.unit;
    return {};
}

void WebServer::serveHistory(const http::Request& request, http::Connection& c) {
    const std::optional<std::string> kind = request.param("kind");
    // days= reads the archive and the daily rows, hours= the samples.
    const bool byDays = request.param("days").has_value();
    // If both parameters are given, days= wins and hours= is not looked at. If neither is, the
    // hours branch yields nullopt and the request ends in the 400 below.
    const std::optional<int> span =
        byDays ? Whole(request.param("days"), kMaxHistoryDays) : Hours(request.param("hours"));
    if (!kind || kind->empty() || !span) {
        c.reply(http::Text(400,
                           byDays ? "Podaj kind=<wielkość> i days=<1…3660>."
                                  : "Podaj kind=<wielkość> i hours=<1…720>.",
                           kNoStore));
        return;
    }
    // Both forms are brought to hours, as BucketSeconds() expects: days=30 becomes 720 hours, and
    // the span then starts 720 * 3600 = 2,592,000 seconds before now.
    const int hours = byDays ? *span * 24 : *span;
    const std::int64_t to = now();
    const std::int64_t from = to - std::int64_t{hours} * 3600;
    std::vector<HistoryPoint> points;
    HistoryExtremes extremes;
    // Without a history the answer is still a 200, with no points in it.
    if (in_.history) {
        if (byDays)
            in_.history->longSeries(*kind, from, to, BucketSeconds(hours), points, extremes);
        else
            in_.history->summary(*kind, from, to, BucketSeconds(hours), points, extremes);
    }
    c.reply(http::Whole(
        200, kJson, Bytes(HistoryJson(clock_, *kind, unitOf(*kind), points, extremes)), kNoStore));
}

void WebServer::serveRecords(http::Connection& c) {
    askForReading();
    // One time for the history's spans and the current reading's, so both
    // fall in the same day, month and year.
    const std::int64_t at = now();
    std::vector<KindRecords> records;
    // Without a history the list stays empty, and RecordsJson() has the current readings alone to
    // work with.
    if (in_.history) in_.history->records(at, records);
    c.reply(http::Whole(
        200, kJson,
        Bytes(RecordsJson(clock_, at, std::move(records), in_.feed->pages(), in_.feed->readings())),
        kNoStore));
}

void WebServer::serveReport(const std::string& name, http::Connection& c) {
    const std::optional<std::pair<int, int>> which = ReportName(name);
    if (!which) {
        c.reply(http::Text(404, "Nie ma takiego zestawienia: podaj RRRR-MM.txt albo RRRR.txt."));
        return;
    }
    // nullopt stands both for a missing history and for a report that could not be made, so the
    // two share the 503. A month of 0 selects the yearly report.
    const std::optional<std::string> text =
        !in_.history    ? std::nullopt
        : which->second ? MonthReport(*in_.history, which->first, which->second)
                        : YearReport(*in_.history, which->first);
    if (!text) {
        c.reply(http::Text(503, "Historia pomiarów jest wyłączona albo nie daje się odczytać.",
                           kNoStore));
        return;
    }
    c.reply(http::Whole(200, "text/plain; charset=utf-8", Bytes(*text), kNoStore));
}

void WebServer::serveCsv(const http::Request& request, http::Connection& c) {
    const std::optional<std::string> from = request.param("from");
    const std::optional<std::string> to = request.param("to");
    // Both ends are required; one alone leaves `range` empty and gets the same 400 as a malformed
    // date.
    const std::optional<DayRange> range =
        from && to ? ParseDayRange(*from, *to) : std::optional<DayRange>();
    if (!range) {
        c.reply(http::Text(400, "Podaj from=RRRR-MM-DD i to=RRRR-MM-DD (od nie później niż do)."));
        return;
    }
    const std::optional<CsvFormat> format =
        ParseCsvFormat(request.param("layout"), request.param("locale"));
    if (!format) {
        c.reply(http::Text(400, "Podaj layout=long albo layout=wide."));
        return;
    }
    // A missing kind becomes an empty string, which is handed on as such.
    const std::string kind = request.param("kind").value_or("");
    const std::string name = "historia-" + *from + "-" + *to + ".csv";
    http::Headers headers = {
        {"Content-Disposition", Bytes("attachment; filename=\"" + name + "\"")}};
    // The derived values' columns follow the maps', named like theirs.
    std::vector<PageInfo> pages = in_.feed->pages();
    // A local copy, so that its entries can be moved into the extra page without touching the
    // feed.
    DerivedPage derived = in_.feed->derived();
    if (!derived.entries.empty())
        pages.push_back({static_cast<unsigned>(kPages), derived.name, std::move(derived.entries)});
    // Held by shared_ptr because the callback has to be copyable and the export keeps its position
    // between calls; the callback's copy keeps it alive after this method returns.
    auto csv = std::make_shared<CsvExport>(
        in_.history, *range, kind, *format,
        format->wide ? WideColumns(pages, kind) : std::vector<CsvColumn>{});
    // The rows are produced piece by piece through next(), so a long range is not built up in
    // memory first and its length is not known when the head is sent.
    c.stream(http::Head(200, "text/csv; charset=utf-8", -1, headers),
             [csv](QByteArray& out) { return csv->next(out); });
}

}  // namespace web
