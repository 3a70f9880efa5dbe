#include "HttpServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTcpSocket>
#include <cerrno>

#include "HttpResponse.h"

namespace http {

namespace {

// A streamed body is pulled while less than this waits unsent.
constexpr qint64 kStreamLowWater = 64 * 1024;
// The kernel's send buffer of a pushed stream (Linux doubles it).
constexpr qint64 kStreamKernelBuffer = 64 * 1024;
// When accepting failed for want of descriptors and no connection closes,
// accepting is tried again after this long: twice a second at most.
constexpr int kRetryMs = 500;
// Room in the listen queue for a crowd arriving at once (the kernel caps
// it at net.core.somaxconn).
constexpr int kBacklog = 1024;

// The peer of an accepted socket; an IPv4-mapped IPv6 address (a socket
// listening on both families) as the IPv4 address it is.
QHostAddress PeerOf(const sockaddr_storage& from) {
    QHostAddress peer(reinterpret_cast<const sockaddr*>(&from));
    bool v4 = false;
    const quint32 ip = peer.toIPv4Address(&v4);
    if (v4 && peer.protocol() == QAbstractSocket::IPv6Protocol) peer = QHostAddress(ip);
    return peer;
}

}  // namespace

Server::Server(Limits limits, Handler handler, QObject* parent)
    : QObject(parent), limits_(limits), handler_(std::move(handler)) {
    retry_.setSingleShot(true);
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, [this] {
        starved_ = false;
        updateAccepting();
    });
}

Server::~Server() {
    // Connections are children; they go first, without calling back.
    const QList<Connection*> connections = findChildren<Connection*>(Qt::FindDirectChildrenOnly);
    for (Connection* c : connections) delete c;
}

bool Server::listen(const QHostAddress& address, quint16 port) {
    server_.setListenBacklogSize(kBacklog);
    if (!server_.listen(address, port)) return false;
    // Qt's own accepting stays off: it neither reports nor pauses on a full
    // descriptor table, and would spin on it.
    server_.pauseAccepting();
    incoming_ =
        std::make_unique<QSocketNotifier>(server_.socketDescriptor(), QSocketNotifier::Read);
    connect(incoming_.get(), &QSocketNotifier::activated, this, &Server::accept);
    updateAccepting();
    return true;
}

void Server::close() {
    incoming_.reset();
    retry_.stop();
    server_.close();
}

void Server::accept() {
    if (!incoming_) return;
    while (open_ < limits_.maxConnections) {
        sockaddr_storage from{};
        socklen_t fromLength = sizeof from;
        const int fd = ::accept4(static_cast<int>(server_.socketDescriptor()),
                                 reinterpret_cast<sockaddr*>(&from), &fromLength,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // No descriptor left: accepting stops until a connection
                // closes or a pause has passed, so it costs no busy loop.
                if (!starved_) Q_EMIT outOfDescriptors();
                starved_ = true;
                if (!retry_.isActive()) retry_.start();
            }
            break;  // EAGAIN: nothing more waiting
        }
        const QHostAddress peer = PeerOf(from);
        if (limits_.maxPerPeer > 0 && connectionsOf(peer) >= limits_.maxPerPeer) {
            // One address holds its share: this one goes at once, so the
            // slots stay for everyone else.
            ::close(fd);
            continue;
        }
        auto* socket = new QTcpSocket;
        if (!socket->setSocketDescriptor(fd)) {
            delete socket;
            ::close(fd);
            continue;
        }
        ++open_;
        ++peers_[peer].connections;
        new Connection(*this, socket, peer);
    }
    updateAccepting();
}

int Server::connectionsOf(const QHostAddress& peer) const {
    const auto it = peers_.constFind(peer);
    return it == peers_.constEnd() ? 0 : it->connections;
}

void Server::connectionClosed(Connection& c) {
    --open_;
    const auto it = peers_.find(c.peer_);
    if (it != peers_.end()) {
        if (c.pushing_) --it->streams;
        if (--it->connections <= 0) peers_.erase(it);
    }
    if (c.pushing_) --streams_;
    starved_ = false;
    updateAccepting();
}

void Server::updateAccepting() {
    if (!incoming_) return;
    const bool wanted = !starved_ && open_ < limits_.maxConnections;
    incoming_->setEnabled(wanted);
    paused_ = !wanted;
}

Connection::Connection(Server& server, QTcpSocket* socket, const QHostAddress& peer)
    : QObject(&server), server_(server), socket_(socket), peer_(peer) {
    socket_->setParent(this);
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, &Connection::abortNow);
    connect(socket_, &QTcpSocket::readyRead, this, &Connection::read);
    connect(socket_, &QTcpSocket::bytesWritten, this, &Connection::written);
    connect(socket_, &QTcpSocket::stateChanged, this, [this](QAbstractSocket::SocketState s) {
        if (s != QAbstractSocket::UnconnectedState || closed_) return;
        closed_ = true;
        deadline_.stop();
        pull_ = {};
        Q_EMIT closed();
        server_.connectionClosed(*this);
        deleteLater();
    });
    deadline_.start(server_.limits().requestDeadlineMs);
    if (socket_->bytesAvailable() > 0) read();
}

QHostAddress Connection::peer() const {
    return peer_;
}

void Connection::read() {
    if (answering_ || closed_) {
        socket_->readAll();  // anything after the request head is not used
        return;
    }
    const qsizetype max = server_.limits().maxRequest;
    buffer_ += socket_->read(max + 1 - buffer_.size());
    qsizetype end = buffer_.indexOf("\r\n\r\n");
    qsizetype endLength = 4;
    if (end < 0) {
        end = buffer_.indexOf("\n\n");
        endLength = 2;
    }
    if (end < 0 || end + endLength > max) {
        if (buffer_.size() > max) {
            answering_ = true;
            reply(Text(400, "Żądanie jest za długie."));
        }
        return;
    }
    deadline_.stop();
    answering_ = true;
    const QByteArray head = buffer_.left(end);
    buffer_.clear();
    ParsedHead parsed = ParseHead(std::string_view(head.constData(), head.size()));
    if (!parsed.request) {
        reply(Text(parsed.refusal.status, parsed.refusal.text));
        return;
    }
    headOnly_ = parsed.request->method == "HEAD";
    server_.handler_(*parsed.request, *this);
}

void Connection::send(const QByteArray& bytes) {
    if (bytes.isEmpty() || closed_) return;
    socket_->write(bytes);
    socket_->flush();  // out now rather than on the loop's next turn; never blocks
    if (socket_->bytesToWrite() > 0 && !deadline_.isActive())
        deadline_.start(server_.limits().stallMs);
}

void Connection::reply(const QByteArray& response) {
    answering_ = true;
    if (headOnly_) {
        const qsizetype end = response.indexOf("\r\n\r\n");
        send(end < 0 ? response : response.left(end + 4));
    } else {
        send(response);
    }
    finish();
}

void Connection::stream(const QByteArray& head, Pull pull) {
    answering_ = true;
    send(head);
    if (headOnly_) return finish();
    pull_ = std::move(pull);
    fill();
}

bool Connection::openPush(const QByteArray& head) {
    answering_ = true;
    if (headOnly_) {
        send(head);
        finish();
        return false;
    }
    const Limits& limits = server_.limits();
    Server::Peer& peer = server_.peers_[peer_];
    if (limits.maxStreamsPerPeer > 0 && peer.streams >= limits.maxStreamsPerPeer) {
        reply(Text(429,
                   "Z tego adresu jest już otwartych " + std::to_string(limits.maxStreamsPerPeer) +
                       " strumieni zdarzeń; zamknij któryś z nich.",
                   {{"Retry-After", "30"}}));
        return false;
    }
    if (server_.streams_ >= limits.maxStreams) {
        reply(Text(503, "Serwer ma już komplet strumieni zdarzeń; spróbuj za chwilę.",
                   {{"Retry-After", "30"}}));
        return false;
    }
    pushing_ = true;
    ++peer.streams;
    ++server_.streams_;
    // A small, fixed kernel buffer: a stream carries little, and a client
    // that stops taking it shows soon as bytes waiting here (the system's
    // own would grow to megabytes first, hours of events).
    const int kernelBuffer = static_cast<int>(kStreamKernelBuffer);
    ::setsockopt(static_cast<int>(socket_->socketDescriptor()), SOL_SOCKET, SO_SNDBUF,
                 &kernelBuffer, sizeof kernelBuffer);
    send(head);
    return !closed_;
}

bool Connection::push(const QByteArray& bytes) {
    if (closed_ || finishing_) return false;
    if (socket_->bytesToWrite() + bytes.size() > server_.limits().maxUnsent) {
        abortNow();
        return false;
    }
    // Pushed to many clients at once: while nothing waits in Qt's buffer
    // the part goes straight to the kernel, one call, without arming and
    // disarming the socket's write notifier each time.
    qsizetype sent = 0;
    if (socket_->bytesToWrite() == 0) {
        const ssize_t n =
            ::send(static_cast<int>(socket_->socketDescriptor()), bytes.constData(),
                   static_cast<std::size_t>(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            abortNow();
            return false;
        }
        sent = n > 0 ? n : 0;
    }
    if (sent < bytes.size()) send(sent ? bytes.mid(sent) : bytes);
    return !closed_;
}

void Connection::finish() {
    if (closed_ || finishing_) return;
    finishing_ = true;
    socket_->disconnectFromHost();  // after the bytes are out
}

void Connection::written() {
    if (closed_) return;
    if (socket_->bytesToWrite() == 0) {
        deadline_.stop();
    } else if (!pushing_) {
        // A whole or pulled answer lives while it moves; a pushed stream's
        // clock runs from when bytes first had to wait, until none waits.
        deadline_.start(server_.limits().stallMs);
    }
    if (pull_) fill();
}

void Connection::fill() {
    if (!pull_ || closed_ || socket_->bytesToWrite() >= kStreamLowWater) return;
    QByteArray part;
    const bool more = pull_(part);
    if (!more) {
        pull_ = {};
        send(part);
        finish();
        return;
    }
    if (part.isEmpty()) {
        // Nothing to wait for on the socket: try again on the loop's next
        // turn.
        if (socket_->bytesToWrite() == 0) QTimer::singleShot(0, this, &Connection::fill);
        return;
    }
    // Left in Qt's buffer rather than flushed: the socket writes it when
    // the kernel takes bytes, and its bytesWritten pulls the next part. So
    // a long body goes one part per turn of the event loop, however fast
    // the client reads, and other clients are served between the parts.
    socket_->write(part);
    if (!deadline_.isActive()) deadline_.start(server_.limits().stallMs);
}

void Connection::abortNow() {
    if (!closed_) socket_->abort();
}

}  // namespace http
