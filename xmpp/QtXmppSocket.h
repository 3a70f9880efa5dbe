// XmppSocket over a QTcpSocket (or a QSslSocket): the socket its owner
// connects; this wrapper only reads and writes through it.
#pragma once

#include <QPointer>
#include <QTcpSocket>

#include "XmppSocket.h"

class QtXmppSocket : public XmppSocket {
  public:
    explicit QtXmppSocket(QTcpSocket* socket) : socket_(socket) {}

    void SendText(const std::string& text) override;
    bool Connected() const override;
    std::int64_t ReceiveLength() override;
    std::string ReceiveText() override;
    void Close() override;

  private:
    QPointer<QTcpSocket> socket_;
};
