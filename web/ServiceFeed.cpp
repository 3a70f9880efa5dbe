/*
 * Presents the station service as the web page's feed and runs the web server according to the
 * connection mode. ServiceFeed asks the service anew at each call and keeps only the converted
 * pages. WebFeed owns the server and passes the model's change signals on to it. Both hold a
 * reference to the service, which must outlive them.
 */
#include "ServiceFeed.h"

#include "Journal.h"
#include "ReadingDemand.h"
#include "StationHistory.h"
#include "StationService.h"
#include "WebServer.h"

namespace web {

ServiceFeed::ServiceFeed(StationService& service) : service_(service) {}

const std::vector<PageInfo>& ServiceFeed::pages() const {
    const PageModel& model = service_.pageModel();
    // The pages are converted again only when the model's generation has moved. The kept list
    // starts empty at generation 0.
    if (generation_ != model.generation()) {
        std::vector<std::string> names;
        std::vector<DataMap> maps;
        // Stops at the shorter of the two lists, so each name has its map.
        for (std::size_t i = 0; i < model.pageCount() && i < model.maps().size(); ++i) {
            names.push_back(model.files()[i].caption);
            maps.push_back(model.maps()[i].entries);
        }
        pages_ = PagesOf(names, maps);
        generation_ = model.generation();
    }
    return pages_;
}

Readings ServiceFeed::readings() const {
    return service_.model().readings();
}

LinkStatus ServiceFeed::link() const {
    return service_.model().feedLink();
}

DerivedPage ServiceFeed::derived() const {
    const derived::DerivedModel& model = service_.derived();
    DerivedPage page;
    page.name = derived::kPageName;
    // Keys are the places 0, 1, 2 and so on, matching the order of `values`.
    unsigned key = 0;
    for (const derived::DerivedEntry& e : model.entries())
        page.entries.push_back({key++, e.kind, e.caption, e.subtitle, e.unit, e.decimals});
    page.values = model.values();
    page.tendency = model.tendency();
    return page;
}

bool ServiceFeed::fresh(std::chrono::milliseconds within) const {
    const std::optional<std::chrono::milliseconds> age = service_.model().readingAge();
    // Without any reading yet there is no age, and the answer is false. An age of exactly `within`
    // still counts as fresh.
    return age && *age <= within;
}

WebFeed::WebFeed(StationService& service, WebSettings settings, QObject* parent)
    : QObject(parent), service_(service), settings_(std::move(settings)), feed_(service) {
    station::LinkModel& model = service_.model();
    // Nothing is served until the mode changes. Client takes the server down, Idle leaves things
    // as they are, and any other mode starts it.
    connect(&model, &station::LinkModel::modeChanged, this, [this](station::ConnectionMode mode) {
        if (mode == station::ConnectionMode::Client) {
            stop();
        } else if (mode != station::ConnectionMode::Idle) {
            start();
        }
        if (server_) server_->stationChanged();
    });
    const auto changed = [this] {
        // The server may be missing at any signal: before the first start, after stop or when
        // listening failed.
        if (server_) server_->stationChanged();
    };
    connect(&model, &station::LinkModel::readingsChanged, this, changed);
    connect(&model, &station::LinkModel::feedLinkChanged, this, changed);
    connect(&service_.pageModel(), &PageModel::changed, this, changed);
    connect(&model, &station::LinkModel::polled, this, changed);
}

// Defined here, where WebServer is a complete type, as the unique_ptr needs to delete it.
WebFeed::~WebFeed() = default;

std::string WebFeed::url() const {
    return server_ ? server_->url() : std::string();
}

void WebFeed::start() {
    // A repeated mode change keeps the running server. After a failure `server_` is still empty,
    // so the next change tries again.
    if (server_) return;
    const std::optional<ListenAddress> where = ParseListen(settings_.listen);
    if (!where) {
        journal::log("web page not served: Listen=" + settings_.listen +
                     " in section Web is not an address and port such as 127.0.0.1:8089");
        return;
    }
    WebServer::Inputs inputs;
    // The inputs are pointers, so what they point to must outlive the server; `feed_` is declared
    // before `server_` and is therefore destroyed after it.
    inputs.feed = &feed_;
    inputs.history = &service_.history();
    // While the copy serves, a reader asks the line for fresh readings.
    inputs.demand = &service_.readingDemand();
    inputs.clock = &service_.program().clock;
    auto server = std::make_unique<WebServer>(inputs);
    server->setHosts(settings_.hosts);
    // `uploads_` is looked up at each request, so it may be set while the server runs; the alarm
    // functions are handed over once, so setAlarms has to come before.
    server->setUploads([this] { return uploads_ ? uploads_() : std::string("{\"networks\":[]}"); });
    server->setAlarms(alarmLines_, alarmsJson_);
    if (!server->listen(*where)) {
        journal::log("web page not served: cannot listen on " + settings_.listen + ": " +
                     server->errorString().toStdString());
        return;
    }
    server_ = std::move(server);
    const bool everywhere = where->address == QHostAddress::Any ||
                            where->address == QHostAddress::AnyIPv4 ||
                            where->address == QHostAddress::AnyIPv6;
    journal::log("web page at " + server_->url() +
                 (everywhere ? " (listening on " + settings_.listen + ")" : std::string()));
}

void WebFeed::stop() {
    if (!server_) return;
    server_.reset();
    journal::log("web page no longer served (client role)");
}

}  // namespace web
