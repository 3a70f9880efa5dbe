// XmppSocket over a QTcpSocket.
#include "QtXmppSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <QSslSocket>

namespace {

// Acknowledged at once: a server that keeps Nagle's algorithm on (as
// Prosody does by default) holds its next stanza until our ACK, which the
// system would otherwise delay by up to 40 ms once it sees traffic both
// ways. The option does not stay set, so it is set again after every read
// and write.
void AckAtOnce(const QTcpSocket& socket) {
    if (const qintptr fd = socket.socketDescriptor(); fd >= 0) {
        const int on = 1;
        ::setsockopt(static_cast<int>(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    }
}

}  // namespace

void QtXmppSocket::SendText(const std::string& text) {
    // A sign-off with no connection has nowhere to go.
    if (!Connected()) return;
    socket_->write(text.data(), static_cast<qint64>(text.size()));
    // Out to the system now rather than on the loop's next turn, which may
    // first paint a window; flush() never blocks, the rest goes as before.
    socket_->flush();
    AckAtOnce(*socket_);
    sent_ += text.size();
}

bool QtXmppSocket::Connected() const {
    return socket_ && socket_->state() == QAbstractSocket::ConnectedState;
}

std::int64_t QtXmppSocket::ReceiveLength() {
    return socket_ ? socket_->bytesAvailable() : 0;
}

std::string QtXmppSocket::ReceiveText() {
    if (!socket_) return {};
    const QByteArray data = socket_->readAll();
    AckAtOnce(*socket_);
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

void QtXmppSocket::Close() {
    if (socket_) socket_->abort();
}

bool QtXmppSocket::Encrypted() const {
    const auto* ssl = qobject_cast<const QSslSocket*>(socket_.data());
    return ssl && ssl->isEncrypted();
}

bool QtXmppSocket::StartEncryption() {
    auto* ssl = qobject_cast<QSslSocket*>(socket_.data());
    if (!ssl || !Connected() || ssl->isEncrypted()) return false;
    ssl->startClientEncryption();
    return true;
}
