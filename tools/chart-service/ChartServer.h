// The chart service's HTTP/1.0 server: one request per connection, read
// and answered from signals, so any number of clients are served at once.
#pragma once

#include <QTcpServer>

namespace chartservice {

class ChartServer : public QObject {
    Q_OBJECT
  public:
    explicit ChartServer(QObject* parent = nullptr);

    // A request header larger than this is cut off.
    static constexpr qsizetype kMaxRequest = 16 * 1024;

    // A client silent for this long is cut off.
    void setIdleTimeout(int msecs) { idleTimeoutMs_ = msecs; }

    bool listen(const QHostAddress& address, quint16 port);
    QHostAddress address() const { return server_.serverAddress(); }
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }

  private:
    void accept();

    QTcpServer server_;
    int idleTimeoutMs_ = 10000;
};

}  // namespace chartservice
