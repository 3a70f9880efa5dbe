// XmppSocket over a QTcpSocket (or a QSslSocket): the socket its owner
// connects; this wrapper only reads and writes through it.
#pragma once

#include <QPointer>
#include <QTcpSocket>

#include "XmppSocket.h"

class QtXmppSocket : public XmppSocket {
  public:
    explicit QtXmppSocket(QTcpSocket* socket) : socket_(socket) {}
    // The socket made later, when its owner first needs one.
    void Attach(QTcpSocket* socket) { socket_ = socket; }

    void SendText(const std::string& text) override;
    bool Connected() const override;
    std::int64_t ReceiveLength() override;
    std::string ReceiveText() override;
    void Close() override;
    bool Encrypted() const override;
    bool StartEncryption() override;

    // Bytes handed to the socket since the last ResetCount.
    std::uint64_t BytesSent() const { return sent_; }
    void ResetCount() { sent_ = 0; }

  private:
    QPointer<QTcpSocket> socket_;
    std::uint64_t sent_ = 0;
};
