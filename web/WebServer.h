// The station's web page: a read-only HTTP server over the station's
// feed and history. "/" is the page with the values in its HTML,
// "/api/current" the values as JSON, "/api/events" a stream of them
// (Server-Sent Events), "/api/history" a kind's samples for a chart and
// "/history.csv" a day range for download, "/api/records" the records of
// every kind, "/reports/YYYY-MM.txt" and "/reports/YYYY.txt" the climate
// summaries, "/api/uploads" the weather networks' status, "/favicon.ico"
// the page's icon.
// It answers GET and HEAD, only under a host name it knows (against DNS
// rebinding), and bounds what one peer address may hold open.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "Exchange.h"
#include "HttpServer.h"
#include "StationFeed.h"
#include "TodayExtremes.h"
#include "WebFormat.h"
#include "WebSettings.h"

class Clock;
class StationHistory;
namespace station {
class ReadingDemand;
}

namespace web {

// A reader wants readings no older than this.
inline constexpr int kFreshnessMs = 1000;
// A comment line keeps idle event streams open through proxies.
inline constexpr int kKeepAliveMs = 15000;
// /api/current on readings older than kFreshnessMs waits for the next
// exchange with the station, at most one exchange's time and a second.
inline constexpr int kCurrentWaitMs = station::kFirstByteWaitMs + 1000;
// At most this many answers wait so; more are answered at once.
inline constexpr std::size_t kMaxWaitingCurrent = 256;
// Longest chart span, in hours.
inline constexpr int kMaxHistoryHours = 720;
// Longest chart span from the archive and the daily rows, in days.
inline constexpr int kMaxHistoryDays = 3660;

// The page's limits: room for 1,000 event streams with 64 slots beside
// them that only plain requests take, 16 connections and 4 streams per
// peer address.
http::Limits PageLimits();

class WebServer : public QObject {
    Q_OBJECT
  public:
    struct Inputs {
        const StationFeed* feed = nullptr;
        StationHistory* history = nullptr;         // none: "brak danych"
        station::ReadingDemand* demand = nullptr;  // none: readings come as they come
        const Clock* clock = nullptr;
    };

    // The caps of `limits` are lowered to fit the process's descriptors
    // (raised as far as the system allows first), with a journal line.
    explicit WebServer(Inputs inputs, http::Limits limits = PageLimits(),
                       QObject* parent = nullptr);
    ~WebServer() override;

    bool listen(const ListenAddress& where);
    // Host names beside the built-in ones ([Web] Hosts, lower case).
    void setHosts(std::vector<std::string> hosts) { hosts_ = std::move(hosts); }
    // What /api/uploads answers (the weather networks' status); without it
    // no networks.
    void setUploads(std::function<std::string()> uploads) { uploads_ = std::move(uploads); }
    // The alarms: the banner's lines, and the body of /api/alarms (none:
    // no banner, and /api/alarms is not there).
    void setAlarms(std::function<std::vector<std::string>()> lines,
                   std::function<std::string()> json) {
        alarmLines_ = std::move(lines);
        alarmsJson_ = std::move(json);
    }
    QString errorString() const { return server_.errorString(); }
    quint16 port() const { return server_.port(); }
    QHostAddress address() const { return server_.address(); }
    // "http://127.0.0.1:8089/" for the address listened on.
    std::string url() const;

    // The feed's readings or link changed. The event streams hear of it
    // once per turn of the event loop, and only when something they show
    // changed.
    void stationChanged();

    int eventClients() const { return static_cast<int>(events_.size()); }
    const http::Server& http() const { return server_; }

  private:
    void handle(const http::Request& request, http::Connection& connection);
    bool knownHost(const http::Request& request) const;
    void servePage(http::Connection& c);
    void serveCurrent(http::Connection& c);
    void serveEvents(http::Connection& c);
    void serveHistory(const http::Request& request, http::Connection& c);
    void serveCsv(const http::Request& request, http::Connection& c);
    void serveRecords(http::Connection& c);
    void serveReport(const std::string& name, http::Connection& c);
    void serveAlarms(http::Connection& c);
    void broadcast();
    void answerCurrent(http::Connection& c);
    // The values part of /api/current as the feed gives it now, and the
    // event of the stream that carries it.
    std::string currentBody() const;
    QByteArray currentEvent(const std::string& body);
    void answerWaiting();
    void askForReading();
    std::string unitOf(const std::string& kind) const;
    std::int64_t now() const;

    Inputs in_;
    std::vector<std::string> hosts_;
    std::function<std::string()> uploads_;
    http::Server server_;
    IsoClock clock_;
    std::vector<QPointer<http::Connection>> events_;
    std::string lastBody_;
    QTimer notify_;
    QTimer keepAlive_;
    QTimer demand_;
    TodayExtremes today_;
    // /api/current answers waiting for a fresh reading, and their bound.
    std::vector<QPointer<http::Connection>> waiting_;
    QTimer waitBound_;
    std::function<std::vector<std::string>()> alarmLines_;
    std::function<std::string()> alarmsJson_;
};

}  // namespace web
