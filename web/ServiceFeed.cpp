#include "ServiceFeed.h"

#include "DataMapFiles.h"
#include "IniFile.h"
#include "Journal.h"
#include "ReadingDemand.h"
#include "StationHistory.h"
#include "StationService.h"
#include "WebServer.h"

namespace web {

std::vector<std::string> PageNames() {
    std::vector<DataMapFile> files;
    FindDataMapFiles(IniFile(kConfigFile).readString("Main", "PathToDataMaps", "maps/"), files);
    std::vector<std::string> names;
    for (const DataMapFile& f : files) names.push_back(f.caption);
    return names;
}

ServiceFeed::ServiceFeed(StationService& service, std::vector<std::string> pageNames)
    : service_(service), names_(std::move(pageNames)) {}

std::vector<PageInfo> ServiceFeed::pages() const {
    const PageMaps& pageMaps = service_.program().pages;
    std::vector<std::size_t> counts;
    for (std::size_t i = 0; i < names_.size() && i < pageMaps.size(); ++i)
        counts.push_back(pageMaps[i].entries.size());
    if (counts != counts_ || pages_.empty()) {
        std::vector<DataMap> maps;
        for (std::size_t i = 0; i < counts.size(); ++i) maps.push_back(pageMaps[i].entries);
        pages_ = PagesOf(names_, maps);
        counts_ = std::move(counts);
    }
    return pages_;
}

Readings ServiceFeed::readings() const {
    return service_.model().readings();
}

LinkStatus ServiceFeed::link() const {
    const station::LinkModel& m = service_.model();
    if (!m.serialMode()) return LinkStatus::Closed;
    switch (m.linkState()) {
        case station::LinkState::Connected:
            return m.missedReplies() > 0 ? LinkStatus::NoAnswer : LinkStatus::Ok;
        case station::LinkState::Error:
            return LinkStatus::Fault;
        case station::LinkState::Disconnected:
            break;
    }
    return LinkStatus::Closed;
}

WebFeed::WebFeed(StationService& service, WebSettings settings, QObject* parent)
    : QObject(parent),
      service_(service),
      settings_(std::move(settings)),
      feed_(service, PageNames()) {
    station::LinkModel& model = service_.model();
    connect(&model, &station::LinkModel::modeChanged, this, [this](station::ConnectionMode mode) {
        if (mode == station::ConnectionMode::Client) {
            stop();
        } else if (mode != station::ConnectionMode::Idle) {
            start();
        }
        if (server_) server_->stationChanged();
    });
    const auto changed = [this] {
        if (server_) server_->stationChanged();
    };
    connect(&model, &station::LinkModel::readingsChanged, this, changed);
    connect(&model, &station::LinkModel::linkStateChanged, this, changed);
    connect(&model, &station::LinkModel::polled, this, changed);
}

WebFeed::~WebFeed() = default;

std::string WebFeed::url() const {
    return server_ ? server_->url() : std::string();
}

void WebFeed::start() {
    if (server_) return;
    const std::optional<ListenAddress> where = ParseListen(settings_.listen);
    if (!where) {
        journal::log("web page not served: Listen=" + settings_.listen +
                     " in section Web is not an address and port such as 127.0.0.1:8089");
        return;
    }
    WebServer::Inputs inputs;
    inputs.feed = &feed_;
    inputs.history = &service_.history();
    // While the copy serves, a reader asks the line for fresh readings.
    inputs.demand = &service_.readingDemand();
    inputs.clock = &service_.program().clock;
    auto server = std::make_unique<WebServer>(inputs);
    server->setHosts(settings_.hosts);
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
