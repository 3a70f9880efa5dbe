// A small HTTP/1.0 server on signals and timers, shared by the chart
// service and the station's web page: one request per connection, a cap on
// the request's size, a deadline for the whole request counted from the
// connection (a client that trickles bytes gains nothing), a cap on open
// connections and on pushed streams among them, bounds per peer address,
// and no busy loop when the process runs out of descriptors: accepting
// stops until a connection closes. Answers are whole or streamed (an event
// stream, a long CSV) with a bound on what waits unsent. A HEAD request
// gets the head of the answer its GET would get.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTcpServer>
#include <QTimer>
#include <functional>
#include <memory>

#include "HttpRequest.h"

class QSocketNotifier;
class QTcpSocket;

namespace http {

struct Limits {
    qsizetype maxRequest = 16 * 1024;  // bytes of the head, its empty line included
    int requestDeadlineMs = 10000;     // from the connection to the head's end
    int maxConnections = 256;          // open at once; more wait in the listen queue
    // Pushed streams among the open connections; the slots above this are
    // kept for plain requests.
    int maxStreams = 256;
    int maxPerPeer = 0;         // connections of one peer address, more are closed at once; 0: any
    int maxStreamsPerPeer = 0;  // pushed streams of one peer address; 0: any
    // A whole or pulled answer that makes no progress this long is cut off;
    // a pushed stream, when some of it has waited unsent this long.
    int stallMs = 30000;
    qint64 maxUnsent = 1 << 20;  // a pushed stream whose client lags more is dropped
};

class Connection;

class Server : public QObject {
    Q_OBJECT
  public:
    // Called once per complete request head. The handler answers through
    // the connection, at once or later (a stream).
    using Handler = std::function<void(const Request&, Connection&)>;

    Server(Limits limits, Handler handler, QObject* parent = nullptr);
    ~Server() override;

    bool listen(const QHostAddress& address, quint16 port);
    void close();
    bool isListening() const { return server_.isListening(); }
    QHostAddress address() const { return server_.serverAddress(); }
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }
    const Limits& limits() const { return limits_; }

    int openConnections() const { return open_; }
    int openStreams() const { return streams_; }
    // Open connections of one peer address.
    int connectionsOf(const QHostAddress& peer) const;
    // Accepting is stopped (the cap reached or no descriptor left).
    bool accepting() const { return !paused_; }

  Q_SIGNALS:
    // Accepting stopped because the process has no descriptor left.
    void outOfDescriptors();

  private:
    friend class Connection;
    struct Peer {
        int connections = 0;
        int streams = 0;
    };
    void accept();
    void connectionClosed(Connection& c);
    void updateAccepting();

    Limits limits_;
    Handler handler_;
    // Listens (both address families for "any"); the connections are
    // accepted here, so a failed accept is seen and answered.
    QTcpServer server_;
    std::unique_ptr<QSocketNotifier> incoming_;
    QTimer retry_;  // when no connection of ours can close, try again later
    int open_ = 0;
    int streams_ = 0;
    QHash<QHostAddress, Peer> peers_;  // only while a peer has a connection open
    bool paused_ = false;
    bool starved_ = false;  // the last accept failed for want of descriptors
};

// One client connection. Lives until its socket closes; the server
// deletes it. A handler that keeps it for later (a stream) must forget it
// on closed().
class Connection : public QObject {
    Q_OBJECT
  public:
    // Pulls the next part of a streamed body into `out`; false when the body
    // is complete (whatever `out` holds then is still sent).
    using Pull = std::function<bool(QByteArray& out)>;

    // Sends a whole response and closes.
    void reply(const QByteArray& response);
    // Sends the head and then the body from `pull` as the client takes it,
    // one part per turn of the event loop, never holding much more than
    // 64 KiB unsent; closes at the end.
    void stream(const QByteArray& head, Pull pull);
    // Sends the head and keeps the connection open for push(). False when
    // it does not: the caps on streams answered it (503 for the whole
    // server, 429 for its peer), or it was a HEAD request, which has had
    // the head.
    bool openPush(const QByteArray& head);
    // Sends a part of a pushed stream. A client that has not taken more
    // than the limit of what was pushed is dropped; false then.
    bool push(const QByteArray& bytes);
    // Ends the answer: the connection closes once the bytes are out.
    void finish();

    bool answering() const { return answering_; }
    QHostAddress peer() const;

  Q_SIGNALS:
    void closed();

  private:
    friend class Server;
    Connection(Server& server, QTcpSocket* socket, const QHostAddress& peer);
    void read();
    void written();
    void fill();
    void abortNow();
    void send(const QByteArray& bytes);

    Server& server_;
    QTcpSocket* socket_;
    QHostAddress peer_;  // IPv4 for an IPv4-mapped IPv6 address
    QTimer deadline_;    // the request's deadline, then the answer's stall limit
    QByteArray buffer_;
    Pull pull_;
    bool answering_ = false;
    bool headOnly_ = false;  // a HEAD request: the body is never sent
    bool pushing_ = false;   // counted among the server's streams
    bool finishing_ = false;
    bool closed_ = false;
};

}  // namespace http
