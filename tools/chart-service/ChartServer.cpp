#include "ChartServer.h"

#include <QTcpSocket>
#include <QTimer>

#include "ChartDrawing.h"
#include "ChartRequest.h"

namespace chartservice {

namespace {

const char* Reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        default:
            return "Error";
    }
}

QByteArray Response(int status, const QByteArray& type, const QByteArray& body) {
    QByteArray out = "HTTP/1.0 " + QByteArray::number(status) + " " + Reason(status) + "\r\n";
    out += "Content-Type: " + type + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (status == 405) out += "Allow: GET\r\n";
    out += "Connection: close\r\n\r\n";
    return out + body;
}

QByteArray TextResponse(const HttpError& error) {
    return Response(error.status, "text/plain; charset=utf-8",
                    QByteArray::fromStdString(error.text + "\n"));
}

// One client: reads its request header, answers once and closes. The
// timer cuts off a client that goes silent, also one that stops reading.
class Connection : public QObject {
  public:
    Connection(QTcpSocket* socket, int idleMs) : QObject(socket), socket_(socket) {
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        timer_.setSingleShot(true);
        timer_.setInterval(idleMs);
        connect(&timer_, &QTimer::timeout, socket_, &QTcpSocket::abort);
        connect(socket_, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(socket_, &QTcpSocket::bytesWritten, this, [this] { timer_.start(); });
        connect(socket_, &QTcpSocket::disconnected, socket_, &QObject::deleteLater);
        timer_.start();
    }

  private:
    void read() {
        if (answered_) {
            socket_->readAll();  // anything after the request is not used
            return;
        }
        timer_.start();
        buffer_ += socket_->read(ChartServer::kMaxRequest + 1 - buffer_.size());
        qsizetype end = buffer_.indexOf("\r\n\r\n");
        qsizetype endLength = 4;
        if (end < 0) {
            end = buffer_.indexOf("\n\n");
            endLength = 2;
        }
        if (end < 0 || end + endLength > ChartServer::kMaxRequest) {
            if (buffer_.size() > ChartServer::kMaxRequest)
                answer(TextResponse({400, "Żądanie jest za długie."}));
            return;
        }
        const ParsedRequest request = ParseRequest(buffer_.left(end).toStdString());
        answer(request.chart ? Response(200, "image/jpeg", ChartJpeg(*request.chart))
                             : TextResponse(request.error));
    }

    void answer(const QByteArray& response) {
        answered_ = true;
        buffer_.clear();
        socket_->write(response);
        socket_->flush();               // out now rather than on the loop's next turn; never blocks
        socket_->disconnectFromHost();  // after the bytes are out
    }

    QTcpSocket* socket_;
    QTimer timer_;
    QByteArray buffer_;
    bool answered_ = false;
};

}  // namespace

ChartServer::ChartServer(QObject* parent) : QObject(parent) {
    connect(&server_, &QTcpServer::newConnection, this, &ChartServer::accept);
}

bool ChartServer::listen(const QHostAddress& address, quint16 port) {
    return server_.listen(address, port);
}

void ChartServer::accept() {
    while (QTcpSocket* socket = server_.nextPendingConnection())
        new Connection(socket, idleTimeoutMs_);
}

}  // namespace chartservice
