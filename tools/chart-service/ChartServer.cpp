/*
 * Answers each GET from the cache when its path is kept there, and otherwise parses the path,
 * draws the chart and keeps the whole response. Errors are sent but not stored.
 */
#include "ChartServer.h"

#include "ChartDrawing.h"
#include "ChartRequest.h"
#include "HttpResponse.h"

namespace chartservice {

ChartServer::ChartServer(http::Limits limits, QObject* parent)
    : QObject(parent),
      server_(
          [limits] {
              // The caller's limits apply except for the request size, which this service sets
              // itself.
              http::Limits l = limits;
              l.maxRequest = kMaxRequest;
              return l;
          }(),
          [this](const http::Request& r, http::Connection& c) { handle(r, c); }) {}

bool ChartServer::listen(const QHostAddress& address, quint16 port) {
    return server_.listen(address, port);
}

void ChartServer::handle(const http::Request& request, http::Connection& connection) {
    if (request.method != "GET") {
        connection.reply(http::Text(405, "Obsługiwane jest tylko GET."));
        return;
    }
    if (const QByteArray* kept = cache_.find(request.path)) {
        connection.reply(*kept);
        return;
    }
    const ParsedRequest parsed = ParseChartPath(request.path);
    if (!parsed.chart) {
        connection.reply(http::Text(parsed.error.status, parsed.error.text));
        return;
    }
    QByteArray response = http::Whole(200, "image/jpeg", ChartJpeg(*parsed.chart));
    // Sent before the next line moves the response into the cache.
    connection.reply(response);
    cache_.put(request.path, std::move(response));
}

}  // namespace chartservice
