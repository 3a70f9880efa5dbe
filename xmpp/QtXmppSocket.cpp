// XmppSocket over a QTcpSocket.
#include "QtXmppSocket.h"

#include <QMetaObject>

void QtXmppSocket::SendText(const std::string& text) {
    // A sign-off with no connection has nowhere to go.
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState)
        socket_->write(text.data(), static_cast<qint64>(text.size()));
}

std::int64_t QtXmppSocket::ReceiveLength() {
    return socket_ ? socket_->bytesAvailable() : 0;
}

std::string QtXmppSocket::ReceiveText() {
    if (!socket_) return {};
    const QByteArray data = socket_->readAll();
    return std::string(data.constData(), static_cast<std::size_t>(data.size()));
}

bool QtXmppSocket::WaitForData(int msecs) {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return false;
    if (socket_->bytesAvailable() > 0) return true;
    // waitForReadyRead emits readyRead itself, so the main window's read
    // handler may already have fed the bytes to the engine, which keeps them
    // for the running request: arrival, not what is left, is the answer.
    return socket_->waitForReadyRead(msecs);
}

void QtXmppSocket::Close() {
    if (socket_) socket_->abort();
}

void QtXmppSocket::Post(std::function<void()> task) {
    if (socket_) QMetaObject::invokeMethod(socket_.data(), std::move(task), Qt::QueuedConnection);
}
