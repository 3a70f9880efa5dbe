// Shared pieces of the chart tests: waiting on the event loop, the real
// chart service as a process on a free loopback port, and a scripted HTTP
// peer that answers as each test tells it.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "WaitUntil.h"

namespace charttest {

using ::WaitUntil;

// tools/chart-service, started on 127.0.0.1 with a port of its choice.
class ChartServiceProcess {
  public:
    // `childSetup` runs in the child before the service starts (limits).
    explicit ChartServiceProcess(const QStringList& extraArgs = {},
                                 std::function<void()> childSetup = {});
    ~ChartServiceProcess();
    bool started() const { return port_ != 0; }
    quint16 port() const { return port_; }
    std::string baseUrl() const;  // "http://127.0.0.1:PORT/chart/remote-temp/"
    QString output() const { return output_; }
    qint64 pid() const { return process_.processId(); }

  private:
    QProcess process_;
    QString output_;
    quint16 port_ = 0;
};

// A loopback HTTP peer: every connection's bytes are gathered, and once
// they hold an empty line `onRequest` is called with the socket and the
// request so far.
class ScriptedPeer {
  public:
    using Script = std::function<void(QTcpSocket& socket, const QByteArray& request)>;
    explicit ScriptedPeer(Script script, const QHostAddress& address = QHostAddress::LocalHost);
    bool listening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }
    const std::vector<QByteArray>& requests() const { return requests_; }
    int connections() const { return connections_; }

  private:
    QTcpServer server_;
    Script script_;
    std::vector<QByteArray> requests_;
    int connections_ = 0;
};

// A raw exchange with a server: sends `bytes`, gathers what comes back
// until the peer closes or `ms` pass. `closed` tells which.
struct RawReply {
    QByteArray bytes;
    bool closed = false;
};
RawReply Exchange(quint16 port, const QByteArray& bytes, int ms = 10000);

// The status code of an HTTP response, 0 when there is none.
int StatusOf(const QByteArray& response);
// Everything after the response header.
QByteArray BodyOf(const QByteArray& response);

}  // namespace charttest
