// Shared pieces of the web page's tests: a feed the test sets, a history
// filled in one go, and plain HTTP exchanges with a server on loopback,
// one whole answer or an event stream read as it comes.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StationFeed.h"
#include "StationHistory.h"
#include "WaitUntil.h"

namespace webtest {

class TestFeed : public web::StationFeed {
  public:
    const std::vector<web::PageInfo>& pages() const override { return pages_; }
    Readings readings() const override { return readings_; }
    web::LinkStatus link() const override { return link_; }

    std::vector<web::PageInfo> pages_;
    Readings readings_{};
    web::LinkStatus link_ = web::LinkStatus::Ok;
};

// Two pages as the example maps have them: Pogoda (temp, humi, press) and
// Dom (tin, hin), one decimal but for the pressure, with readings
// 21.5 °C up, 64 % steady, no pressure, 22 down and 45.5.
TestFeed ExampleFeed();

// A history in a temporary directory, filled with one sample a minute of
// `kinds` over [from, to), value(kind index, time).
class FilledHistory {
  public:
    FilledHistory(std::int64_t from, std::int64_t to, const std::vector<std::string>& kinds,
                  const std::function<double(int, std::int64_t)>& value);
    StationHistory& history() { return *history_; }
    QString file() const;

  private:
    QTemporaryDir dir_;
    std::unique_ptr<StationHistory> history_;
};

// A history file laid out as before the archive, with one sample of each of
// `kinds` every `step` seconds over [from, to); the history made over it
// turns them into archive and daily rows when first used.
class ArchivedHistory {
  public:
    ArchivedHistory(std::int64_t from, std::int64_t to, int step,
                    const std::vector<std::string>& kinds,
                    const std::function<double(int, std::int64_t)>& value);
    StationHistory& history() { return *history_; }

  private:
    QTemporaryDir dir_;
    std::unique_ptr<StationHistory> history_;
};

struct Reply {
    int status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    QByteArray body;
    bool closed = false;
};

// Sends `request` as it is and reads until the server closes (or `ms`).
Reply Raw(quint16 port, const QByteArray& request, int ms = 10000);
// The same from the loopback address `from` (127.0.0.2 ...).
Reply RawFrom(const QHostAddress& from, quint16 port, const QByteArray& request, int ms = 10000);
// GET `target`.
Reply Get(quint16 port, const std::string& target, int ms = 10000);

// An event stream: the events as they arrive.
class EventStream {
  public:
    EventStream(quint16 port, const std::string& target = "/api/events",
                const QHostAddress& from = QHostAddress(QHostAddress::LocalHost));
    // Waits for the n-th event (from 1); its data, or empty after `ms`.
    QByteArray waitFor(std::size_t n, int ms = 10000);
    std::size_t count() const { return events_.size(); }
    const QByteArray& head() const { return head_; }
    bool closed() const { return closed_; }

  private:
    void read();
    QTcpSocket socket_;
    QByteArray buffer_;
    QByteArray head_;
    std::vector<QByteArray> events_;
    bool headDone_ = false;
    bool closed_ = false;
};

// A client that never reads on its own: it connects from `from` with a
// receive buffer of `receiveBuffer` bytes (0: the system's), sends
// `request` (none: it stays idle) once connected, and reads only when told.
class SilentClient {
  public:
    SilentClient(const QHostAddress& from, quint16 port, QByteArray request = {},
                 int receiveBuffer = 0);
    ~SilentClient();
    SilentClient(const SilentClient&) = delete;
    SilentClient& operator=(const SilentClient&) = delete;

    bool sent() const { return request_.isEmpty(); }
    // Reads up to `max` bytes without waiting; false once the server closed.
    bool readSome(int max);
    QByteArray received() const { return received_; }

  private:
    void trySend();
    int fd_ = -1;
    QByteArray request_;
    QByteArray received_;
    std::unique_ptr<QSocketNotifier> writable_;
};

// Seconds since the epoch of a local date and time.
std::int64_t Local(int year, int month, int day, int hour, int minute);

}  // namespace webtest
