// The web page on the station service: the service's page model, readings
// and link state as the page's feed, and the web server of a copy with the
// serial link, started when that link is taken (a client copy serves no
// page) and told of every change of the pages, the readings and the link.
#pragma once

#include <QObject>
#include <functional>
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
    explicit ServiceFeed(StationService& service);
    const std::vector<PageInfo>& pages() const override;
    Readings readings() const override;
    LinkStatus link() const override;
    DerivedPage derived() const override;
    bool fresh(std::chrono::milliseconds within) const override;

  private:
    StationService& service_;
    // The pages as last built from the page model, and the model's load
    // they were built from: not converted again for every event.
    mutable std::vector<PageInfo> pages_;
    mutable unsigned generation_ = 0;
};

class WebFeed : public QObject {
    Q_OBJECT
  public:
    WebFeed(StationService& service, WebSettings settings, QObject* parent = nullptr);
    ~WebFeed() override;

    // The alarms' banner and /api/alarms, for the server started later.
    void setAlarms(std::function<std::vector<std::string>()> lines,
                   std::function<std::string()> json) {
        alarmLines_ = std::move(lines);
        alarmsJson_ = std::move(json);
    }

    // The page's address while it is served, else empty.
    std::string url() const;
    // What /api/uploads answers (the upload feed's status).
    void setUploads(std::function<std::string()> uploads) { uploads_ = std::move(uploads); }

  private:
    void start();
    void stop();

    StationService& service_;
    WebSettings settings_;
    ServiceFeed feed_;
    std::unique_ptr<WebServer> server_;
    std::function<std::string()> uploads_;
    std::function<std::vector<std::string>()> alarmLines_;
    std::function<std::string()> alarmsJson_;
};

}  // namespace web
