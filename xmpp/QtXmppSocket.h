// XmppSocket over a QTcpSocket (or a QSslSocket): the socket the main window
// owns and connects; this wrapper only reads and writes through it.
#pragma once

#include <QPointer>
#include <QTcpSocket>

#include "XmppSocket.h"

class QtXmppSocket : public XmppSocket {
  public:
    explicit QtXmppSocket(QTcpSocket* socket) : socket_(socket) {}

    void SendText(const std::string& text) override;
    std::int64_t ReceiveLength() override;
    std::string ReceiveText() override;
    bool WaitForData(int msecs) override;
    void Close() override;
    void Post(std::function<void()> task) override;

  private:
    QPointer<QTcpSocket> socket_;
};
