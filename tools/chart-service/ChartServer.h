// The chart service's HTTP/1.0 server: one request per connection on the
// shared HTTP server with its limits, charts drawn once and then answered
// from memory.
#pragma once

#include <QObject>
#include <memory>

#include "ChartCache.h"
#include "HttpServer.h"

namespace chartservice {

// Bounds of the answers kept in memory.
inline constexpr std::size_t kCacheEntries = 512;
inline constexpr qsizetype kCacheBytes = 32 * 1024 * 1024;

class ChartServer : public QObject {
    Q_OBJECT
  public:
    explicit ChartServer(http::Limits limits = {}, QObject* parent = nullptr);

    // A request header larger than this is cut off.
    static constexpr qsizetype kMaxRequest = 16 * 1024;

    bool listen(const QHostAddress& address, quint16 port);
    QHostAddress address() const { return server_.address(); }
    quint16 port() const { return server_.port(); }
    QString errorString() const { return server_.errorString(); }
    const ChartCache& cache() const { return cache_; }

  private:
    void handle(const http::Request& request, http::Connection& connection);

    ChartCache cache_{kCacheEntries, kCacheBytes};
    http::Server server_;
};

}  // namespace chartservice
