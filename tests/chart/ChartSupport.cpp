/*
 * Runs the chart service as a child process, plays a scripted HTTP peer, and makes raw HTTP
 * exchanges for the tests. Everything is driven by Qt signals on the caller's thread, so the waits
 * must keep the event loop turning for output, connections and replies to arrive. Both servers
 * bind to port 0, and callers read the real port afterwards.
 */
#include "ChartSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTimer>

namespace charttest {

ChartServiceProcess::ChartServiceProcess(const QStringList& extraArgs,
                                         std::function<void()> childSetup) {
    if (childSetup) process_.setChildProcessModifier(childSetup);
    process_.setProgram(QStringLiteral(CHART_SERVICE));
    process_.setArguments(QStringList{"--listen", "127.0.0.1", "--port", "0"} + extraArgs);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead,
                     [this] { output_ += QString::fromLocal8Bit(process_.readAll()); });
    process_.start();
    static const QRegularExpression listening(QStringLiteral("listening on \\S+ port (\\d+)"));
    WaitUntil([&] {
        const QRegularExpressionMatch m = listening.match(output_);
        if (m.hasMatch()) port_ = static_cast<quint16>(m.captured(1).toUInt());
        return port_ != 0 || process_.state() == QProcess::NotRunning;
    });
}

ChartServiceProcess::~ChartServiceProcess() {
    // The readyRead handler appends to output_, which is destroyed before process_, so it must be
    // detached first.
    QObject::disconnect(&process_, nullptr, nullptr, nullptr);
    process_.terminate();
    if (!WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, 5000)) {
        process_.kill();
        WaitUntil([&] { return process_.state() == QProcess::NotRunning; }, 5000);
    }
}

std::string ChartServiceProcess::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/chart/remote-temp/";
}

ScriptedPeer::ScriptedPeer(Script script, const QHostAddress& address)
    : script_(std::move(script)) {
    QObject::connect(&server_, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            ++connections_;
            // Held by the handler's captures, so each connection has its own buffer and flag for
            // as long as its socket lives.
            auto gathered = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            QObject::connect(socket, &QTcpSocket::readyRead, socket,
                             [this, socket, gathered, answered] {
                                 *gathered += socket->readAll();
                                 // A header may arrive in pieces, so the check covers all bytes so
                                 // far. The flag keeps the script to one call per connection.
                                 if (*answered || !gathered->contains("\r\n\r\n")) return;
                                 *answered = true;
                                 requests_.push_back(*gathered);
                                 script_(*socket, *gathered);
                             });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    server_.listen(address, 0);
}

RawReply Exchange(quint16 port, const QByteArray& bytes, int ms) {
    RawReply reply;
    QTcpSocket socket;
    QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(bytes); });
    QObject::connect(&socket, &QTcpSocket::readyRead, [&] { reply.bytes += socket.readAll(); });
    QObject::connect(&socket, &QTcpSocket::disconnected, [&] { reply.closed = true; });
    // A refused connection never emits disconnected, so the unconnected state is what ends the
    // wait then.
    QObject::connect(&socket, &QTcpSocket::errorOccurred, [&](QAbstractSocket::SocketError e) {
        if (e == QAbstractSocket::RemoteHostClosedError ||
            socket.state() == QAbstractSocket::UnconnectedState)
            reply.closed = true;
    });
    socket.connectToHost(QHostAddress::LocalHost, port);
    WaitUntil([&] { return reply.closed; }, ms);
    reply.bytes += socket.readAll();
    return reply;
}

int StatusOf(const QByteArray& response) {
    // The space after the digits is required: "HTTP/1.0 200 OK" gives 200.
    static const QRegularExpression status(QStringLiteral("^HTTP/1\\.[01] (\\d{3}) "));
    const QRegularExpressionMatch m = status.match(QString::fromLatin1(response.left(64)));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QByteArray BodyOf(const QByteArray& response) {
    const qsizetype end = response.indexOf("\r\n\r\n");
    // The 4 skips the empty line's own bytes; without one the body is empty.
    return end < 0 ? QByteArray() : response.mid(end + 4);
}

}  // namespace charttest
