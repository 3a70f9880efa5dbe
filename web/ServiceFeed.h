// The web page on the station service: the service's readings, page maps
// and link state as the page's feed, and the web server of a copy with the
// serial link, started when that link is taken (a client copy serves no
// page) and told of every change of the readings and the link.
#pragma once

#include <QObject>
#include <memory>
#include <string>
#include <vector>

#include "StationFeed.h"
#include "WebSettings.h"

class StationService;

namespace web {

class WebServer;

class ServiceFeed : public StationFeed {
  public:
    // `pageNames`: the tab captions, in page order.
    ServiceFeed(StationService& service, std::vector<std::string> pageNames);
    std::vector<PageInfo> pages() const override;
    Readings readings() const override;
    LinkStatus link() const override;

  private:
    StationService& service_;
    std::vector<std::string> names_;
    // The pages as last built, and the entry counts they were built from:
    // the maps are read once at the start (by the window's pages or the
    // service), so they are not converted again for every event.
    mutable std::vector<PageInfo> pages_;
    mutable std::vector<std::size_t> counts_;
};

class WebFeed : public QObject {
    Q_OBJECT
  public:
    WebFeed(StationService& service, WebSettings settings, QObject* parent = nullptr);
    ~WebFeed() override;

    // The page's address while it is served, else empty.
    std::string url() const;

  private:
    void start();
    void stop();

    StationService& service_;
    WebSettings settings_;
    ServiceFeed feed_;
    std::unique_ptr<WebServer> server_;
};

// The tab captions of the data-map directory that section Main names.
std::vector<std::string> PageNames();

}  // namespace web
